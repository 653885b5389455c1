// The watch's decisions against a scripted event source and a clock that
// moves only when the source waits: settle times, the lists' full runs,
// lost events, SIGHUP, a change during an update, a failed update.
#include "counter/watch/watch_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using counter::FileRole;
using counter::WatchEvent;
using counter::WatchTime;
using Kind = WatchEvent::Kind;

constexpr WatchTime kMinute{60 * 1000};

class FakeClock : public counter::WatchClock {
 public:
  WatchTime t{0};
  WatchTime now() override { return t; }
  std::tm localTime() override { return {}; }
};

// Events at given times; when they run out and nothing is due the script
// ends with Stop, and every wait without a deadline is counted.
class ScriptedSource : public counter::EventSource {
 public:
  explicit ScriptedSource(FakeClock& clock) : clock_(clock) {}
  void at(WatchTime when, WatchEvent event) {
    auto it = script_.begin();
    while (it != script_.end() && it->first <= when) ++it;
    script_.insert(it, {when, std::move(event)});
  }
  std::vector<WatchEvent> wait(std::optional<WatchTime> until) override {
    if (!until) ++idleWaits;
    if (!script_.empty() && (!until || script_.front().first <= *until)) {
      WatchTime when = std::max(clock_.t, script_.front().first);
      clock_.t = when;
      std::vector<WatchEvent> events;
      while (!script_.empty() && script_.front().first <= when) {
        events.push_back(script_.front().second);
        script_.erase(script_.begin());
      }
      return events;
    }
    if (!until) return {{Kind::Stop, {}}};
    clock_.t = std::max(clock_.t, *until);
    return {};
  }
  int idleWaits = 0;

 private:
  FakeClock& clock_;
  std::vector<std::pair<WatchTime, WatchEvent>> script_;
};

// Paths starting "dir" are DIR files, "cfg" other files of the board.
class RecordedActions : public counter::WatchActions {
 public:
  explicit RecordedActions(FakeClock& clock) : clock_(clock) {}
  FileRole roleOf(const std::string& path) override {
    if (path.starts_with("dir")) return FileRole::DirFile;
    if (path.starts_with("cfg")) return FileRole::BoardFile;
    return FileRole::Other;
  }
  bool fullRun(const std::tm&, const std::string& why) override {
    log.push_back(std::to_string(clock_.t.count()) + " full: " + why);
    return !fullRunsRefused;
  }
  bool update(const std::string& path, const std::tm&) override {
    log.push_back(std::to_string(clock_.t.count()) + " update " + path);
    if (duringUpdate) duringUpdate(path);
    return !failing.count(path) || failing[path]-- <= 0;
  }
  counter::WatchTimes times() override { return times_; }

  counter::WatchTimes times_{WatchTime(2000), 15 * kMinute};
  std::vector<std::string> log;
  std::map<std::string, int> failing;  // path -> how many updates of it fail
  bool fullRunsRefused = false;        // a spoilt TALLIX.INI: no full run is made
  std::function<void(const std::string&)> duringUpdate;

 private:
  FakeClock& clock_;
};

WatchEvent changed(std::string path) { return {Kind::Changed, std::move(path)}; }

class Loop : public ::testing::Test {
 protected:
  FakeClock clock;
  ScriptedSource source{clock};
  RecordedActions actions{clock};
  std::vector<std::string> run() {
    counter::WatchLoop(source, clock, actions).run();
    return actions.log;
  }
};

TEST_F(Loop, ADirFileIsCountedOnceItHasBeenQuietForTheSettleTime) {
  source.at(WatchTime(0), changed("dir1"));
  source.at(WatchTime(1500), changed("dir1"));  // still being written
  source.at(WatchTime(1000), changed("dir2"));
  source.at(WatchTime(1200), changed("DIR1.HDR"));  // our own output: nothing
  actions.times_.listEvery = WatchTime(0);
  EXPECT_EQ((std::vector<std::string>{"3000 update dir2", "3500 update dir1"}), run());
  // Nothing pending: every wait after the updates had no deadline.
  EXPECT_EQ(2, source.idleWaits);
}

TEST_F(Loop, WithSettleZeroAnUploadIsCountedAtOnce) {
  actions.times_ = {WatchTime(0), WatchTime(0)};
  source.at(WatchTime(700), changed("dir1"));
  EXPECT_EQ((std::vector<std::string>{"700 update dir1"}), run());
}

// The lists follow the updates at most once every list-every, and once
// after they stop; with 0 never.
TEST_F(Loop, TheListsFollowAtTheirOwnPace) {
  struct Case {
    WatchTime listEvery;
    std::vector<std::string> expected;
  } cases[] = {
      {10 * kMinute,
       {"3000 update dir1", "302000 update dir1", "600000 full: the lists follow the updates",
        "702000 update dir2", "1200000 full: the lists follow the updates"}},
      {WatchTime(0), {"3000 update dir1", "302000 update dir1", "702000 update dir2"}},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    ScriptedSource source(clock);
    RecordedActions actions(clock);
    actions.times_.listEvery = c.listEvery;
    source.at(WatchTime(1000), changed("dir1"));
    source.at(WatchTime(300000), changed("dir1"));
    source.at(WatchTime(700000), changed("dir2"));
    counter::WatchLoop(source, clock, actions).run();
    EXPECT_EQ(c.expected, actions.log) << c.listEvery.count();
  }
}

// Lost events and SIGHUP: a full run at once, which counts what waited to
// settle; a change to another file of the board: a full run once settled.
TEST_F(Loop, FullRunsForLostEventsSighupAndTheBoardsOwnFiles) {
  source.at(WatchTime(0), changed("dir1"));
  source.at(WatchTime(500), {Kind::Overflow, {}});
  source.at(WatchTime(10000), {Kind::Hangup, {}});
  source.at(WatchTime(20000), changed("cfg-DIR.LST"));
  source.at(WatchTime(21000), changed("dir2"));
  source.at(WatchTime(21500), changed("cfg-DIR.LST"));
  EXPECT_EQ((std::vector<std::string>{"500 full: events were lost", "10000 full: SIGHUP",
                                      "23500 full: cfg-DIR.LST changed"}),
            run());
}

// A full run that is not made (TALLIX.INI spoilt: the last good settings
// stay) counted nothing: an upload that came with it is still updated.
TEST_F(Loop, AnUploadBesideAFullRunNotMadeIsStillCounted) {
  actions.times_ = {WatchTime(0), WatchTime(0)};
  actions.fullRunsRefused = true;
  source.at(WatchTime(100), changed("cfg-TALLIX.INI"));
  source.at(WatchTime(100), changed("dir1"));
  EXPECT_EQ((std::vector<std::string>{"100 full: cfg-TALLIX.INI changed", "100 update dir1"}),
            run());
}

// The DIR file written again while it was being counted: counted again once
// that change has settled.
TEST_F(Loop, AChangeDuringAnUpdateIsCountedAfterIt) {
  source.at(WatchTime(0), changed("dir1"));
  actions.times_.listEvery = WatchTime(0);
  bool once = false;
  actions.duringUpdate = [&](const std::string& path) {
    if (!once) source.at(clock.t + WatchTime(10), changed(path));
    once = true;
  };
  EXPECT_EQ((std::vector<std::string>{"2000 update dir1", "4010 update dir1"}), run());
}

// A failed update is not tried again on its own, and brings no lists' run;
// the next change tries again.
TEST_F(Loop, AFailedUpdateWaitsForTheNextChange) {
  actions.failing["dir1"] = 1;
  actions.times_.listEvery = kMinute;
  source.at(WatchTime(0), changed("dir1"));
  source.at(WatchTime(90000), changed("dir1"));
  EXPECT_EQ((std::vector<std::string>{"2000 update dir1", "92000 update dir1",
                                      "92000 full: the lists follow the updates"}),
            run());
}

TEST_F(Loop, StopEndsTheLoopWithChangesPending) {
  source.at(WatchTime(0), changed("dir1"));
  source.at(WatchTime(100), {Kind::Stop, {}});
  source.at(WatchTime(5000), {Kind::Hangup, {}});
  EXPECT_TRUE(run().empty());
}

}  // namespace
