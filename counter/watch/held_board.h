// What tallix --watch holds of the board between full runs: the plan, each
// directory's counts and (with the web library's new-files page on) the new
// entries, as the last full run left them and the updates since changed
// them. A board of 100,000 directories takes 16 bytes a directory here
// beside its plan.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "counter/library/file_library.h"
#include "counter/library/web_pages.h"
#include "counter/plan/board_plan.h"
#include "counter/run_observer.h"

namespace counter {

struct HeldCount {
  int64_t files = 0;
  int64_t kb = 0;
};

// A directory of the plan: its conference and its place there.
struct DirectoryPlace {
  size_t conference = 0;
  size_t directory = 0;
};

class HeldBoard {
 public:
  const BoardPlan& plan() const { return plan_; }
  size_t directoryCount() const { return counts_.size(); }
  // Directories are numbered across the board in the plan's order.
  size_t indexOf(DirectoryPlace place) const { return firsts_[place.conference] + place.directory; }
  DirectoryPlace placeOf(size_t index) const;
  HeldCount& count(size_t index) { return counts_[index]; }
  const HeldCount& count(size_t index) const { return counts_[index]; }
  // The included conferences with new entries, their new entries only.
  std::vector<LibraryConference>& newEntries() { return newEntries_; }
  // index.html's row of each included conference, from the counts.
  std::vector<ConferenceSummary> summaries() const;
  // The day of the full run the new entries were gathered on.
  int64_t day() const { return day_; }

 private:
  friend class HeldBoardGathering;
  BoardPlan plan_;
  std::vector<HeldCount> counts_;
  std::vector<size_t> firsts_;  // each conference's first directory index
  std::vector<LibraryConference> newEntries_;
  int64_t day_ = 0;
};

// Fills a HeldBoard from a full run (RunContext::observer); the board is
// whole once the run has finished well.
class HeldBoardGathering : public RunObserver, private DirectoryListener {
 public:
  explicit HeldBoardGathering(const std::tm& runTime);
  void boardRead(const BoardPlan& plan) override;
  DirectoryListener& directories() override { return *this; }
  void conferenceCounted(const std::vector<LibraryConference>& newEntriesSoFar) override;
  void runFinished(BoardPlan&& plan) override;
  // The board, once the run finished well.
  std::optional<HeldBoard> take();

 private:
  void beginDirectory(const DirectoryStart&) override {}
  void endDirectory(const DirectoryStart& start, const DirectoryEnd& end) override;
  HeldBoard board_;
  bool finished_ = false;
};

}  // namespace counter
