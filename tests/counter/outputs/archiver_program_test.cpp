// Whole runs of the built tallix that archive the combined list: with the
// real zip behind a sysop's PKZIP wrapper, and with archivers that are
// missing or fail, as a cron run reports them on its standard streams.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "common/config_record.h"
#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;
using testing_util::readFile;
using testing_util::RunResult;
using testing_util::writeFile;

namespace {

BoardConference gamesOnly() {
  BoardConference c = testing_util::mainConference();
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR1",
                    {"Games", dosText(fileEntry("DOOM.ZIP", 2345678, "12-10-93", "Doom") + "\n")}});
  return c;
}

// A host program along this process's PATH, or "" when there is none.
std::string hostTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t i = 0;
  while (i <= dirs.size()) {
    size_t j = dirs.find(':', i);
    if (j == std::string::npos) j = dirs.size();
    std::string candidate = dirs.substr(i, j - i) + "/" + name;
    if (j > i && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    i = j + 1;
  }
  return "";
}

class ArchivingRun : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir dir;
  testing_util::ScopedTempDir binDir;  // apart from the board: PATH's first entry
  BoardBuilder board{dir.path()};
  std::string bin = binDir.path();

  void SetUp() override { board.conference(gamesOnly()).write(); }

  void script(const std::string& name, const std::string& body) {
    std::string path = bin + "/" + name;
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }

  // Without a terminal, with PATH holding bin/ and then `morePath`.
  RunResult tallix(std::vector<std::string> args = {}, const std::string& morePath = "",
                   std::map<std::string, std::string> env = {}) {
    env.emplace("TALLIX_DRIVES", board.driveMapText());
    env.emplace("TERM", "");
    env.emplace("PATH", morePath.empty() ? bin : bin + ":" + morePath);
    return testing_util::runProgram(TALLIX_PATH, args, dir.path(), env);
  }
};

}  // namespace

TEST_F(ArchivingRun, RealZipBehindAPkzipWrapperArchivesTheList) {
  std::string zip = hostTool("zip"), unzip = hostTool("unzip");
  if (zip.empty() || unzip.empty()) GTEST_SKIP() << "zip and unzip are needed";
  // As a sysop would write it: zip adds by default, so PKZIP's "-a" goes,
  // and -j stores the list under its own name rather than its host folders.
  script("PKZIP",
         "if [ \"$1\" = \"-a\" ]; then shift; fi\n"
         "exec zip -j \"$@\"");
  RunResult r = tallix({}, std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  ASSERT_EQ(0, r.exitCode) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("adding: ALLFILES.LST")) << r.out;
  EXPECT_EQ("", r.err);

  std::string archive = board.host("C:\\PCB\\ALLFILES.ZIP");
  RunResult listing = testing_util::runProgram(unzip, {"-l", archive}, dir.path());
  ASSERT_EQ(0, listing.exitCode) << listing.out << listing.err;
  EXPECT_NE(std::string::npos, listing.out.find(" ALLFILES.LST\n")) << listing.out;
  RunResult content = testing_util::runProgram(unzip, {"-p", archive, "ALLFILES.LST"}, dir.path());
  EXPECT_EQ(readFile(board.host("C:\\PCB\\ALLFILES.LST")), content.out);
  EXPECT_NE(std::string::npos, content.out.find("DOOM.ZIP"));
}

TEST_F(ArchivingRun, ArchiverGetsTheHostPathsOnlyWithTheListSwitchOn) {
  std::string log = dir.path() + "/archiver.log";
  ASSERT_EQ(0, ::symlink(ARCHIVER_FAKE_PATH, (bin + "/pkzip").c_str()));
  RunResult off = tallix({"/NL"}, "", {{"FAKE_ARCHIVER_LOG", log}});
  EXPECT_EQ(0, off.exitCode) << off.out << off.err;
  EXPECT_FALSE(testing_util::fileExists(log));

  RunResult on = tallix({}, "", {{"FAKE_ARCHIVER_LOG", log}});
  EXPECT_EQ(0, on.exitCode) << on.out << on.err;
  // The archive it is given is the copy in tallix's scratch folder beside it.
  std::string logged = readFile(log);
  std::string head =
      "exec " + bin + "/pkzip\nPKZIP\n-a\n" + board.host("C:\\PCB") + "/.~ALLFILES.ZIP.";
  std::string tail = ".tmp/ALLFILES.ZIP\n" + board.host("C:\\PCB\\ALLFILES.LST") + "\n";
  EXPECT_TRUE(logged.starts_with(head) && logged.ends_with(tail)) << logged;
}

// The archiver works on a copy, which replaces the archive whole when it
// ends with 0: members a sysop put in stay, the archive keeps its
// permissions, and what the archiver leaves beside its archive goes with
// the scratch folder. A failing archiver leaves the archive as it was.
TEST_F(ArchivingRun, ArchiveIsReplacedWholeOrLeftAsItWas) {
  struct Case {
    const char* what;
    const char* exit;
    const char* archiveAfter;
  } cases[] = {
      {"succeeds", "exit 0", "sysop's member\nlist member\n"},
      {"fails", "exit 3", "sysop's member\n"},
      {"is killed", "kill -KILL $$", "sysop's member\n"},
  };
  std::string archive = board.host("C:\\PCB\\ALLFILES.ZIP");
  for (const Case& c : cases) {
    writeFile(archive, "sysop's member\n");
    ASSERT_EQ(0, ::chmod(archive.c_str(), 0640));
    // As zip does: a file of its own beside the archive, then the archive;
    // and a folder of its own with a file in it, as other archivers do.
    script("PKZIP", std::string(": > \"$(dirname \"$2\")/zi0001\"\n") +
                        "mkdir \"$(dirname \"$2\")/work\" && : > \"$(dirname \"$2\")/work/x\"\n" +
                        "printf 'list member\\n' >> \"$2\"\n" + c.exit);
    RunResult r = tallix({}, "/usr/bin:/bin");
    EXPECT_EQ(0, r.exitCode) << c.what << r.err;
    EXPECT_EQ(c.archiveAfter, readFile(archive)) << c.what;
    struct stat st;
    ASSERT_EQ(0, ::stat(archive.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777) << c.what;
    EXPECT_EQ(std::vector<std::string>{}, testing_util::temporaryFiles(dir.path())) << c.what;
    EXPECT_FALSE(testing_util::fileExists(board.host("C:\\PCB\\zi0001"))) << c.what;
  }
}

// Killed with its archiver, a run leaves the scratch folder and what the
// archiver made in it, and nothing else; the next run removes them.
TEST_F(ArchivingRun, KilledRunsScratchFolderGoesWithTheNextRun) {
  std::string archive = board.host("C:\\PCB\\ALLFILES.ZIP");
  writeFile(archive, "old archive\n");
  script("PKZIP",
         ": > \"$(dirname \"$2\")/zi0001\"\nprintf 'half' >> \"$2\"\nkill -KILL $PPID\nexit 0");
  RunResult killed = tallix({}, "/usr/bin:/bin");
  EXPECT_EQ(128 + SIGKILL, killed.exitCode);
  EXPECT_EQ("old archive\n", readFile(archive));
  std::vector<std::string> left = testing_util::temporaryFiles(board.host("C:\\PCB"));
  ASSERT_EQ(1u, left.size());  // the scratch folder, zi0001 inside it
  EXPECT_TRUE(testing_util::fileExists(left[0] + "/zi0001"));
  EXPECT_FALSE(testing_util::fileExists(board.host("C:\\PCB\\zi0001")));

  script("PKZIP", "printf 'list\\n' >> \"$2\"");
  RunResult next = tallix({}, "/usr/bin:/bin");
  EXPECT_EQ(0, next.exitCode) << next.err;
  EXPECT_EQ("old archive\nlist\n", readFile(archive));
  EXPECT_EQ(std::vector<std::string>{}, testing_util::temporaryFiles(dir.path()));
}

// A scratch folder left by a killed run goes with the next run whatever
// process id it names: a container's run is process 1 every time, and 1 is
// alive here (init) as it is after any reboot.
TEST_F(ArchivingRun, ScratchFolderNamingALiveProcessGoesWithTheNextRun) {
  std::string archive = board.host("C:\\PCB\\ALLFILES.ZIP");
  writeFile(archive, "old archive\n");
  std::string pcb = board.host("C:\\PCB");
  for (const std::string& pid : {std::string("1"), std::to_string(::getpid())}) {
    testing_util::makeDirs(pcb + "/.~ALLFILES.ZIP." + pid + ".24.tmp");
    writeFile(pcb + "/.~ALLFILES.ZIP." + pid + ".24.tmp/ALLFILES.ZIP", "old archive\n");
    writeFile(pcb + "/.~ALLFILES.ZIP." + pid + ".24.tmp/zi0001", "");
  }
  writeFile(pcb + "/.~ALLFILES.LST.1.0.tmp", "half a list");
  script("PKZIP", "printf 'list\\n' >> \"$2\"");
  RunResult r = tallix({}, "/usr/bin:/bin");
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ("old archive\nlist\n", readFile(archive));
  EXPECT_EQ(std::vector<std::string>{}, testing_util::temporaryFiles(dir.path()));
}

// SIGTERM, SIGINT or SIGHUP while the archiver works: the archiver ends,
// and its scratch folder goes with the copy and what the archiver made
// there. The archive is as it was.
TEST_F(ArchivingRun, SignalDuringTheArchiverLeavesNothingBehind) {
  std::string archive = board.host("C:\\PCB\\ALLFILES.ZIP");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    writeFile(archive, "old archive\n");
    script("PKZIP",
           ": > \"$(dirname \"$2\")/zi0001\"\nmkdir \"$(dirname \"$2\")/work\"\n"
           ": > \"$(dirname \"$2\")/work/part\"\nprintf 'half' >> \"$2\"\nkill -" +
               std::to_string(sig) + " $PPID\nsleep 60");
    RunResult r = testing_util::runProgram(
        TALLIX_PATH, {}, dir.path(),
        {{"TALLIX_DRIVES", board.driveMapText()}, {"TERM", ""}, {"PATH", bin + ":/usr/bin:/bin"}},
        30);
    EXPECT_FALSE(r.timedOut) << sig;
    EXPECT_EQ(128 + sig, r.exitCode) << sig << r.err;
    EXPECT_EQ("old archive\n", readFile(archive)) << sig;
    EXPECT_EQ(std::vector<std::string>{}, testing_util::temporaryFiles(dir.path())) << sig;
    EXPECT_FALSE(testing_util::fileExists(board.host("C:\\PCB\\zi0001"))) << sig;
  }
}

// An archive path that names no host file (a folder that is not there, a
// drive not mapped) never reaches the archiver: it would make a file of
// the DOS path's text. The run says so in the archiver's failure form and
// still ends with 0.
TEST_F(ArchivingRun, ArchivePathThatDoesNotResolveStartsNoArchiver) {
  struct Case {
    const char* what;
    const char* archive;  // of TALLIX.CFG, or empty
    const char* ini;      // TALLIX.INI, or empty
    const char* named;    // the DOS path the diagnostic names
  } cases[] = {
      {"missing folder", "C:\\PCB\\NODIR\\ALLFILES.ZIP", "", "C:\\PCB\\NODIR\\ALLFILES.ZIP"},
      {"unmapped drive", "E:\\PCB\\ALLFILES.ZIP", "", "E:\\PCB\\ALLFILES.ZIP"},
      {"new-files archive on an unmapped drive", "",
       "[new-files]\r\ndays = 7\r\nlist = C:\\PCB\\NEWFILES.LST\r\narchive = F:\\NEWFILES.ZIP\r\n",
       "F:\\NEWFILES.ZIP"},
  };
  std::string log = dir.path() + "/archiver.log";
  ASSERT_EQ(0, ::symlink(ARCHIVER_FAKE_PATH, (bin + "/pkzip").c_str()));
  for (const Case& c : cases) {
    common::ConfigRecord config = testing_util::sampleConfig();
    if (*c.archive) config.setField(common::kArchivePath, c.archive);
    board.config(config);
    if (*c.ini) board.settings(c.ini);
    board.write();
    std::remove(log.c_str());
    std::vector<std::string> before = testing_util::treeFiles(board.host("C:\\PCB"));
    RunResult r = tallix({}, "", {{"FAKE_ARCHIVER_LOG", log}});
    EXPECT_EQ(0, r.exitCode) << c.what;
    EXPECT_NE(std::string::npos,
              r.err.find("Unable to run specified archiver : No such file or directory\n"))
        << c.what << r.err;
    EXPECT_NE(std::string::npos,
              r.err.find(std::string("tallix: cannot run archiver 'PKZIP' ") + c.named))
        << c.what << r.err;
    // The one with a good archive path still ran for the combined list.
    EXPECT_EQ(*c.archive == '\0', testing_util::fileExists(log)) << c.what;
    for (const auto& name : testing_util::treeFiles(board.host("C:\\PCB")))
      EXPECT_EQ(std::string::npos, name.find('\\')) << c.what << ": " << name;
  }
}

TEST_F(ArchivingRun, MissingArchiverIsReportedAndTheRunStillSucceeds) {
  RunResult r = tallix();
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(
      "Unable to run specified archiver : No such file or directory\n"
      "tallix: cannot run archiver 'PKZIP': No such file or directory; searched the current "
      "folder and PATH; the archiver name of TALLIX.CFG\n",
      r.err);
  EXPECT_EQ(
      "\n\nPKZIP is specified in the config file.\n"
      "Please check your configuration.\n\n"
      "NOTE: This COULD be due to insufficient memory for the shell operation.\n\n",
      r.out);
}

TEST_F(ArchivingRun, FailingArchiverLeavesItsLinesThenTheStatus) {
  struct Case {
    const char* body;
    const char* status;
  } cases[] = {
      {"exit 1", "exit code 1"},
      {"kill -KILL $$", "killed by signal 9"},
  };
  for (const auto& c : cases) {
    script("PKZIP", std::string("echo 'PKZIP: disk full'\n") + c.body);
    RunResult r = tallix();
    EXPECT_EQ(0, r.exitCode) << c.body;
    EXPECT_EQ("PKZIP: disk full\n\n\nPlease check your configuration.\n\n", r.out) << c.body;
    EXPECT_EQ("Archiver Error! : " + std::string(c.status) + "\n" +
                  "tallix: archiver failed: PKZIP -a " + board.host("C:\\PCB\\ALLFILES.ZIP") + " " +
                  board.host("C:\\PCB\\ALLFILES.LST") + ": ended with " + c.status +
                  "; the combined list is written; the archive is as it was\n",
              r.err)
        << c.body;
  }
}

// The archiver and everything it started end with tallix, however tallix
// ends: here by SIGTERM while the archiver runs, from an archiver that
// ignores SIGTERM as well as from one that does not.
TEST_F(ArchivingRun, ArchiverDoesNotOutliveTallix) {
  for (const char* trap : {"", "trap '' TERM\n"}) {
    std::string child = dir.path() + "/child", descendant = dir.path() + "/descendant";
    script("PKZIP", std::string(trap) + "echo $$ > " + child + "\nsleep 60 &\necho $! > " +
                        descendant + "\nkill -TERM $PPID\nwait\nsleep 60");
    RunResult r = testing_util::runProgram(
        TALLIX_PATH, {}, dir.path(),
        {{"TALLIX_DRIVES", board.driveMapText()}, {"TERM", ""}, {"PATH", bin + ":/usr/bin:/bin"}},
        30);
    EXPECT_FALSE(r.timedOut) << trap;
    EXPECT_EQ(128 + SIGTERM, r.exitCode) << trap << r.out << r.err;
    EXPECT_TRUE(testing_util::processEnds(std::stoi(readFile(child)))) << trap;
    EXPECT_TRUE(testing_util::processEnds(std::stoi(readFile(descendant)))) << trap;
  }
}

TEST_F(ArchivingRun, HungArchiverIsEndedAfterTheTimeLimit) {
  script("PKZIP", "echo 'PKZIP: reading'\nsleep 60");
  RunResult r = tallix({}, "/usr/bin:/bin", {{"TALLIX_ARCHIVER_TIMEOUT", "1"}});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("PKZIP: reading\n\n\nPlease check your configuration.\n\n", r.out);
  EXPECT_EQ(
      "Archiver Error! : timed out after 1 s\n"
      "tallix: archiver failed: PKZIP -a " +
          board.host("C:\\PCB\\ALLFILES.ZIP") + " " + board.host("C:\\PCB\\ALLFILES.LST") +
          ": timed out after 1 s; the combined list is written; the archive is as it was\n",
      r.err);
}
