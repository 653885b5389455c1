// runArchiver with fake archivers on a temporary PATH: the argument vectors
// each configured name leads to, and what the window shows when the archiver
// cannot start or fails.
#include "counter/outputs/archiver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/support/recording_display.h"
#include "tests/support/test_util.h"

using testing_util::makeDirs;
using testing_util::readFile;
using testing_util::ScopedTempDir;
using testing_util::writeFile;

namespace {

// The interior of a 30 by 100 screen's archiving window.
constexpr platform::TerminalSize kConsole{17, 94};

// The text written to standard output when the archiver cannot be started. It is compared as one
// "out:" event because the recording display joins consecutive writes to the same stream.
const std::string kStartFailureTail =
    "\n\nPKZIP is specified in the config file.\n"
    "Please check your configuration.\n\n"
    "NOTE: This COULD be due to insufficient memory for the shell operation.\n\n";
// The standard-output text after an archiver that started and then failed; unlike the
// start-failure text, it has no config-file or memory lines.
const std::string kArchiverErrorTail = "\n\nPlease check your configuration.\n\n";

// Drive C: is c/ below the temporary directory, with the current directory
// C:\PCB; PATH holds only bin/.
class Archiving : public ::testing::Test {
 protected:
  // bin, log and the host paths below are all built from dir, so they must stay declared after it:
  // members are initialised in declaration order.
  ScopedTempDir dir;
  std::string bin = dir.path() + "/bin";
  // The fake archiver writes to this path, which it gets from FAKE_ARCHIVER_LOG. logged() deletes
  // the file after reading it, so each run starts without a log.
  std::string log = dir.path() + "/log";
  // These are the host paths of C:\PCB\ALLFILES.ZIP and C:\PCB\ALLFILES.LST under the drive map
  // C=dir/c; expected argument vectors put them in place of the <zip> and <list> markers.
  std::string zipHost = dir.path() + "/c/PCB/ALLFILES.ZIP";
  std::string listHost = dir.path() + "/c/PCB/ALLFILES.LST";

  // The list file is written before each test so that the archiver is always handed a file that
  // exists. PATH is then replaced by bin alone, so any archiver found through PATH can only come
  // from bin.
  void SetUp() override {
    makeDirs(bin);
    writeFile(listHost, "the list\r\n");
    // PATH is saved before it is overwritten so that TearDown can put it back for the tests that
    // follow in the same process. When PATH was unset, TearDown sets it to an empty string.
    if (const char* path = std::getenv("PATH")) savedPath_ = path;
    ::setenv("PATH", bin.c_str(), 1);
    ::setenv("FAKE_ARCHIVER_LOG", log.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    ::unsetenv("FAKE_ARCHIVER_LOG");
  }

  // The recording archiver under a name below the temporary directory.
  void fake(const std::string& path) {
    // The path is relative to dir, for example "bin/PKZIP.EXE" or "c/UTIL/PKZIP.EXE". Its parent
    // folder is made first because symlink does not create folders. ASSERT_EQ here returns only
    // from this helper, not from the test.
    std::string host = dir.path() + "/" + path;
    makeDirs(host.substr(0, host.rfind('/')));
    ASSERT_EQ(0, ::symlink(ARCHIVER_FAKE_PATH, host.c_str())) << host;
  }
  // Passing 0644 for the mode gives a script that cannot be executed; this is how the Permission
  // denied case is set up.
  void script(const std::string& path, const std::string& body, mode_t mode = 0755) {
    std::string host = dir.path() + "/" + path;
    writeFile(host, "#!/bin/sh\n" + body + "\n");
    ::chmod(host.c_str(), mode);
  }

  // Each call records into a fresh display, so the returned events belong to this run only. The
  // same recorder is passed for both display parameters, so everything ends up in one ordered
  // list.
  std::vector<std::string> run(const std::string& configuredName, bool screen,
                               const std::string& archivePath = "C:\\PCB\\ALLFILES.ZIP",
                               const std::string& listPath = "C:\\PCB\\ALLFILES.LST") {
    // C:\PCB is the current directory, so both DOS paths resolve below c/PCB.
    auto drives = platform::DosDrives::fromMapText("C=" + dir.path() + "/c", dir.path() + "/c/PCB");
    // Console output is joined per stream as long as the stream does not
    // change; nothing else belongs to the archiving step.
    testing_util::RecordingDisplay display;
    display.print = false;
    // The console size is set only when screen is true. Without it, as the failing-archiver test
    // shows, the archiver's own output does not appear among the events.
    if (screen) display.console = kConsole;
    counter::ArchiveJob job{counter::selectArchiver(configuredName), archivePath, listPath};
    counter::runArchiver(job, display, display, drives);
    return display.events;
  }

  // The log's lines: the path the fake was started by, then its argv.
  std::vector<std::string> logged() {
    std::vector<std::string> lines;
    // With no log file the result is empty, which is the case when the fake never started.
    if (!testing_util::fileExists(log)) return lines;
    std::string text = readFile(log);
    size_t i = 0;
    // Lines are split at each newline: "exec X\nPKZIP\n" gives "exec X" and "PKZIP", and the final
    // newline adds no empty line.
    while (i < text.size()) {
      size_t j = text.find('\n', i);
      lines.push_back(text.substr(i, j - i));
      i = j + 1;
    }
    std::remove(log.c_str());
    return lines;
  }

 private:
  std::string savedPath_;
};

using Events = std::vector<std::string>;
using Lines = std::vector<std::string>;

}  // namespace

TEST_F(Archiving, ArgumentVectorForEachConfiguredName) {
  const std::string Z = "<zip>", L = "<list>";
  struct Case {
    const char* name;
    // The fake is installed under every name in files. found says which of those names exec
    // picked, which shows the lookup order: "PKZIP.EXE" with both bin/pkzip and bin/PKZIP.EXE
    // picks bin/pkzip, while "pkzip.exe" picks bin/PKZIP.EXE.
    std::vector<std::string> files;  // the fake, under these names
    const char* found;
    Lines argv;
    // The default paths let most cases leave out the last two fields.
    const char* archivePath = "C:\\PCB\\ALLFILES.ZIP";
    const char* listPath = "C:\\PCB\\ALLFILES.LST";
  } cases[] = {
      {"PKZIP.EXE", {"bin/pkzip", "bin/PKZIP.EXE"}, "bin/pkzip", {"PKZIP", "-a", Z, L}},
      {"PKPAK.EXE", {"bin/PKPAK.EXE"}, "bin/PKPAK.EXE", {"PKPAK", "-a", Z, L}},
      {"PAK.EXE", {"bin/pak.exe"}, "bin/pak.exe", {"PAK", "/A", "/WA", Z, L}},
      {"PKARC.COM", {"bin/PKARC.COM", "bin/PKARC.EXE"}, "bin/PKARC.COM", {"PKARC", "a", Z, L}},
      {"pkzip.exe", {"bin/pkzip", "bin/PKZIP.EXE"}, "bin/PKZIP.EXE", {"pkzip.exe", "a", Z, L}},
      {"ARJ.EXE", {"bin/arj"}, "bin/arj", {"ARJ", "a", Z, L}},
      {"LHA.COM", {"bin/lha", "bin/LHA.COM"}, "bin/LHA.COM", {"LHA.COM", "a", Z, L}},
      {"C:\\UTIL\\PKZIP.EXE",
       {"c/UTIL/PKZIP.EXE", "bin/pkzip"},
       "c/UTIL/PKZIP.EXE",
       {"C:\\UTIL\\PKZIP", "a", Z, L}},
      // An empty argument ends the list there.
      {"PKZIP.EXE", {"bin/PKZIP"}, "bin/PKZIP", {"PKZIP", "-a"}, ""},
      {"PKZIP.EXE", {"bin/PKZIP"}, "bin/PKZIP", {"PKZIP", "-a", Z}, "C:\\PCB\\ALLFILES.ZIP", ""},
      // Paths resolve case-blind.
      {"PKZIP.EXE",
       {"bin/PKZIP"},
       "bin/PKZIP",
       {"PKZIP", "-a", Z, L},
       "C:\\PCB\\ALLFILES.ZIP",
       "c:\\pcb\\allfiles.lst"},
  };
  // The archiver works on a copy in a scratch folder beside the archive.
  auto asArchive = [&](Lines lines) {
    // The copy sits in a scratch folder whose name varies between runs, so any logged line with
    // this prefix and the ".tmp/ALLFILES.ZIP" ending is mapped to zipHost.
    std::string scratch = dir.path() + "/c/PCB/.~ALLFILES.ZIP.";
    for (auto& line : lines)
      if (line.starts_with(scratch) && line.ends_with(".tmp/ALLFILES.ZIP")) line = zipHost;
    return lines;
  };
  for (const auto& c : cases) {
    // bin and c/UTIL are cleared for every case, so a fake left by an earlier case cannot be the
    // one that gets found.
    std::filesystem::remove_all(bin);
    std::filesystem::remove_all(dir.path() + "/c/UTIL");
    makeDirs(bin);
    for (const auto& f : c.files) fake(f);
    // The fake's first log line is "exec" followed by the host path it was started from.
    Lines expected{"exec " + dir.path() + "/" + c.found};
    for (const auto& a : c.argv) expected.push_back(a == Z ? zipHost : a == L ? listHost : a);
    // Both display modes must give the same argument vector and no events other than open and
    // close.
    for (bool screen : {false, true}) {
      EXPECT_EQ((Events{"open", "close"}), run(c.name, screen, c.archivePath, c.listPath))
          << c.name;
      EXPECT_EQ(expected, asArchive(logged())) << c.name << " screen " << screen;
    }
  }
}

TEST_F(Archiving, ArchiverThatCannotStartIsReportedAndWaitedFor) {
  struct Case {
    const char* setUp;  // what bin/ holds
    const char* text;
  } cases[] = {
      {"nothing", "No such file or directory"},
      {"folder", "No such file or directory"},
      {"not executable", "Permission denied"},
      {"DOS program", "Exec format error"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(bin);
    makeDirs(bin);
    std::string what = c.setUp;
    // A folder named PKZIP is not run; it is reported the same way as a file that is missing.
    if (what == "folder") makeDirs(bin + "/PKZIP");
    if (what == "not executable") script("bin/PKZIP", "exit 0", 0644);
    // The file has execute permission, but the host cannot exec it, which gives Exec format error.
    if (what == "DOS program") {
      writeFile(bin + "/PKZIP.EXE", std::string("MZ\x90\x00\x03", 5));
      ::chmod((bin + "/PKZIP.EXE").c_str(), 0755);
    }
    for (bool screen : {false, true}) {
      // The reason goes to the error stream, then the fixed text to output, then the recorded
      // wait, then close. The result is the same with or without a screen.
      EXPECT_EQ(
          (Events{"open", "err:Unable to run specified archiver : " + std::string(c.text) + "\n",
                  "out:" + kStartFailureTail, "wait 180", "close"}),
          run("PKZIP.EXE", screen))
          << c.setUp << " screen " << screen;
    }
  }
}

TEST_F(Archiving, ArchiverThatFailsShowsItsOwnStatus) {
  struct Case {
    const char* body;
    const char* status;
  } cases[] = {
      {"exit 1", "exit code 1"},
      {"exit 255", "exit code 255"},
      {"kill -KILL $$", "killed by signal 9"},
      {"kill -TERM $$", "killed by signal 15"},
  };
  // printf needs %% to print a literal percent sign. The script writes progress text with carriage
  // returns to standard output and one line to standard error.
  const std::string say =
      "printf 'Adding: ALLFILES.LST\\r  50%%\\r100%%\\n'; echo 'Disk full' >&2\n";
  // With a screen, both of the archiver's streams arrive as one "out:" event, with the carriage
  // returns kept as they were.
  const std::string output = "Adding: ALLFILES.LST\r  50%\r100%\nDisk full\n";
  // An exit status n reads "exit code n"; a death by signal reads "killed by signal n", so kill
  // -TERM gives 15.
  for (const auto& c : cases) {
    script("bin/PKZIP", say + c.body);
    std::string error = "err:Archiver Error! : " + std::string(c.status) + "\n";
    // Without a screen the archiver's own lines went straight to our output.
    EXPECT_EQ((Events{"open", error, "out:" + kArchiverErrorTail, "wait 180", "close"}),
              run("PKZIP.EXE", false))
        << c.body;
    // With a screen, the archiver's own text comes before the error line and the tail.
    EXPECT_EQ(
        (Events{"open", "out:" + output, error, "out:" + kArchiverErrorTail, "wait 180", "close"}),
        run("PKZIP.EXE", true))
        << c.body;
  }
}

TEST_F(Archiving, ArchiverThatSucceedsLeavesOnlyItsOwnOutput) {
  // On success there is no tail and no wait event; the archiver's tab and CR LF are kept
  // unchanged.
  script("bin/PKZIP", "printf '\\tPKZIP  adding ALLFILES.LST\\r\\n'; exit 0");
  EXPECT_EQ((Events{"open", "close"}), run("PKZIP.EXE", false));
  EXPECT_EQ((Events{"open", "out:\tPKZIP  adding ALLFILES.LST\r\n", "close"}),
            run("PKZIP.EXE", true));
}

TEST_F(Archiving, ArchiverRunsOnATerminalOfTheDisplaysConsoleSize) {
  // PATH is set inside the script because the test's own PATH holds only bin. stty prints the rows
  // and columns of its terminal, and "17 94" matches kConsole.
  script("bin/PKZIP", "PATH=/usr/bin:/bin stty -F /dev/stdout size");
  EXPECT_EQ((Events{"open", "out:17 94\n", "close"}), run("PKZIP.EXE", true));
}

// Only plain decimal digits with a value above zero are accepted, and leading zeros are allowed.
// Unset, empty, zero, signed, suffixed or space-led text all give the default, and a value too
// large for the count gives the maximum.
TEST(ArchiverTimeLimit, FromTheEnvironmentsText) {
  using platform::ChildTimeLimit;
  struct Case {
    const char* text;
    ChildTimeLimit limit;
  } cases[] = {
      {nullptr, counter::kDefaultArchiverTimeLimit},
      {"", counter::kDefaultArchiverTimeLimit},
      {"0", counter::kDefaultArchiverTimeLimit},
      {"-5", counter::kDefaultArchiverTimeLimit},
      {"10s", counter::kDefaultArchiverTimeLimit},
      {" 10", counter::kDefaultArchiverTimeLimit},
      {"1", ChildTimeLimit{1}},
      {"90", ChildTimeLimit{90}},
      {"007200", ChildTimeLimit{7200}},
      {"99999999999999999999999", counter::kMaxArchiverTimeLimit},
  };
  EXPECT_EQ(ChildTimeLimit{1800}, counter::kDefaultArchiverTimeLimit);
  for (const auto& c : cases)
    EXPECT_EQ(c.limit.count(), counter::archiverTimeLimit(c.text).count())
        << (c.text ? c.text : "(unset)");
}
