// An output named like a file the run reads is refused before anything is
// written: the board, inputs and old outputs alike, is left as it was.
#include "counter/output_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace {

using testing_util::BoardBuilder;
using testing_util::BoardConference;

// Each case's arrange function changes the board builder, the TALLIX.CFG record, the conference
// and the TALLIX.INI text before the board is written. The expected exit code is 2 for outputs
// named in TALLIX.CFG or the conference, and 17 for outputs named in TALLIX.INI.
struct Case {
  const char* what;
  std::function<void(BoardBuilder&, common::ConfigRecord&, BoardConference&, std::string&)> arrange;
  int exitCode;
  const char* output;  // the output's role, as the diagnostic names it
  const char* input;   // the input's role
};

TEST(OutputGuard, OutputsOverInputsAreRefusedBeforeAnyWrite) {
  using Config = common::ConfigRecord;
  const Case cases[] = {
      {"list file over a DIR file",
       [](BoardBuilder&, Config& c, BoardConference&, std::string&) {
         c.setField(common::kListFilePath, "C:\\PCB\\CONF0\\DIR1");
       },
       2, "the list file of TALLIX.CFG", "DIR file named in C:\\PCB\\CONF0\\DIR.LST record 1"},
      {"list file over TALLIX.CFG",
       [](BoardBuilder&, Config& c, BoardConference&, std::string&) {
         c.setField(common::kListFilePath, "C:\\TALLIX.CFG");
       },
       2, "the list file of TALLIX.CFG", "TALLIX.CFG"},
      {"archive over PCBOARD.DAT",
       [](BoardBuilder&, Config& c, BoardConference&, std::string&) {
         // A lower-case path must still clash with PCBOARD.DAT, so names are compared case-folded.
         c.setField(common::kArchivePath, "c:\\pcb\\pcboard.dat");
       },
       2, "the archive of TALLIX.CFG", "PCBOARD.DAT"},
      {"list file over STRIPIT.CFG",
       [](BoardBuilder& b, Config& c, BoardConference&, std::string&) {
         // STRIPIT.CFG is written here so that there is a strip file the run reads.
         b.stripList("BBS\r\n");
         c.setField(common::kListFilePath, "C:\\PCB\\STRIPIT.CFG");
       },
       2, "the list file of TALLIX.CFG", "STRIPIT.CFG"},
      {"menu over the DIR.LST",
       [](BoardBuilder&, Config&, BoardConference& conf, std::string&) {
         conf.menuFile = "C:\\PCB\\CONF0\\DIR.LST";
       },
       2, "menu file named in the conference file for conference 'Main Board'",
       "DIR.LST of conference 'Main Board'"},
      {"header over another DIR file",
       [](BoardBuilder&, Config&, BoardConference& conf, std::string&) {
         // The pushed directory becomes record 3, and its DIR file has the name that record 1's
         // header would take.
         conf.dirs.push_back({"C:\\PCB\\CONF0\\DIR1.HDR", {"Named like a header", ""}});
       },
       2, "header file of the DIR file named in C:\\PCB\\CONF0\\DIR.LST record 1",
       "DIR file named in C:\\PCB\\CONF0\\DIR.LST record 3"},
      {"new-files list over a DIR file",
       [](BoardBuilder&, Config&, BoardConference&, std::string& ini) {
         ini = "[new-files]\r\ndays = 7\r\nlist = C:\\PCB\\CONF0\\DIR2\r\n";
       },
       17, "the new-files list of TALLIX.INI",
       "DIR file named in C:\\PCB\\CONF0\\DIR.LST record 2"},
      {"new-files list over TALLIX.INI",
       [](BoardBuilder&, Config&, BoardConference&, std::string& ini) {
         ini = "[new-files]\r\ndays = 7\r\nlist = C:\\TALLIX.INI\r\n";
       },
       17, "the new-files list of TALLIX.INI", "TALLIX.INI"},
      {"new-files archive over the conference file",
       [](BoardBuilder&, Config&, BoardConference&, std::string& ini) {
         ini =
             "[new-files]\r\ndays = 7\r\nlist = C:\\PCB\\NEW.LST\r\narchive = "
             "C:\\PCB\\CNAMES.@@@\r\n";
       },
       17, "the new-files archive of TALLIX.INI", "the conference file"},
      {"web page over a DIR file",
       [](BoardBuilder&, Config&, BoardConference& conf, std::string& ini) {
         // Here the DIR file itself sits in the web folder, under the name of a page the run would
         // write.
         conf.dirs.push_back({"C:\\PCB\\WEB\\INDEX.HTML", {"A page", ""}});
         ini = "[web]\r\nfolder = C:\\PCB\\WEB\r\n";
       },
       17, "a page of the web folder of TALLIX.INI",
       "DIR file named in C:\\PCB\\CONF0\\DIR.LST record 3"},
      {"list file through a symbolic link to a DIR file",
       [](BoardBuilder& b, Config& c, BoardConference&, std::string&) {
         // The link's name shares nothing with DIR1, so the refusal shows that paths are compared
         // after links are resolved.
         testing_util::makeDirs(b.host("C:\\LINKS"));
         ASSERT_EQ(0, ::symlink(b.host("C:\\PCB\\CONF0\\DIR1").c_str(),
                                b.host("C:\\LINKS\\ALL.LST").c_str()));
         c.setField(common::kListFilePath, "C:\\LINKS\\ALL.LST");
       },
       2, "the list file of TALLIX.CFG", "DIR file named in C:\\PCB\\CONF0\\DIR.LST record 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_util::ScopedTempDir dir;
    BoardBuilder board(dir.path());
    common::ConfigRecord config = testing_util::sampleConfig();
    BoardConference conf = testing_util::smallConference();
    std::string ini;
    testing_util::makeDirs(board.host("C:\\PCB\\CONF0"));
    c.arrange(board, config, conf, ini);
    board.config(config).conference(conf);
    // TALLIX.INI is only written when a case sets INI text, so the other cases run without one.
    if (!ini.empty()) board.settings(ini);
    board.write();
    // Outputs left over from an earlier run are put in place first, so the comparison also shows
    // they are not overwritten or truncated.
    for (const char* old : {"C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR1.HDR"})
      board.writeDos(old, "old");
    // Every file is recorded as its name and contents, so any change, new file or removed file
    // shows up.
    std::vector<std::string> before;
    for (const auto& name : testing_util::treeFiles(dir.path()))
      before.push_back(name + "=" + testing_util::readFile(dir.path() + "/" + name));

    auto run = testing_util::runProgram(TALLIX_PATH, {}, dir.path(),
                                        {{"TALLIX_DRIVES", board.driveMapText()}}, 60);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    // The diagnostic must name both roles: the output refused, and the input it would overwrite.
    EXPECT_NE(std::string::npos, run.err.find(std::string("refusing to write ") + c.output))
        << run.err;
    EXPECT_NE(std::string::npos, run.err.find(std::string("it is ") + c.input)) << run.err;
    std::vector<std::string> after;
    for (const auto& name : testing_util::treeFiles(dir.path()))
      after.push_back(name + "=" + testing_util::readFile(dir.path() + "/" + name));
    EXPECT_TRUE(before == after) << "the board changed";  // nothing written, nothing made
  }
}

}  // namespace
