// What a run tells one who follows it besides its outputs: tallix --watch
// keeps, from each full run, the plan of the board, every directory's counts
// and the new files the library gathered, so that an upload later needs only
// its own directory counted again.
#pragma once

#include <vector>

#include "counter/library/file_library.h"
#include "counter/plan/board_plan.h"
#include "counter/scan/scan_events.h"

namespace counter {

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The board is read; the conferences come next.
  virtual void boardRead(const BoardPlan& plan) = 0;
  // Hears every directory of the run, in the plan's order, after the run's
  // own listeners.
  virtual DirectoryListener& directories() = 0;
  // After each included conference, with the library on: the library's
  // new entries so far (LibraryOutputs::newEntries), the conference's own
  // last when it has any.
  virtual void conferenceCounted(const std::vector<LibraryConference>& newEntriesSoFar) = 0;
  // The run ended well (exit code 0); the plan is the observer's now.
  virtual void runFinished(BoardPlan&& plan) = 0;
};

}  // namespace counter
