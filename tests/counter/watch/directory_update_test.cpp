// An upload counted by tallix --watch: every file the update puts in place
// holds the bytes a full run at the same minute writes, and nothing else is
// touched; a failed update leaves the board and what is held as they were.
#include "counter/watch/directory_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "counter/run_driver.h"
#include "counter/watch/board_watch.h"
#include "tests/support/recording_display.h"
#include "tests/support/test_util.h"

namespace {

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;

// Two conferences with files new on the run's day and older ones.
BoardConference mainBoard() {
  BoardConference c = testing_util::mainConference();
  c.dirs.push_back(
      {"C:\\PCB\\CONF0\\DIR1",
       {"Games", dosText(fileEntry("DOOM.ZIP", 2345678, "12-10-93", "Doom") + "\n" +
                         fileEntry("NEWGAME.ZIP", 12000, "01-01-00", "New game") + "\n")}});
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR2", {"Utilities", ""}});
  return c;
}

BoardConference secondConference() {
  BoardConference c{"Programs", "C:\\PCB\\DIRMENU1", "C:\\PCB\\CONF1\\DIR.LST", {}};
  c.dirs.push_back(
      {"C:\\PCB\\CONF1\\DIR1",
       {"Compilers", dosText(fileEntry("TC.ZIP", 900000, "01-02-00", "Turbo C") + "\n")}});
  return c;
}

// The board's files and their bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const std::string& name : testing_util::treeFiles(root))
    files[name] = testing_util::readFile(root + "/" + name);
  return files;
}

std::set<std::string> changedFiles(const std::map<std::string, std::string>& before,
                                   const std::map<std::string, std::string>& after) {
  std::set<std::string> changed;
  for (const auto& [name, bytes] : after) {
    auto old = before.find(name);
    if (old == before.end() || old->second != bytes) changed.insert(name);
  }
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) changed.insert(name + " (removed)");
  return changed;
}

// A board watched from a full run at 21:07, and uploads to it at 22:41.
struct WatchedBoard {
  testing_util::ScopedTempDir dir;
  BoardBuilder board{dir.path()};
  platform::DosDrives drives = platform::DosDrives::fromMapText(board.driveMapText(), dir.path());
  testing_util::RecordingDisplay display;
  std::tm fullRunTime = testing_util::sundayEvening();  // 21:07
  std::tm uploadTime = testing_util::localTime(2000, 1, 2, 22, 41, 0);
  std::optional<counter::BoardWatch> watch;

  WatchedBoard() { display.print = false; }

  void startWatch(std::string_view settings) {
    board.config(testing_util::sampleConfig())
        .conference(mainBoard())
        .conference(secondConference());
    if (!settings.empty()) board.settings(settings);
    board.write();
    counter::RunContext context{drives, display, display, fullRunTime};
    watch.emplace(context, std::vector<std::string>{});
    EXPECT_EQ(0, watch->start(fullRunTime));
  }
  void upload(const std::string& dosPath, const std::string& name) {
    std::string host = board.host(dosPath);
    testing_util::writeFile(host,
                            testing_util::readFile(host) +
                                dosText(fileEntry(name, 54321, "01-02-00", "Uploaded") + "\n"));
  }
  // What a full run at `at` writes, file by file.
  std::map<std::string, std::string> fullRunAt(const std::tm& at) {
    counter::RunContext context{drives, display, display, at};
    EXPECT_EQ(0, counter::run({}, context));
    return snapshot(dir.path());
  }
};

constexpr const char* kLibrary =
    "[new-files]\ndays = 7\nlist = C:\\PCB\\NEWFILES.LST\n[web]\nfolder = C:\\PCB\\WEB\n";

class Update : public ::testing::Test, protected WatchedBoard {};

TEST(UpdateBytes, WhatAFullRunAtThatMinuteWritesAndNothingElse) {
  struct Case {
    const char* name;
    std::string settings;
    std::string dirFile;
    std::set<std::string> expected;
  } cases[] = {
      {"no TALLIX.INI", "", "C:\\PCB\\CONF0\\DIR1", {"PCB/CONF0/DIR1.HDR", "PCB/DIRMENU0"}},
      {"web library and new files",
       kLibrary,
       "C:\\PCB\\CONF0\\DIR2",
       {"PCB/CONF0/DIR2.HDR", "PCB/DIRMENU0", "PCB/WEB/conf0.html", "PCB/WEB/index.html",
        "PCB/WEB/new.html", "PCB/WEB/new.xml"}},
      {"the second conference's new files beside the first's",
       kLibrary,
       "C:\\PCB\\CONF1\\DIR1",
       {"PCB/CONF1/DIR1.HDR", "PCB/DIRMENU1", "PCB/WEB/conf1.html", "PCB/WEB/index.html",
        "PCB/WEB/new.html", "PCB/WEB/new.xml"}},
      {"web library without new files",
       "[web]\nfolder = C:\\PCB\\WEB\n",
       "C:\\PCB\\CONF0\\DIR1",
       {"PCB/CONF0/DIR1.HDR", "PCB/DIRMENU0", "PCB/WEB/conf0.html", "PCB/WEB/index.html"}},
      {"a directory kept out of the lists",
       std::string(kLibrary) + "[lists]\nexclude-directories = 0:1\n",
       "C:\\PCB\\CONF0\\DIR1",
       {"PCB/CONF0/DIR1.HDR", "PCB/DIRMENU0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedBoard b;
    b.startWatch(c.settings);
    b.upload(c.dirFile, "UPLOAD.ZIP");
    auto before = snapshot(b.dir.path());
    ASSERT_TRUE(b.watch->update(b.board.host(c.dirFile), b.uploadTime));
    auto after = snapshot(b.dir.path());
    EXPECT_EQ(c.expected, changedFiles(before, after));
    EXPECT_TRUE(testing_util::temporaryFiles(b.dir.path()).empty());
    auto full = b.fullRunAt(b.uploadTime);
    for (const std::string& name : c.expected)
      EXPECT_EQ(full[name], after[name]) << name << " differs from a full run's";
  }
}

// The held counts follow each update: a second upload elsewhere in the
// conference leaves the first's row as a full run has it.
TEST_F(Update, TheMenuKeepsEarlierUpdatesRows) {
  startWatch("");
  upload("C:\\PCB\\CONF0\\DIR1", "ONE.ZIP");
  ASSERT_TRUE(watch->update(board.host("C:\\PCB\\CONF0\\DIR1"), uploadTime));
  upload("C:\\PCB\\CONF0\\DIR2", "TWO.ZIP");
  ASSERT_TRUE(watch->update(board.host("C:\\PCB\\CONF0\\DIR2"), uploadTime));
  std::string menu = testing_util::readFile(board.host("C:\\PCB\\DIRMENU0"));
  EXPECT_EQ(fullRunAt(uploadTime)["PCB/DIRMENU0"], menu);
}

// A DIR file gone: error 14 said, nothing put in place, the counts held as
// they were; once it is back the next change is counted. With the skip
// rule the menu shows zeros and the .HDR file keeps what it said.
TEST_F(Update, AnUnreadableDirFile) {
  startWatch("");
  std::string host = board.host("C:\\PCB\\CONF0\\DIR1");
  std::string content = testing_util::readFile(host);
  ASSERT_EQ(0, std::remove(host.c_str()));
  auto before = snapshot(dir.path());
  display.print = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(watch->update(host, uploadTime));
  std::string said = testing::internal::GetCapturedStderr();
  display.print = false;
  // One line, with the run's error number and message.
  EXPECT_EQ(
      0u, said.rfind("tallix: 2000-01-02 22:41:00 C:\\PCB\\CONF0\\DIR1 changed: error 14 "
                     "(Error Opening DIRn File!): cannot open DIR file C:\\PCB\\CONF0\\DIR1 (host ",
                     0))
      << said;
  EXPECT_NE(std::string::npos,
            said.find("): No such file or directory; named in C:\\PCB\\CONF0\\DIR.LST record 1\n"))
      << said;
  EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
  EXPECT_EQ(before, snapshot(dir.path()));
  EXPECT_TRUE(testing_util::temporaryFiles(dir.path()).empty());
  testing_util::writeFile(host, content);
  upload("C:\\PCB\\CONF0\\DIR2", "TWO.ZIP");
  ASSERT_TRUE(watch->update(board.host("C:\\PCB\\CONF0\\DIR2"), uploadTime));
  std::string menu = testing_util::readFile(board.host("C:\\PCB\\DIRMENU0"));
  EXPECT_EQ(fullRunAt(uploadTime)["PCB/DIRMENU0"], menu);
}

TEST_F(Update, TheSkipRuleShowsZerosAndKeepsTheHeader) {
  startWatch("[run]\nunreadable-dir-files = skip\n");
  std::string host = board.host("C:\\PCB\\CONF0\\DIR1");
  ASSERT_EQ(0, std::remove(host.c_str()));
  auto before = snapshot(dir.path());
  ASSERT_TRUE(watch->update(host, uploadTime));
  auto after = snapshot(dir.path());
  EXPECT_EQ((std::set<std::string>{"PCB/DIRMENU0"}), changedFiles(before, after));
  EXPECT_EQ(fullRunAt(uploadTime)["PCB/DIRMENU0"], after["PCB/DIRMENU0"]);
}

// As in a run, the web library is optional to the callers' own files: its
// folder gone (a file in its place), the .HDR file and the menu go in, the
// pages do not, and the update says so with the run's error number.
TEST_F(Update, AWebLibraryThatCannotBeWrittenLeavesOnlyItOut) {
  startWatch(kLibrary);
  std::string web = board.host("C:\\PCB\\WEB");
  std::filesystem::remove_all(web);
  testing_util::writeFile(web, "not a folder");
  upload("C:\\PCB\\CONF0\\DIR1", "UPLOAD.ZIP");
  auto before = snapshot(dir.path());
  display.print = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(watch->update(board.host("C:\\PCB\\CONF0\\DIR1"), uploadTime));
  std::string said = testing::internal::GetCapturedStderr();
  display.print = false;
  EXPECT_EQ((std::set<std::string>{"PCB/CONF0/DIR1.HDR", "PCB/DIRMENU0"}),
            changedFiles(before, snapshot(dir.path())));
  EXPECT_NE(std::string::npos, said.find("C:\\PCB\\CONF0\\DIR1 changed: error 2 (")) << said;
  EXPECT_TRUE(testing_util::temporaryFiles(dir.path()).empty());
}

// The new files are reckoned from the day: an upload on the next day is
// counted by a full run, which writes the lists too.
TEST_F(Update, ANewDayIsAFullRun) {
  startWatch(kLibrary);
  upload("C:\\PCB\\CONF0\\DIR1", "UPLOAD.ZIP");
  auto before = snapshot(dir.path());
  ASSERT_TRUE(watch->update(board.host("C:\\PCB\\CONF0\\DIR1"),
                            testing_util::localTime(2000, 1, 3, 0, 5, 1)));
  std::set<std::string> changed = changedFiles(before, snapshot(dir.path()));
  EXPECT_TRUE(changed.count("PCB/NEWFILES.LST")) << "no full run";
  EXPECT_TRUE(changed.count("PCB/CONF1/DIR1.HDR")) << "no full run";
}

// Where the kernel cannot watch: the files' sizes and times looked at
// every [watch] poll seconds, said once on standard error; a changed DIR
// file is a change, nothing else is.
TEST(LookingInsteadOfEvents, ADirFileThatChangedIsFound) {
  struct SteppingClock : counter::WatchClock {
    counter::WatchTime t{0};
    counter::WatchTime now() override { return t += counter::WatchTime(61000); }
    std::tm localTime() override { return testing_util::sundayEvening(); }
  } clock;
  WatchedBoard b;
  b.startWatch("[watch]\npoll = 60\n");
  testing::internal::CaptureStderr();
  counter::HostEvents events(*b.watch, clock, "tallix", true);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      "tallix: the kernel cannot watch the board (asked to look instead); looking at its files "
      "every 60 s instead\n",
      said);
  EXPECT_TRUE(events.wait(clock.t).empty());  // the first look
  b.upload("C:\\PCB\\CONF0\\DIR1", "UPLOAD.ZIP");
  std::vector<counter::WatchEvent> found = events.wait(clock.t);
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(b.board.host("C:\\PCB\\CONF0\\DIR1"), found[0].hostPath);
  EXPECT_TRUE(events.wait(clock.t).empty());
}

}  // namespace
