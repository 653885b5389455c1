#include "preparer/prepix_run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <set>

#include "common/config_record.h"
#include "common/pcboard_inputs.h"
#include "common/text.h"
#include "platform/board_lock.h"
#include "platform/diagnostic.h"
#include "platform/dos_file.h"
#include "platform/file_install.h"
#include "platform/program_version.h"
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
  return std::string(kTitle) + platform::versionText("prepix") +
         "\n"
         "Usage: prepix [CONFIG] [--install]\n"
         "\n"
         "Writes next to every DIR file of the board, on whatever drive it lies, a\n"
         "companion (the DIR path + .TLX) that includes Tallix's header file and goes\n"
         "on with the DIR file from its first file entry. A companion gets its DIR\n"
         "file's owner and mode. The DIR files are not changed.\n"
         "\n"
         "  CONFIG     the configuration file; default TALLIX.CFG in the current folder.\n"
         "             A DOS path (C:\\PCB\\TALLIX.CFG) found through TALLIX_DRIVES, or\n"
         "             a host path (/srv/bbs/c/PCB/TALLIX.CFG) of an existing file.\n"
         "  --install  then put every companion in place of its DIR file, the old one\n"
         "             kept as NAME.OLD (an existing .OLD is kept); a DIR file that is\n"
         "             prepared already is left alone. Run it as root or as the\n"
         "             account that owns the DIR files.\n"
         "  --version  the version\n";
}

bool wantsHelp(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (arg == "-h" || arg == "--help" || arg == "/?") return true;
  return false;
}

bool takeInstallOption(std::vector<std::string>& args) {
  auto at = std::find(args.begin(), args.end(), "--install");
  if (at == args.end()) return false;
  args.erase(std::remove(args.begin(), args.end(), "--install"), args.end());
  return true;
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

// Whether the DIR file opens with its own include line: prepared already
// (its companion is the same lines again).
bool isPrepared(const platform::DosDrives& drives, std::string_view dirPath) {
  auto dir = platform::DosFile::open(drives, dirPath, platform::OpenMode::ReadText);
  std::string_view line;
  if (!dir || !dir->readLine(line)) return false;
  std::string include = includeLineFor(dirPath);
  include.pop_back();  // its line feed
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return common::upperCased(std::string(line)) == common::upperCased(include);
}

// Each DIR file once (a DIR file listed twice is prepared twice), its
// companion put in its place; the counts go to standard output.
void installCompanions(const platform::DosDrives& drives, const std::vector<std::string>& dirPaths,
                       Console& console) {
  int installed = 0, backups = 0, prepared = 0;
  std::set<std::string> done;
  for (const std::string& dirPath : dirPaths) {
    if (!done.insert(drives.resolve(dirPath).value_or(dirPath)).second) continue;
    std::string companion = companionPathFor(dirPath);
    if (isPrepared(drives, dirPath)) {
      platform::deleteFile(drives, companion);  // the same lines as the DIR file
      ++prepared;
      continue;
    }
    auto result = platform::installOver(drives, companion, dirPath, ".OLD");
    if (!result) {
      platform::Diagnostic what = platform::fileDiagnostic(
          drives, "cannot put " + companion + " in place of", dirPath, result.error());
      throw PrepixExit(kExitCannotOpen, "\n\nCannot install " + companion + "\n", {},
                       std::move(what));
    }
    ++installed;
    if (!result->backupPath.empty()) ++backups;
  }
  console.out("Installed " + std::to_string(installed) +
              " companions in place of their DIR files (" + std::to_string(backups) +
              " old DIR files kept as NAME.OLD); " + std::to_string(prepared) +
              " DIR files were prepared already and left alone.\n");
}

// Companions whose DIR file's owner could not be given to them: one line for
// all, naming the first.
void reportOwners(const platform::DosDrives& drives, int failures, const std::string& first,
                  const platform::SystemError& error, Console& console) {
  if (failures == 0) return;
  platform::Diagnostic what = platform::fileDiagnostic(
      drives, "cannot give its DIR file's owner and mode to", first, error);
  if (failures > 1) what.where = "and to " + std::to_string(failures - 1) + " more companions";
  what.hint = "Run prepix as root or as the account that owns the DIR files.";
  console.err(platform::diagnosticText("prepix", what));
}

}  // namespace

void runPrepix(const std::vector<std::string>& args, const platform::DosDrives& drives,
               Console& console, bool install) {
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
  std::vector<std::string> prepared;  // for --install
  int ownerFailures = 0;
  std::string firstOwnerless;
  platform::SystemError ownerError;
  for (const auto& conference : conferences) {
    failures.where =
        "named in the conference file for conference '" + conference.conferenceName + "'";
    common::DirectoryList dirs =
        common::loadDirectoryList(drives, conference.dirListPath, failures);
    int number = 0;
    for (const auto& record : dirs) {
      ++number;
      try {
        std::string dirPath = common::directoryFields(record).dirPath;
        platform::FileResult owner = prepareDir(drives, dirPath, tempPath, console);
        if (!owner && ownerFailures++ == 0) {
          firstOwnerless = companionPathFor(dirPath);
          ownerError = owner.error();
        }
        if (install) prepared.push_back(std::move(dirPath));
      } catch (PrepixExit& exit) {
        if (exit.diagnostic().where.empty())
          exit.diagnostic().where =
              "named in " + conference.dirListPath + " record " + std::to_string(number);
        throw;
      }
    }
  }
  console.out(closingText());
  reportOwners(drives, ownerFailures, firstOwnerless, ownerError, console);
  // Still under the board lock: no tallix run sees a DIR file half installed.
  if (install) installCompanions(drives, prepared, console);
}

}  // namespace preparer
