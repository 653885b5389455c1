// tallixcfg's commands on a scratch folder: what each writes byte for byte,
// what it refuses, and that a refusal or failure leaves the file as it was.
#include "tools/tallixcfg_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/settings_file.h"
#include "tests/support/test_util.h"
#include "tools/config_fields.h"
#include "tools/host_files.h"

using testing_util::readFile;
using testing_util::writeFile;

namespace {

// Each test gets its own scratch folder, and `host` is the drive view built over it. `run` hands
// that view to every command, so bare names such as TALLIX.CFG resolve inside the folder.
class Tallixcfg : public ::testing::Test {
 protected:
  testing_util::ScopedTempDir dir;
  platform::DosDrives host = tools::hostFileView(dir.path());
  std::string out, err;

  // Runs one command in-process and returns its exit status. Each call replaces `out` and `err`
  // with that call's own output. `terminal` goes into the context, and show uses it to decide
  // whether to print colour samples.
  int run(std::vector<std::string> args, bool terminal = false) {
    std::ostringstream o, e;
    int status = tools::runTallixcfg(args, tools::TallixcfgContext{host, terminal}, o, e);
    out = o.str();
    err = e.str();
    return status;
  }
  std::string cfgPath() const { return dir.path() + "/TALLIX.CFG"; }
  // The first 256 bytes of `defaultConfig`'s record: exactly what init should write. Tests compare
  // whole files with it.
  std::string defaultBytes() const {
    common::ConfigRecord r = tools::defaultConfig();
    return std::string(r.bytes().data(), 256);
  }
  // Sorted names of everything in the scratch folder. Tests use it to check that a command left no
  // temporary or extra file behind.
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      n.push_back(e.path().filename());
    std::sort(n.begin(), n.end());
    return n;
  }
};

}  // namespace

// The steps depend on each other. The second init meets the file of 'x' bytes, must return 1 and
// leave it intact. Then `--force` restores the default bytes, and a file-name argument writes
// OTHER.CFG instead.
TEST_F(Tallixcfg, InitWritesTheDefaultRecordAndRefusesToOverwrite) {
  EXPECT_EQ(0, run({"init"})) << err;
  EXPECT_EQ(defaultBytes(), readFile(cfgPath()));
  writeFile(cfgPath(), std::string(256, 'x'));
  EXPECT_EQ(1, run({"init"}));
  EXPECT_EQ("tallixcfg: TALLIX.CFG already exists; \"tallixcfg init --force\" replaces it\n", err);
  EXPECT_EQ(std::string(256, 'x'), readFile(cfgPath()));
  EXPECT_EQ(0, run({"init", "--force"})) << err;
  EXPECT_EQ(defaultBytes(), readFile(cfgPath()));
  EXPECT_EQ(0, run({"init", "OTHER.CFG"}));
  EXPECT_EQ(defaultBytes(), readFile(dir.path() + "/OTHER.CFG"));
  // No temporary left; the settings file beside the record once.
  EXPECT_EQ((std::vector<std::string>{"OTHER.CFG", "TALLIX.CFG", "TALLIX.INI"}), names());
}

TEST_F(Tallixcfg, InitWritesACommentedSettingsFileThatKeepsPrivateConferencesOut) {
  ASSERT_EQ(0, run({"init"})) << err;
  EXPECT_EQ(
      "Wrote TALLIX.CFG with the default settings; \"tallixcfg show TALLIX.CFG\" lists them.\n"
      "Wrote TALLIX.INI: private conferences stay out of the public lists.\n",
      out);
  std::string ini = readFile(dir.path() + "/TALLIX.INI");
  common::SettingsResult parsed = common::parseSettings(ini);
  // gtest evaluates the streamed message only when the assertion fails, so `problem` is
  // dereferenced only when it is set.
  ASSERT_FALSE(parsed.problem) << parsed.problem->message;
  EXPECT_TRUE(parsed.settings.lists.excludePrivate);
  EXPECT_TRUE(parsed.settings.lists.excludedConferences.empty());
  EXPECT_FALSE(parsed.settings.newFiles.on());
  EXPECT_FALSE(parsed.settings.web.on());
  // The example exclude line is present but starts with ';', so it parses as nothing, which is why
  // the excluded list above is empty. Lines end in CR LF.
  EXPECT_NE(std::string::npos, ini.find(";exclude-conferences = 2, 5-7\r\n"));

  // A second init with `--force` replaces the record but must leave an existing TALLIX.INI byte
  // for byte as it was, and report that.
  writeFile(dir.path() + "/TALLIX.INI", "mine");
  ASSERT_EQ(0, run({"init", "--force"})) << err;
  EXPECT_EQ("mine", readFile(dir.path() + "/TALLIX.INI"));
  EXPECT_NE(std::string::npos, out.find("Kept TALLIX.INI as it is.\n"));
}

// The only file present is the lower-case tallix.cfg. Init must still treat it as the existing
// TALLIX.CFG, refuse, and leave its contents alone.
TEST_F(Tallixcfg, InitFindsAnExistingFileWhateverItsLetterCase) {
  writeFile(dir.path() + "/tallix.cfg", "old");
  EXPECT_EQ(1, run({"init"}));
  EXPECT_EQ("old", readFile(dir.path() + "/tallix.cfg"));
}

TEST_F(Tallixcfg, SetWritesTheFieldZeroFilledAndGetReadsIt) {
  ASSERT_EQ(0, run({"init"}));
  ASSERT_EQ(0, run({"set", "menuTitle", "Caf\xC3\xA9"})) << err;
  std::string bytes = readFile(cfgPath());
  ASSERT_EQ(256u, bytes.size());
  std::string expected = defaultBytes();
  // menuTitle sits at offset 36 with width 55. The UTF-8 é (C3 A9) is stored as the single code
  // page 437 byte 0x82, so "Caf\x82" takes 4 bytes and 51 NULs fill the rest: 4 + 51 = 55.
  expected.replace(36, 55, std::string("Caf\x82") + std::string(51, '\0'));
  EXPECT_EQ(expected, bytes);
  // Get matches the field name whatever its case, and turns the stored 0x82 back into UTF-8.
  EXPECT_EQ(0, run({"get", "MENUTITLE"}));
  EXPECT_EQ("Caf\xC3\xA9\n", out);

  ASSERT_EQ(0, run({"set", "sizeColour", "@X4E"}));
  EXPECT_EQ("@X4E", readFile(cfgPath()).substr(136, 4));
  // C136 names the same field as sizeColour by its offset. The trailing TALLIX.CFG argument picks
  // the same file as the default.
  ASSERT_EQ(0, run({"set", "C136", "@X3B", "TALLIX.CFG"}));
  EXPECT_EQ(0, run({"get", "sizeColour"}));
  EXPECT_EQ("@X3B\n", out);
  EXPECT_EQ((std::vector<std::string>{"TALLIX.CFG", "TALLIX.INI"}), names());
}

TEST_F(Tallixcfg, RefusedValuesLeaveTheFileAlone) {
  ASSERT_EQ(0, run({"init"}));
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // Each row is a refused set. archiverName is 13 bytes wide, so it takes 12 characters. The euro
  // sign has no code page 437 byte. pcboardDir is 36 wide, so it takes 35.
  const Row rows[] = {
      {{"set", "archiverName", "LONGNAME1.EXE"},
       "tallixcfg: archiverName takes at most 12 characters; \"LONGNAME1.EXE\" has 13\n"},
      {{"set", "menuTitle", "\xE2\x82\xAC"},
       "tallixcfg: menuTitle: U+20AC (\xE2\x82\xAC) has no code page 437 form\n"},
      {{"set", "pcboardDir", std::string(36, 'D')},
       "tallixcfg: pcboardDir takes at most 35 characters; \"" + std::string(36, 'D') +
           "\" has 36\n"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(1, run(r.args));
    EXPECT_EQ(r.message, err);
    EXPECT_EQ(defaultBytes(), readFile(cfgPath()));
  }
  // An unknown name gets status 1 and a message listing the fields in record order, with colour
  // fields shown as their offset name and then their role.
  EXPECT_EQ(1, run({"set", "colour", "@X1F"}));
  EXPECT_EQ(0u, err.find("tallixcfg: no field is called \"colour\"; the fields are pcboardDir, "
                         "menuTitle, C91 (frameColour), C96 (titleColour)"));
  EXPECT_EQ(defaultBytes(), readFile(cfgPath()));
}

TEST_F(Tallixcfg, ColourThatIsNoCodeIsTakenWithAWarning) {
  ASSERT_EQ(0, run({"init"}));
  // "@X1" is not a colour code, but set still returns 0: the warning goes to `err` and the value
  // is written anyway, followed by NULs in the 5-byte field at offset 91.
  EXPECT_EQ(0, run({"set", "frameColour", "@X1"}));
  EXPECT_EQ(
      "tallixcfg: warning: C91 (frameColour): \"@X1\" is not @X and two hexadecimal digits; "
      "tallix writes it into the display files as it is\n",
      err);
  EXPECT_EQ(std::string("@X1\0\0", 5), readFile(cfgPath()).substr(91, 5));
}

TEST_F(Tallixcfg, ShortRecordIsReportedByEveryCommandThatReads) {
  // The file is one byte short of a record. Every command that reads must fail with status 1,
  // print nothing on `out`, and leave the file untouched.
  writeFile(cfgPath(), std::string(255, 'A'));
  const std::vector<std::vector<std::string>> calls = {
      {"show"}, {"get", "menuTitle"}, {"set", "menuTitle", "x"}, {"export"}};
  for (const auto& call : calls) {
    EXPECT_EQ(1, run(call)) << call[0];
    EXPECT_EQ(
        "tallixcfg: TALLIX.CFG holds 255 bytes, not a whole 256-byte record (tallix would "
        "stop with error 5)\n",
        err);
    EXPECT_EQ("", out);
    EXPECT_EQ(std::string(255, 'A'), readFile(cfgPath()));
  }
  // A missing file is reported with its host path and the system's error text.
  EXPECT_EQ(1, run({"show", "MISSING.CFG"}));
  EXPECT_EQ("tallixcfg: cannot read MISSING.CFG (host " + dir.path() +
                "/MISSING.CFG): No such file or directory\n",
            err);
}

TEST_F(Tallixcfg, BytesAfterTheRecordSurviveASet) {
  std::string tail = "extra bytes after the record";
  // Only the first 256 bytes are the record. archiverName lies at 243 with width 13 and ends
  // exactly at 256, so a set rewrites it and must keep the tail as it was.
  writeFile(cfgPath(), defaultBytes() + tail);
  ASSERT_EQ(0, run({"set", "archiverName", "7Z"}));
  std::string bytes = readFile(cfgPath());
  EXPECT_EQ(256 + tail.size(), bytes.size());
  EXPECT_EQ(tail, bytes.substr(256));
  EXPECT_EQ(std::string("7Z\0\0", 4), bytes.substr(243, 4));
}

TEST_F(Tallixcfg, ShowListsEveryFieldWithOffsetAndValue) {
  ASSERT_EQ(0, run({"init"}));
  ASSERT_EQ(0, run({"show"}));
  // clang-format off
  EXPECT_EQ(0u, out.find(
      "TALLIX.CFG: 256 bytes\n"
      "Offset Width  Field                     Value\n"
      "     0    36  pcboardDir                C:\\PCB\n"));
  // clang-format on
  EXPECT_NE(std::string::npos, out.find("\n    91     5  C91 frameColour           @X1B\n"));
  EXPECT_NE(std::string::npos, out.find("\n   243    13  archiverName              PKZIP.EXE\n"));
  EXPECT_EQ(std::string::npos, out.find('\x1b'));  // no colours into a file or pipe
  // Two heading lines plus one line for each of the 17 fields makes 19 lines.
  EXPECT_EQ(19, std::count(out.begin(), out.end(), '\n'));

  // On a terminal each colour code is followed by a sample in its colours:
  // @X1B is light cyan (ANSI bright 6) on blue (ANSI 4).
  ASSERT_EQ(0, run({"show"}, true));
  EXPECT_NE(std::string::npos,
            out.find("C91 frameColour           @X1B  \x1b[0;96;44m Sample \x1b[0m\n"));
}

TEST_F(Tallixcfg, ShowMarksAFieldWithoutNul) {
  std::string bytes = defaultBytes();
  // All 5 bytes of frameColour hold text with no NUL. Show prints the five characters and marks
  // the field as full.
  bytes.replace(91, 5, "@X1FA");
  writeFile(cfgPath(), bytes);
  ASSERT_EQ(0, run({"show"}));
  EXPECT_NE(std::string::npos,
            out.find("C91 frameColour           @X1FA  (fills the field: no NUL)\n"));
}

TEST_F(Tallixcfg, ExportImportRoundTrip) {
  ASSERT_EQ(0, run({"init"}));
  // The title uses the box character ═ (E2 95 90), which has a code page 437 form. The round trip
  // must carry it through export, import and export again unchanged.
  ASSERT_EQ(0, run({"set", "menuTitle", "\xE2\x95\x90 Night Owl \xE2\x95\x90"}));
  ASSERT_EQ(0, run({"export"}));
  std::string text = out;
  EXPECT_NE(std::string::npos,
            text.find("\nmenuTitle           = \xE2\x95\x90 Night Owl \xE2\x95\x90\n"));
  writeFile(dir.path() + "/cfg.txt", text);
  ASSERT_EQ(0, run({"import", "cfg.txt", "NEW.CFG"})) << err;
  // Importing the exported text into NEW.CFG must give a record byte for byte equal to TALLIX.CFG.
  // Exporting NEW.CFG must then give back the same text.
  EXPECT_EQ(readFile(cfgPath()), readFile(dir.path() + "/NEW.CFG"));
  ASSERT_EQ(0, run({"export", "NEW.CFG"}));
  EXPECT_EQ(text, out);
}

TEST_F(Tallixcfg, ImportWithErrorsWritesNothing) {
  writeFile(dir.path() + "/cfg.txt", "pcboardDir = C:\\PCB\nbogus = 1\nmenuTitle\n");
  EXPECT_EQ(1, run({"import", "cfg.txt"}));
  EXPECT_EQ(
      "tallixcfg: cfg.txt: line 2: no field is called \"bogus\"\n"
      "tallixcfg: cfg.txt: line 3: expected NAME = VALUE\n"
      "tallixcfg: nothing written\n",
      err);
  EXPECT_EQ((std::vector<std::string>{"cfg.txt"}), names());
}

TEST_F(Tallixcfg, CommandLineMistakesAreExitCodeTwo) {
  // Command-line mistakes return 2 with nothing on `out` and the usage text on `err`. `--help`,
  // below, returns 0 and prints the usage on `out` instead.
  const std::vector<std::vector<std::string>> calls = {{},
                                                       {"frobnicate"},
                                                       {"get"},
                                                       {"set", "menuTitle"},
                                                       {"show", "A", "B"},
                                                       {"import", "a.txt", "B.CFG", "C"}};
  for (const auto& call : calls) {
    EXPECT_EQ(2, run(call));
    EXPECT_EQ("", out);
    EXPECT_NE(std::string::npos, err.find("Usage: tallixcfg COMMAND"));
  }
  EXPECT_EQ(0, run({"--help"}));
  EXPECT_NE(std::string::npos, out.find("Usage: tallixcfg COMMAND"));
}

namespace {

// Values tallix could not use as meant are written with a warning.
TEST_F(Tallixcfg, ValuesTallixWouldMisreadAreWarnedAbout) {
  // This drive map covers only drive C. `runOnBoard` passes it as the context's third member so
  // that set and import add board warnings. It keeps only `err`; the plain `run` reads values
  // back.
  platform::DosDrives board = platform::DosDrives::fromMapText("C=/srv/bbs/c", "/");
  auto runOnBoard = [&](std::vector<std::string> args) {
    std::ostringstream o, e;
    int status = tools::runTallixcfg(args, tools::TallixcfgContext{host, false, &board}, o, e);
    err = e.str();
    return status;
  };
  ASSERT_EQ(0, run({"init"}));
  const struct {
    const char* field;
    const char* value;
    std::string warning;  // empty: none
  } cases[] = {
      {"pcboardDir", "/srv/bbs/c/PCB",
       "pcboardDir \"/srv/bbs/c/PCB\" is a host path; tallix reads DOS paths (C:\\PCB\\...) and "
       "finds them through TALLIX_DRIVES, so this one is taken as a folder of drive C:"},
      {"archivePath", "d:\\ALL.ZIP",
       "archivePath \"d:\\ALL.ZIP\" is on drive D:, which TALLIX_DRIVES does not map (mapped: C:)"},
      {"archiverName", "pkzip.exe",
       "archiverName \"pkzip.exe\" gets the option 'a', PKZIP.EXE would get '-a': tallix "
       "compares archiver names with their letter case"},
      {"archiverName", "7Z", ""},
      {"listFilePath", "C:\\PCB\\ALL.LST", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(0, runOnBoard({"set", c.field, c.value}));
    EXPECT_EQ(c.warning.empty() ? "" : "tallixcfg: warning: " + c.warning + "\n", err);
    ASSERT_EQ(0, run({"get", c.field}));
    EXPECT_EQ(std::string(c.value) + "\n", out);  // written all the same
  }

  // These steps restore values that raise no warning and then empty archivePath. The import on the
  // board should therefore warn only about that required field, and still return 0.
  ASSERT_EQ(0, run({"set", "archiverName", "PKZIP.EXE"}));
  ASSERT_EQ(0, run({"set", "pcboardDir", "C:\\PCB"}));
  ASSERT_EQ(0, run({"set", "archivePath", ""}));
  ASSERT_EQ(0, run({"export"}));
  writeFile(dir.path() + "/cfg.txt", out);
  EXPECT_EQ(0, runOnBoard({"import", dir.path() + "/cfg.txt"}));
  EXPECT_EQ(
      "tallixcfg: warning: " + dir.path() + "/cfg.txt: archivePath is empty; tallix needs it\n",
      err);
}

}  // namespace
