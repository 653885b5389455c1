#include "preparer/prepix_run.h"

#include <array>
#include <cerrno>
#include <optional>

#include "common/config_record.h"
#include "common/pcboard_inputs.h"
#include "common/text.h"
#include "platform/board_lock.h"
#include "platform/diagnostic.h"
#include "platform/dos_file.h"
#include "preparer/prepare_dir.h"
#include "preparer/prepix_failures.h"

namespace preparer {

const char kTitle[] = "\nPrepix 1.00 - Prepares your DIRs for Tallix\n";
const char kByline[] = "Written by Brannoc, for the sysops who run Tallix\n";

std::string configurationPath(const std::vector<std::string>& args) {
  return args.empty() ? std::string("TALLIX.CFG") : common::upperCased(args[0]);
}

std::string usageText() {
  return std::string(kTitle) + kByline + "\n" + "Usage:    PREPIX TALLIX.CFG\n\n" + "\n" +
         "Please check your command line and try again...\n" + "\n";
}

std::string helpText() {
  return std::string(kTitle) +
         "\n"
         "Usage: prepix [CONFIG]\n"
         "\n"
         "Writes next to every DIR file of the board a companion (the DIR path + .TLX)\n"
         "that includes Tallix's header file and goes on with the DIR file from its\n"
         "first file entry. The DIR files are not changed.\n"
         "\n"
         "  CONFIG     the configuration file; default TALLIX.CFG in the current folder.\n"
         "             A DOS path (C:\\PCB\\TALLIX.CFG) found through TALLIX_DRIVES, or\n"
         "             a host path (/srv/bbs/c/PCB/TALLIX.CFG) of an existing file.\n"
         "  --version  the version\n";
}

bool wantsHelp(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (arg == "-h" || arg == "--help" || arg == "/?") return true;
  return false;
}

bool isHostPath(const std::vector<std::string>& args, const platform::DosDrives& host) {
  if (args.empty()) return false;
  const std::string& arg = args[0];
  bool dosForm = arg.size() >= 2 && arg[1] == ':';
  return !dosForm && arg.find('/') != std::string::npos && platform::isOrdinaryFile(host, arg);
}

std::string closingText() {
  return "\n\nYour DIRn files have been prepared for use with Tallix...\n"
         "They can be found in the same directories as your old DIR files.\n"
         "After checking them for correctness, you can delete your old\n"
         "and rename the DIRn.TLX files to DIRn. files.  If you've made\n"
         "the necessary changes to TALLIX.CFG, you're all done with the\n"
         "hard part!!\n\n";
}

namespace {

// The configuration is read as DOS text, as much of 256 bytes as arrives:
// only the PCBoard directory, the first field, is used, and a path holds
// neither CR nor the end-of-file mark. Read and close results do not count.
common::ConfigRecord readPrepixConfiguration(const platform::DosDrives& drives,
                                             const std::vector<std::string>& args) {
  std::string path = configurationPath(args);
  const platform::DosDrives* from = &drives;
  platform::DosDrives host = platform::DosDrives::hostView();
  if (isHostPath(args, host)) {
    path = args[0];
    from = &host;
  }
  auto file = platform::DosFile::open(*from, path, platform::OpenMode::ReadText);
  if (!file) {
    platform::Diagnostic what =
        platform::fileDiagnostic(*from, "cannot open configuration file", path, file.error());
    if (args.empty()) throw PrepixExit(kExitUsage, usageText(), {}, std::move(what));
    throw *exitFor(common::InputFailure::ConfigOpen, what);
  }
  std::array<char, common::kConfigRecordSize> bytes{};
  size_t got = file->read(bytes.data(), bytes.size());
  file->close();
  return common::ConfigRecord::fromBytes(std::string_view(bytes.data(), got));
}

// One run at a time on the board (tallix's runs included): both write into
// the PCBoard directory's tree.
std::optional<platform::BoardLock> lockBoard(const platform::DosDrives& drives,
                                             const std::string& pcboardDir, Console& console) {
  auto limit = platform::boardLockWaitLimit();
  auto holderText = [](long pid) { return pid > 0 ? " (pid " + std::to_string(pid) + ")" : ""; };
  auto lock = platform::BoardLock::take(drives, pcboardDir, limit, [&](long pid) {
    console.err("prepix: waiting for another run on " + pcboardDir + holderText(pid) +
                " to finish, up to " + std::to_string(limit.count()) + " s\n");
  });
  if (lock) return std::move(*lock);
  if (lock.error().code == EWOULDBLOCK) {
    long pid = platform::BoardLock::holderOf(drives.fileSystem(), lock.error().hostPath);
    throw PrepixExit{platform::kBoardBusyExitCode,
                     {},
                     "prepix: another run on " + pcboardDir + holderText(pid) +
                         " still holds it after " + std::to_string(limit.count()) +
                         " s; giving up\n"};
  }
  // No folder to lock: PCBOARD.DAT's open below fails with its own text.
  return std::nullopt;
}

}  // namespace

void runPrepix(const std::vector<std::string>& args, const platform::DosDrives& drives,
               Console& console) {
  console.clearScreen();
  common::ConfigRecord config = readPrepixConfiguration(drives, args);
  std::string pcboardDir = common::normalisePcboardDir(config);
  std::string tempPath = pcboardDir + "\\$_$.$$$";
  auto lock = lockBoard(drives, pcboardDir, console);
  // Under the lock no other run uses the temp file: one still there was
  // left by a run that ended early (a failed rename, a kill).
  platform::deleteFile(drives, tempPath);

  PrepixInputFailures failures;
  std::string cnames =
      common::findConferenceFile(drives, common::pcboardDatPath(pcboardDir), failures);
  common::ConferenceTable conferences = common::loadConferenceTable(drives, cnames, failures);

  console.clearScreen();
  console.out(std::string(kTitle) + kByline + "\n\n");
  for (const auto& conference : conferences) {
    failures.where =
        "named in the conference file for conference '" + conference.conferenceName + "'";
    common::DirectoryList dirs =
        common::loadDirectoryList(drives, conference.dirListPath, failures);
    int number = 0;
    for (const auto& record : dirs) {
      ++number;
      try {
        prepareDir(drives, common::directoryFields(record).dirPath, tempPath, console);
      } catch (PrepixExit& exit) {
        if (exit.diagnostic().where.empty())
          exit.diagnostic().where =
              "named in " + conference.dirListPath + " record " + std::to_string(number);
        throw;
      }
    }
  }
  console.out(closingText());
}

}  // namespace preparer
