#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "counter/plain_display.h"
#include "counter/watch/board_watch.h"
#include "platform/diagnostic.h"

namespace counter {
namespace {

uint64_t stampHash(const std::optional<platform::FileStamp>& stamp) {
  if (!stamp) return 0;
  uint64_t h = 1469598103934665603ULL;
  for (int64_t part :
       {stamp->size, stamp->modifiedNs, stamp->changedNs, static_cast<int64_t>(stamp->inode)}) {
    h ^= static_cast<uint64_t>(part);
    h *= 1099511628211ULL;
  }
  return h | 1;  // never 0, which stands for no file
}

}  // namespace

HostEvents::HostEvents(BoardWatch& watch, WatchClock& clock, std::string program, bool lookOnly)
    : watch_(watch), clock_(clock), program_(std::move(program)) {
  auto opened = platform::FolderEvents::open();
  if (lookOnly)
    startPolling("asked to look instead");
  else if (opened)
    events_.emplace(std::move(*opened));
  else
    startPolling(platform::systemErrorText(opened.error().code));
  follow();
}

void HostEvents::runStarting() {
  // File times come from the kernel's coarse clock, a tick behind this
  // one at most: 20 ms early.
  auto now = std::chrono::system_clock::now().time_since_epoch();
  runStartNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - 20000000;
}

void HostEvents::runEnded() {
  follow();
  if (events_) events_->drop();  // the run's own outputs, or lost in an overflow
  if (polling_) return;          // the next look compares every file afresh
  const BoardPlan* plan = watch_.held() ? &watch_.held()->plan() : nullptr;
  if (!plan) return;
  WatchedFiles::forEachFile(*plan, watch_.drives(), [&](const std::string& path) {
    auto stamp = platform::fileStamp(path);
    if (stamp && (stamp->modifiedNs >= runStartNs_ || stamp->changedNs >= runStartNs_))
      pending_.push_back({WatchEvent::Kind::Changed, path});
  });
}

std::string HostEvents::how() const {
  if (polling_) {
    const HeldBoard* held = watch_.held();
    return "by looking at its files every " +
           std::to_string(held ? held->plan().settings.watch.pollSeconds : 60) + " s";
  }
  size_t folders = watch_.files().folders().size();
  return "the board's " + std::to_string(folders) + (folders == 1 ? " folder" : " folders");
}

void HostEvents::startPolling(const std::string& why) {
  if (polling_) return;
  polling_ = true;
  events_.reset();
  const HeldBoard* held = watch_.held();
  int seconds = held ? held->plan().settings.watch.pollSeconds : 60;
  std::string line = program_ + ": the kernel cannot watch the board (" + why +
                     "); looking at its files every " + std::to_string(seconds) + " s instead\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  nextPoll_ = clock_.now();  // the sizes and times as they are now
  stamps_.clear();
}

// The folders of what the board reads now, after a full run read it again.
void HostEvents::follow() {
  if (followed_ == watch_.generation()) return;
  followed_ = watch_.generation();
  if (polling_) {
    stamps_.clear();  // the files may be others now: looked at afresh
    return;
  }
  for (const std::string& folder : watch_.files().folders()) {
    if (!platform::folderReportsChanges(folder))
      return startPolling(folder + " is on a network file system");
    if (auto watched = events_->watch(folder); !watched) {
      int code = watched.error().code;
      if (code == ENOENT || code == ENOTDIR || code == EACCES) continue;  // a run will say
      std::string why = code == ENOSPC ? "the host's limit of watched folders is reached"
                                       : platform::systemErrorText(code);
      return startPolling(why + " at " + folder);
    }
  }
}

// Every file's size and times against the last look; a file that differs
// is a change (all of them at the first look after a new plan: none).
std::vector<WatchEvent> HostEvents::poll() {
  std::vector<WatchEvent> changed;
  const HeldBoard* held = watch_.held();
  if (!held) return changed;
  bool first = stamps_.empty();
  size_t at = 0;
  WatchedFiles::forEachFile(held->plan(), watch_.drives(), [&](const std::string& path) {
    uint64_t stamp = stampHash(platform::fileStamp(path));
    if (first) {
      stamps_.push_back(stamp);
    } else if (at < stamps_.size() && stamps_[at] != stamp) {
      stamps_[at] = stamp;
      changed.push_back({WatchEvent::Kind::Changed, path});
    }
    ++at;
  });
  return changed;
}

std::vector<WatchEvent> HostEvents::wait(std::optional<WatchTime> until) {
  while (true) {
    if (followed_ != watch_.generation()) follow();
    WatchTime now = clock_.now();
    std::vector<WatchEvent> out = std::move(pending_);
    pending_.clear();
    if (polling_ && now >= nextPoll_) {
      for (WatchEvent& e : poll()) out.push_back(std::move(e));
      const HeldBoard* held = watch_.held();
      int seconds = held ? held->plan().settings.watch.pollSeconds : 60;
      nextPoll_ = now + WatchTime(int64_t{seconds} * 1000);
    }
    std::optional<WatchTime> wake = until;
    if (polling_ && (!wake || nextPoll_ < *wake)) wake = nextPoll_;
    int timeout = -1;
    if (!out.empty() || (until && *until <= now)) {
      timeout = 0;
    } else if (wake) {
      timeout = static_cast<int>(std::max<int64_t>(0, (*wake - now).count()));
    }
    std::vector<int> fds{platform::StaySignals::descriptor()};
    if (events_) fds.push_back(events_->descriptor());
    std::vector<bool> ready = platform::waitReadable(fds, timeout);
    if (ready[0]) {
      platform::StaySignals::Taken taken = platform::StaySignals::take();
      if (taken.stop) return {{WatchEvent::Kind::Stop, {}}};
      if (taken.hangup) out.push_back({WatchEvent::Kind::Hangup, {}});
    }
    if (events_ && ready.size() > 1 && ready[1]) {
      for (const platform::FolderEvent& e : events_->take()) {
        if (e.kind == platform::FolderEvent::Kind::Name)
          out.push_back({WatchEvent::Kind::Changed, e.hostPath});
        else
          out.push_back({WatchEvent::Kind::Overflow, {}});  // read the board again
      }
    }
    if (!out.empty() || (until && clock_.now() >= *until)) return out;
  }
}

int watchBoard(const std::vector<std::string>& args, const platform::DosDrives& drives,
               const std::string& program) {
  // Caught, not ending the program where it stands: the update in progress
  // is finished first, then the loop ends.
  if (!platform::StaySignals::install()) {
    std::fprintf(stderr, "%s: --watch cannot catch its signals: %s\n", program.c_str(),
                 platform::systemErrorText(errno).c_str());
    return kWatchSignalsExitCode;
  }
  PlainDisplay display;
  HostClock clock;
  RunContext context{drives,
                     display,
                     display,
                     clock.localTime(),
                     archiverTimeLimit(std::getenv("TALLIX_ARCHIVER_TIMEOUT")),
                     program};
  // Told to stop while another run holds the board: the wait ends, with
  // nothing written, so that the service stops in time.
  context.giveUpWaiting = [] { return platform::StaySignals::stopRequested(); };
  BoardWatch watch(context, args);
  watch.lookAhead();
  HostEvents events(watch, clock, program);
  watch.setFollower(&events);
  if (int code = watch.start(clock.localTime()); code != 0) return code;
  events.follow();  // the folders the run found
  watch.watching(clock.localTime(), events.how());
  WatchLoop loop(events, clock, watch);
  loop.run();
  return 0;
}

}  // namespace counter
