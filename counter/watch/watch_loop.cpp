#include "counter/watch/watch_loop.h"

#include <algorithm>

namespace counter {

void WatchLoop::run() {
  times_ = actions_.times();
  lastFullRun_ = clock_.now();
  while (true) {
    std::vector<WatchEvent> events = source_.wait(nextDeadline());
    WatchTime now = clock_.now();
    for (const WatchEvent& event : events) {
      if (event.kind == WatchEvent::Kind::Stop) return;
      take(event, now);
    }
    act(now);
  }
}

std::optional<WatchTime> WatchLoop::nextDeadline() const {
  // Before a full run nothing else is done: only its time counts.
  if (boardFilesDue_) return boardFilesDue_;
  std::optional<WatchTime> next;
  auto sooner = [&next](WatchTime t) {
    if (!next || t < *next) next = t;
  };
  for (const auto& [path, due] : dirFilesDue_) sooner(due);
  if (listsBehind_ && times_.listEvery.count() > 0) sooner(lastFullRun_ + times_.listEvery);
  return next;
}

void WatchLoop::take(const WatchEvent& event, WatchTime now) {
  switch (event.kind) {
    case WatchEvent::Kind::Overflow:
      fullRunNow_ = "events were lost";
      return;
    case WatchEvent::Kind::Hangup:
      fullRunNow_ = "SIGHUP";
      return;
    case WatchEvent::Kind::Stop:
      return;
    case WatchEvent::Kind::Changed:
      break;
  }
  switch (actions_.roleOf(event.hostPath)) {
    case FileRole::DirFile:
      dirFilesDue_[event.hostPath] = now + times_.settle;
      return;
    case FileRole::BoardFile:
      boardFilesDue_ = now + times_.settle;
      boardFileWhy_ = event.hostPath + " changed";
      return;
    case FileRole::Other:
      return;  // an output of ours, or a file the board does not read
  }
}

void WatchLoop::act(WatchTime now) {
  if (fullRunNow_) return fullRun(now, *fullRunNow_);
  if (boardFilesDue_) {
    // The full run to come counts every directory: no update before it.
    if (*boardFilesDue_ <= now) fullRun(now, boardFileWhy_);
    return;
  }
  std::vector<std::pair<WatchTime, std::string>> settled;
  for (auto it = dirFilesDue_.begin(); it != dirFilesDue_.end();) {
    if (it->second <= now) {
      settled.emplace_back(it->second, it->first);
      it = dirFilesDue_.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(settled.begin(), settled.end());
  for (const auto& [due, path] : settled)
    if (actions_.update(path, clock_.localTime())) listsBehind_ = true;
  if (listsBehind_ && times_.listEvery.count() > 0 && now >= lastFullRun_ + times_.listEvery)
    fullRun(now, "the lists follow the updates");
}

// A full run counts everything: what waited to settle is in it too. One
// that was not made (settings refused, a failed run) counted nothing: the
// DIR files waiting are still updated on their own.
void WatchLoop::fullRun(WatchTime now, const std::string& why) {
  bool made = actions_.fullRun(clock_.localTime(), why);
  times_ = actions_.times();
  fullRunNow_.reset();
  boardFilesDue_.reset();
  if (!made) return;
  lastFullRun_ = now;
  listsBehind_ = false;
  dirFilesDue_.clear();
}

}  // namespace counter
