// Power cuts at every call of a run. Each program runs on a board held in
// memory (power_cut_file_system.h); after every call that changes the disk,
// every state a cut may leave there is built, under both orders a file
// system may keep names in, and each distinct one is checked: every output
// is its old file or its new one, whole; every input is as it was; no DIR
// file's content is gone from the board; and a new run from that state ends
// 0, leaving the inputs and the outputs a run without a cut leaves.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <unordered_map>

#include "counter/run_driver.h"
#include "preparer/prepix_failures.h"
#include "preparer/prepix_run.h"
#include "tests/support/power_cut_file_system.h"
#include "tests/support/recording_display.h"
#include "tests/support/string_console.h"
#include "tests/support/test_util.h"
#include "tools/host_files.h"
#include "tools/tallixcfg_command.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::DiskCall;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::FileTree;
using testing_util::NameOrder;
using testing_util::PowerCutFileSystem;

namespace {

// Where the board lies in memory: drive C:, and the working folder.
const std::string kRoot = "/board";

// An --install that finds NAME.OLD is to keep the DIR file as NAME.OL1 (the
// first free of .OL1 to .OL9); a new run after a cut may meet such a
// NAME.OLD. Those backups count as outputs once they exist.
bool isNumberedBackupOf(const std::string& path, const std::string& dirFile) {
  return path.size() == dirFile.size() + 4 && path.starts_with(dirFile + ".OL") &&
         path.back() >= '1' && path.back() <= '9';
}

// One program's run on the board in memory; its exit code.
using Run = std::function<int(PowerCutFileSystem&)>;

// What every state must keep.
struct Expected {
  FileTree before;  // the board before the run
  FileTree after;   // the board after the run without a cut
  // Files that only stand between the two (a companion before --install
  // puts it in place), and the contents they may have whole.
  std::map<std::string, std::set<std::string>> between;
  // Names a run leaves when ended early that its next run removes.
  std::set<std::string> scratch;
  std::vector<std::string> dirFiles;  // DIR files whose content must stay
  bool install = false;               // DIR files may be kept as backups
};

std::string sizeText(const FileTree& tree, const std::string& path) {
  auto it = tree.files.find(path);
  return it == tree.files.end() ? "missing" : std::to_string(it->second.size()) + " bytes";
}

// What is wrong with a state a cut left.
std::vector<std::string> cutProblems(const Expected& e, const FileTree& state) {
  std::vector<std::string> problems;
  std::set<std::string> known;
  for (const auto* tree : {&e.before, &e.after})
    for (const auto& [path, bytes] : tree->files) known.insert(path);
  for (const auto& [path, contents] : e.between) known.insert(path);
  for (const auto& path : known) {
    std::set<std::string> whole;
    auto old = e.before.files.find(path);
    auto now = e.after.files.find(path);
    if (old != e.before.files.end()) whole.insert(old->second);
    if (now != e.after.files.end()) whole.insert(now->second);
    if (auto b = e.between.find(path); b != e.between.end())
      whole.insert(b->second.begin(), b->second.end());
    bool mayBeMissing =
        old == e.before.files.end() || now == e.after.files.end() || e.between.count(path);
    auto it = state.files.find(path);
    if (it == state.files.end()) {
      if (!mayBeMissing) problems.push_back(path + " is gone");
    } else if (!whole.count(it->second)) {
      problems.push_back(path + " is neither old nor new, whole (" + sizeText(state, path) + ")");
    }
  }
  for (const auto& [path, bytes] : state.files)
    if (!known.count(path) && !testing_util::isTemporaryName(path) && !e.scratch.count(path))
      problems.push_back(path + " is no file of the board (" + sizeText(state, path) + ")");
  for (const auto& dirFile : e.dirFiles) {
    const std::string& content = e.before.files.at(dirFile);
    bool held = false;
    for (const auto& [path, bytes] : state.files)
      held = held ||
             (bytes == content &&
              (path == dirFile ||
               (e.install && (path == dirFile + ".OLD" || isNumberedBackupOf(path, dirFile)))));
    if (!held) problems.push_back(dirFile + "'s content is nowhere on the board");
  }
  return problems;
}

// What is wrong with the board a new run left after a cut: a temporary
// file of ours left is as wrong as a missing output.
std::vector<std::string> rerunProblems(const Expected& e, const FileTree& rerun) {
  std::vector<std::string> problems;
  for (const auto& [path, bytes] : e.after.files) {
    auto it = rerun.files.find(path);
    if (it == rerun.files.end())
      problems.push_back("after a new run " + path + " is missing");
    else if (it->second != bytes)
      problems.push_back("after a new run " + path + " is not what a run leaves (" +
                         sizeText(rerun, path) + ", not " + sizeText(e.after, path) + ")");
  }
  for (const auto& [path, bytes] : rerun.files) {
    if (e.after.files.count(path)) continue;
    bool keptBackup = false;
    for (const auto& dirFile : e.dirFiles)
      keptBackup = keptBackup || (e.install && isNumberedBackupOf(path, dirFile) &&
                                  bytes == e.before.files.at(dirFile));
    if (!keptBackup) problems.push_back("after a new run " + path + " is left on the board");
  }
  return problems;
}

struct Exploration {
  size_t changes = 0;   // calls that changed the disk
  size_t states = 0;    // cut states built
  size_t distinct = 0;  // of them, different boards
  std::vector<std::string> faults;
};

std::string serialised(const FileTree& tree) {
  std::string text;
  for (const auto& folder : tree.folders) text += folder + '\n';
  for (const auto& [path, bytes] : tree.files)
    text += path + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
  return text;
}

// The last calls before a cut, for a fault's report.
std::string callsBefore(const std::vector<DiskCall>& calls, size_t end) {
  std::string text;
  for (size_t i = end > 12 ? end - 12 : 0; i < end; ++i)
    text += "    " + std::to_string(i + 1) + ": " + describe(calls[i]) + "\n";
  return text;
}

// Cuts the power at every call of `run` from `e.before`, and checks each
// distinct state and a new run from it.
Exploration explore(const Expected& e, const Run& run) {
  Exploration found;
  struct Cut {
    FileTree tree;
    size_t call;
    std::string how;
  };
  std::vector<Cut> cuts;
  std::unordered_map<size_t, size_t> seen;  // hash of a board -> its cut
  std::mt19937 random(20240531);            // the same sample on every run
  PowerCutFileSystem fs;
  fs.load(e.before);
  fs.observeChanges([&] {
    ++found.changes;
    for (NameOrder order : {NameOrder::InOrder, NameOrder::AnyOrder}) {
      std::vector<std::string> how;
      std::vector<FileTree> states = fs.cutStates(order, {}, random, &how);
      found.states += states.size();
      for (size_t i = 0; i < states.size(); ++i) {
        size_t key = std::hash<std::string>{}(serialised(states[i]));
        if (!seen.emplace(key, cuts.size()).second) continue;
        cuts.push_back({std::move(states[i]), fs.calls().size(), std::move(how[i])});
      }
    }
  });
  EXPECT_EQ(0, run(fs)) << "the run to cut";
  fs.observeChanges(nullptr);
  const std::vector<DiskCall> calls = fs.calls();
  found.distinct = cuts.size();
  for (const Cut& cut : cuts) {
    std::vector<std::string> problems = cutProblems(e, cut.tree);
    PowerCutFileSystem again;
    again.load(cut.tree);
    int code = run(again);
    if (code != 0) problems.push_back("a new run ends " + std::to_string(code));
    for (auto& p : rerunProblems(e, again.tree())) problems.push_back(std::move(p));
    if (problems.empty()) continue;
    std::string report = "cut after call " + std::to_string(cut.call) + ":\n";
    for (const auto& p : problems) report += "  " + p + "\n";
    report += "  " + cut.how + "\n  the calls before it:\n" + callsBefore(calls, cut.call);
    found.faults.push_back(std::move(report));
  }
  return found;
}

void reportExploration(const char* program, const Exploration& found) {
  ::testing::Test::RecordProperty("disk_changes", static_cast<int>(found.changes));
  ::testing::Test::RecordProperty("cut_states", static_cast<int>(found.states));
  ::testing::Test::RecordProperty("distinct_cut_states", static_cast<int>(found.distinct));
  std::cout << "[ PowerCut ] " << program << ": " << found.changes << " calls changed the disk, "
            << found.states << " cut states built, " << found.distinct
            << " distinct, each checked and run again";
  std::cout << "\n";
  for (size_t i = 0; i < found.faults.size() && i < 3; ++i) ADD_FAILURE() << found.faults[i];
  EXPECT_EQ(0u, found.faults.size()) << "states with a fault";
}

platform::DosDrives boardDrives(PowerCutFileSystem& fs) {
  auto drives = platform::DosDrives::fromMapText("C=" + kRoot, kRoot);
  drives.useFileSystem(fs);
  return drives;
}

// The archiver, as the run sees it: it reads the list and writes its archive
// as an archiver does, into a new file beside the copy it was given, renamed
// over it, without syncing (the run syncs what it puts in place).
platform::ChildStatus memoryArchiver(PowerCutFileSystem& fs, const std::vector<std::string>& argv) {
  platform::ChildStatus status;
  status.code = 2;
  if (argv.size() < 3) return status;
  const std::string& archive = argv[argv.size() - 2];
  const std::string& list = argv.back();
  std::string content = "ARCHIVE\r\n";
  int in = fs.open(list, O_RDONLY, 0);
  if (in < 0) return status;
  char buffer[4096];
  while (ssize_t got = fs.read(in, buffer, sizeof buffer)) content.append(buffer, got);
  fs.close(in);
  std::string work = archive.substr(0, archive.rfind('/')) + "/ZI000001";
  int out = fs.open(work, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (out < 0) return status;
  bool written =
      fs.write(out, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  fs.close(out);
  if (!written || fs.rename(work, archive, 0) != 0) return status;
  status.code = 0;
  return status;
}

int tallixRun(PowerCutFileSystem& fs, std::tm when) {
  auto drives = boardDrives(fs);
  testing_util::RecordingDisplay display;  // keeps what it would have shown
  display.print = false;
  counter::RunContext context{drives, display, display, when};
  context.archiverProgram = [&fs](const std::vector<std::string>& argv) {
    return memoryArchiver(fs, argv);
  };
  return counter::run({}, context);
}

int prepixRun(PowerCutFileSystem& fs, bool install) {
  auto drives = boardDrives(fs);
  testing_util::StringConsole console;
  try {
    preparer::runPrepix({}, drives, console, install);
  } catch (const preparer::PrepixExit& exit) {
    return exit.exitCode();
  }
  return 0;
}

std::string hostPath(const std::string& dosPath) {
  std::string path = kRoot;
  for (char c : std::string_view(dosPath).substr(2)) path += c == '\\' ? '/' : c;
  return path;
}

// A DIR file with the header lines prepix takes out.
std::string headedDir(int entries) {
  return dosText("  Files of this directory\n  uploaded by callers\n") +
         testing_util::fileEntries(entries);
}

// Two conferences of two directories, their files dated around the run.
BoardConference conferenceOf(int number) {
  std::string n = std::to_string(number);
  BoardConference c{
      "Conference " + n, "C:\\PCB\\DIRMENU" + n, "C:\\PCB\\CONF" + n + "\\DIR.LST", {}};
  for (int d = 1; d <= 2; ++d) {
    std::string text = dosText(
        fileEntry("GAME" + n + std::to_string(d) + ".ZIP", 1500 * d, "01-01-00", "Played today") +
        "\n" +
        fileEntry("OLD" + n + std::to_string(d) + ".ZIP", 2000, "06-01-95", "From long ago") +
        "\n");
    c.dirs.push_back({"C:\\PCB\\CONF" + n + "\\DIR" + std::to_string(d),
                      {"Directory " + std::to_string(d), text}});
  }
  return c;
}

const char kEverySetting[] =
    "[new-files]\r\n"
    "days = 3\r\n"
    "list = C:\\PCB\\NEWFILES.LST\r\n"
    "archive = C:\\PCB\\NEWFILES.ZIP\r\n"
    "[web]\r\n"
    "folder = C:\\PCB\\WEB\r\n"
    "[audit]\r\n"
    "report = C:\\PCB\\AUDIT.TXT\r\n";

// The board built on the host, then read into memory.
FileTree boardTree(const BoardBuilder& board) {
  board.write();
  return testing_util::readHostTree(board.root(), kRoot);
}

std::tm firstRunTime() { return testing_util::localTime(2000, 1, 1, 20, 30, 6); }

}  // namespace

// A whole run with every output on: the combined list and its archive,
// menus and headers, the new-files list and its archive, the web library
// and its feed, the audit report. The board had a run the day before and a
// file uploaded since.
TEST(PowerCut, TallixRunWithEveryOutput) {
  testing_util::ScopedTempDir dir;
  BoardBuilder board(dir.path());
  board.conference(conferenceOf(0)).conference(conferenceOf(1)).settings(kEverySetting);
  PowerCutFileSystem fs;
  fs.load(boardTree(board));
  ASSERT_EQ(0, tallixRun(fs, firstRunTime()));
  Expected e;
  e.before = fs.tree();
  std::string dir1 = hostPath("C:\\PCB\\CONF0\\DIR1");
  e.before.files[dir1] += dosText(fileEntry("NEW.ZIP", 777, "01-02-00", "Just in") + "\n");
  fs.load(e.before);
  ASSERT_EQ(0, tallixRun(fs, testing_util::sundayEvening()));
  e.after = fs.tree();
  // Every output there is, and changed by the run.
  for (const char* output : {"C:\\PCB\\ALLFILES.LST", "C:\\PCB\\ALLFILES.ZIP",
                             "C:\\PCB\\NEWFILES.LST", "C:\\PCB\\NEWFILES.ZIP", "C:\\PCB\\AUDIT.TXT",
                             "C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF1\\DIR2.HDR"}) {
    std::string path = hostPath(output);
    ASSERT_TRUE(e.before.files.count(path)) << output;
    EXPECT_NE(e.before.files[path], e.after.files[path]) << output;
  }
  size_t webFiles = 0;
  for (const auto& [path, bytes] : e.after.files) webFiles += path.starts_with(kRoot + "/PCB/WEB/");
  EXPECT_GT(webFiles, 2u);
  for (const char* dirFile : {"C:\\PCB\\CONF0\\DIR1", "C:\\PCB\\CONF0\\DIR2",
                              "C:\\PCB\\CONF1\\DIR1", "C:\\PCB\\CONF1\\DIR2"})
    e.dirFiles.push_back(hostPath(dirFile));
  reportExploration("tallix", explore(e, [](PowerCutFileSystem& f) {
                      return tallixRun(f, testing_util::sundayEvening());
                    }));
}

// prepix writes each companion through $_$.$$$; --install then puts every
// companion in place of its DIR file, the DIR file kept as NAME.OLD.
TEST(PowerCut, PrepixAndInstall) {
  for (bool install : {false, true}) {
    SCOPED_TRACE(install ? "prepix --install" : "prepix");
    testing_util::ScopedTempDir dir;
    BoardBuilder board(dir.path());
    BoardConference c = testing_util::mainConference();
    for (int d = 1; d <= 3; ++d)
      c.dirs.push_back({"C:\\PCB\\CONF0\\DIR" + std::to_string(d),
                        {"Directory " + std::to_string(d), headedDir(d)}});
    board.conference(c);
    PowerCutFileSystem fs;
    fs.load(boardTree(board));
    ASSERT_EQ(0, prepixRun(fs, false));  // companions of an earlier day
    Expected e;
    e.install = install;
    e.scratch.insert(hostPath("C:\\PCB\\$_$.$$$"));
    e.before = fs.tree();
    for (int d = 1; d <= 3; ++d) {
      std::string dirFile = hostPath("C:\\PCB\\CONF0\\DIR" + std::to_string(d));
      e.before.files[dirFile] += dosText(fileEntry("NEW.ZIP", 777, "01-02-00", "Just in") + "\n");
      e.dirFiles.push_back(dirFile);
    }
    fs.load(e.before);
    ASSERT_EQ(0, prepixRun(fs, install));
    e.after = fs.tree();
    for (const auto& dirFile : e.dirFiles) {
      if (install) {
        ASSERT_EQ(e.before.files[dirFile], e.after.files[dirFile + ".OLD"]);
        e.between[dirFile + ".TLX"].insert(e.after.files[dirFile]);
      } else {
        EXPECT_NE(e.before.files[dirFile + ".TLX"], e.after.files[dirFile + ".TLX"]);
      }
    }
    reportExploration(
        install ? "prepix --install" : "prepix",
        explore(e, [install](PowerCutFileSystem& f) { return prepixRun(f, install); }));
  }
}

// tallixcfg replaces TALLIX.CFG (and writes TALLIX.INI beside it on init).
TEST(PowerCut, Tallixcfg) {
  const std::vector<std::vector<std::string>> commands{
      {"set", "menuTitle", "The Other BBS"},
      {"init", "--force"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    testing_util::ScopedTempDir dir;
    BoardBuilder board(dir.path());
    board.conference(testing_util::smallConference());
    Expected e;
    e.before = boardTree(board);
    auto run = [&command](PowerCutFileSystem& f) {
      platform::DosDrives host = tools::hostFileView(kRoot);
      host.useFileSystem(f);
      std::ostringstream out, err;
      return tools::runTallixcfg(command, tools::TallixcfgContext{host, false}, out, err);
    };
    PowerCutFileSystem fs;
    fs.load(e.before);
    ASSERT_EQ(0, run(fs));
    e.after = fs.tree();
    ASSERT_NE(e.before.files[kRoot + "/TALLIX.CFG"], e.after.files[kRoot + "/TALLIX.CFG"]);
    reportExploration(("tallixcfg " + command[0]).c_str(), explore(e, run));
  }
}

namespace {

// The contents `path` has over every state a cut now leaves ("-": none).
std::set<std::string> contentsAfterCut(const PowerCutFileSystem& fs, const std::string& path) {
  std::set<std::string> seen;
  std::mt19937 random(1);
  for (NameOrder order : {NameOrder::InOrder, NameOrder::AnyOrder})
    for (const FileTree& state : fs.cutStates(order, {}, random)) {
      auto it = state.files.find(path);
      seen.insert(it == state.files.end() ? "-" : it->second);
    }
  return seen;
}

}  // namespace

// The model itself: data and names reach the disk only as the syncs say.
TEST(PowerCutModel, DataAndNamesLastOnlyOnceSynced) {
  using Seen = std::set<std::string>;
  PowerCutFileSystem fs;
  fs.load({{{"/d/OUT", "old!"}}, {"/", "/d"}});
  int fd = fs.open("/d/.~OUT.1.0.tmp", O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(4, fs.write(fd, "new!", 4));
  // Neither name nor data on disk: gone, empty, whole, torn or zero-filled.
  EXPECT_EQ((Seen{"-", "", "new!", "ne", std::string(4, '\0')}),
            contentsAfterCut(fs, "/d/.~OUT.1.0.tmp"));
  ASSERT_EQ(0, fs.syncData(fd));
  EXPECT_EQ((Seen{"-", "new!"}), contentsAfterCut(fs, "/d/.~OUT.1.0.tmp"));
  ASSERT_EQ(0, fs.close(fd));
  ASSERT_EQ(0, fs.rename("/d/.~OUT.1.0.tmp", "/d/OUT", 0));
  EXPECT_EQ((Seen{"old!", "new!"}), contentsAfterCut(fs, "/d/OUT"));  // atomic
  ASSERT_EQ(0, fs.syncFolder("/d"));
  EXPECT_EQ((Seen{"new!"}), contentsAfterCut(fs, "/d/OUT"));
  EXPECT_EQ((Seen{"-"}), contentsAfterCut(fs, "/d/.~OUT.1.0.tmp"));
  // A rename before the data's sync may bring a name back with data lost.
  fd = fs.open("/d/NEXT", O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_EQ(2, fs.write(fd, "ab", 2));
  ASSERT_EQ(0, fs.rename("/d/NEXT", "/d/OUT", 0));
  EXPECT_TRUE(contentsAfterCut(fs, "/d/OUT").count(""));
  ASSERT_EQ(0, fs.syncFileSystem(fd));  // syncfs: everything
  EXPECT_EQ((Seen{"ab"}), contentsAfterCut(fs, "/d/OUT"));
  fs.close(fd);
}
