/*
 * Answers questions about the board held between full runs, and builds that board from a full
 * run's observer calls. boardRead resets the flat counts and records each conference's first
 * index. endDirectory appends one count per directory. conferenceCounted keeps each conference
 * that added new entries. runFinished takes the plan and marks the board whole only if every
 * planned directory got a count. take then hands the board over once.
 */
#include "counter/watch/held_board.h"

#include <algorithm>

#include "counter/scan/directory_scan.h"

namespace counter {

DirectoryPlace HeldBoard::placeOf(size_t index) const {
  // The last conference whose first directory is at or before it; empty
  // conferences share their first index with the next one.
  auto after = std::upper_bound(firsts_.begin(), firsts_.end(), index);
  // Example: firsts 0,3,3,7 and index 5: upper_bound stops at 7 (position 3), so conference 2 and
  // directory 5-3=2. The empty conference 1 is passed over. Since firsts_[0] is 0, any index gives
  // a position of at least 1.
  size_t conference = static_cast<size_t>(after - firsts_.begin()) - 1;
  return {conference, index - firsts_[conference]};
}

std::vector<ConferenceSummary> HeldBoard::summaries() const {
  std::vector<ConferenceSummary> out;
  for (size_t c = 0; c < plan_.conferences.size(); ++c) {
    const PlannedConference& conference = plan_.conferences[c];
    if (!conference.included()) continue;
    ConferenceSummary s{conference.entry().number, conference.entry().conferenceName, 0, 0, 0};
    for (size_t d = 0; d < conference.directoryCount(); ++d) {
      if (!conference.directory(d).inLists) continue;
      // The same flat index indexOf gives: the conference's first index plus its place.
      const HeldCount& held = counts_[firsts_[c] + d];
      ++s.directories;
      s.files = saturatingAdd(s.files, held.files);
      s.kb = saturatingAdd(s.kb, held.kb);
    }
    out.push_back(std::move(s));
  }
  return out;
}

HeldBoardGathering::HeldBoardGathering(const std::tm& runTime) {
  board_.day_ = dayNumber(runTime.tm_year + 1900, runTime.tm_mon + 1, runTime.tm_mday);
}

void HeldBoardGathering::boardRead(const BoardPlan& plan) {
  board_.counts_.clear();
  // Counts are only reserved here; endDirectory fills them in the order the run ends directories,
  // which indexOf takes to be the plan's order.
  board_.counts_.reserve(plan.directoryCount());
  board_.firsts_.clear();
  size_t first = 0;
  for (const auto& conference : plan.conferences) {
    board_.firsts_.push_back(first);
    first += conference.directoryCount();
  }
}

void HeldBoardGathering::endDirectory(const DirectoryStart&, const DirectoryEnd& end) {
  board_.counts_.push_back({end.fileCount, end.kbTotal});
}

void HeldBoardGathering::conferenceCounted(const std::vector<LibraryConference>& newEntriesSoFar) {
  // One more there: the conference just counted had new entries.
  if (newEntriesSoFar.size() > board_.newEntries_.size())
    board_.newEntries_.push_back(newEntriesSoFar.back());
}

void HeldBoardGathering::runFinished(BoardPlan&& plan) {
  board_.plan_ = std::move(plan);
  // A run that stopped part way leaves fewer counts than the plan has directories, so take returns
  // nothing.
  finished_ = board_.counts_.size() == board_.plan_.directoryCount();
}

std::optional<HeldBoard> HeldBoardGathering::take() {
  if (!finished_) return std::nullopt;
  // Cleared so that a second take before another finished run returns nothing.
  finished_ = false;
  return std::move(board_);
}

}  // namespace counter
