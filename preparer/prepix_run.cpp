#include "preparer/prepix_run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <set>

#include "common/config_record.h"
#include "common/pcboard_inputs.h"
#include "common/settings_file.h"
#include "common/text.h"
#include "platform/board_lock.h"
#include "platform/diagnostic.h"
#include "platform/dos_file.h"
#include "platform/file_identity.h"
#include "platform/file_install.h"
#include "platform/host_paths.h"
#include "platform/program_version.h"
#include "preparer/prepare_dir.h"
#include "preparer/prepix_failures.h"
#include "preparer/prepix_guard.h"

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
         "             kept as NAME.OLD, or as the first free of NAME.OL1 to NAME.OL9\n"
         "             (an existing file is never replaced); none is replaced unless\n"
         "             all can be. A DIR file that is prepared already is left alone.\n"
         "             Run it as root or as the account that owns the DIR files.\n"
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

// Where the configuration was read, on the board's drives or, for a host
// path given on the command line, on the host's own.
struct ConfigurationFile {
  std::string path;
  platform::PathForm form = platform::PathForm::Dos;
  common::ConfigRecord record;
};

// The configuration is read as DOS text, as much of 256 bytes as arrives:
// only the PCBoard directory, the first field, is used, and a path holds
// neither CR nor the end-of-file mark. Read and close results do not count.
ConfigurationFile readPrepixConfiguration(const platform::DosDrives& drives,
                                          const platform::DosDrives& host,
                                          const std::vector<std::string>& args) {
  ConfigurationFile found;
  found.path = configurationPath(args);
  const platform::DosDrives* from = &drives;
  if (isHostPath(args, host)) {
    found.path = args[0];
    found.form = platform::PathForm::Host;
    from = &host;
  }
  auto file = platform::DosFile::open(*from, found.path, platform::OpenMode::ReadText);
  if (!file) {
    platform::Diagnostic what =
        platform::fileDiagnostic(*from, "cannot open configuration file", found.path, file.error());
    if (args.empty()) throw PrepixExit(kExitUsage, usageText(), {}, std::move(what));
    throw *exitFor(common::InputFailure::ConfigOpen, what);
  }
  std::array<char, common::kConfigRecordSize> bytes{};
  size_t got = file->read(bytes.data(), bytes.size());
  file->close();
  found.record = common::ConfigRecord::fromBytes(std::string_view(bytes.data(), got));
  return found;
}

// TALLIX.INI beside the configuration file (the current folder for the
// default TALLIX.CFG), as tallix reads it beside its own.
std::string settingsPathBeside(const ConfigurationFile& configuration) {
  const std::string& path = configuration.path;
  size_t folderEnd =
      configuration.form == platform::PathForm::Host ? path.rfind('/') : path.find_last_of(":\\");
  std::string folder = folderEnd == std::string::npos ? "" : path.substr(0, folderEnd + 1);
  return folder + std::string(common::kSettingsFileName);
}

// Only [run] unreadable-dir-files matters to prepix; a file tallix would
// refuse is refused here too, rather than half understood.
common::Settings readPrepixSettings(const platform::DosDrives& drives, const std::string& path) {
  common::SettingsResult result = common::readSettings(drives, path);
  if (!result.problem) return result.settings;
  platform::Diagnostic what;
  what.operation = "cannot use";
  what.dosPath = path;
  what.reason = result.problem->message;
  if (result.problem->line > 0) what.where = "line " + std::to_string(result.problem->line);
  throw PrepixExit(kExitCannotOpen, "Cannot use " + path, {}, std::move(what));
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

// A DIR file prepared, and where it is named, for --install.
struct PreparedDir {
  std::string dirPath;
  std::string where;
};

// NAME.OLD, else the first free of NAME.OL1 to NAME.OL9.
const std::vector<std::string>& backupExtensions() {
  static const std::vector<std::string> extensions = {".OLD", ".OL1", ".OL2", ".OL3", ".OL4",
                                                      ".OL5", ".OL6", ".OL7", ".OL8", ".OL9"};
  return extensions;
}

// One DIR file to be replaced by its companion, its old content kept under
// `backupExtension`; or, when prepared already, its companion to be deleted.
struct InstallStep {
  std::string dirPath;
  bool preparedAlready = false;
  std::string backupExtension;
};

[[noreturn]] void refuseInstall(const platform::DosDrives& drives, const PreparedDir& dir,
                                const platform::SystemError& why) {
  std::string companion = companionPathFor(dir.dirPath);
  platform::Diagnostic what = platform::fileDiagnostic(
      drives, "refusing to put " + companion + " in place of", dir.dirPath, why);
  what.where = dir.where;
  throw PrepixExit(kExitCannotOpen,
                   "\n\nCannot install " + companion + "\nNothing was installed.\n", {},
                   std::move(what));
}

// Every check that can be made before the first DIR file is replaced: each
// DIR file an ordinary file, not a link, not read-only, in a folder that
// takes new names, with a free backup name. Any failure refuses the whole
// install, with nothing replaced.
std::vector<InstallStep> planInstall(const platform::DosDrives& drives,
                                     const std::vector<PreparedDir>& dirs) {
  std::vector<InstallStep> steps;
  std::set<std::string> seen;  // a DIR file listed twice is installed once
  for (const PreparedDir& dir : dirs) {
    if (!seen.insert(drives.resolve(dir.dirPath).value_or(dir.dirPath)).second) continue;
    if (isPrepared(drives, dir.dirPath)) {
      steps.push_back({dir.dirPath, true, {}});
      continue;
    }
    if (auto installable = platform::checkInstallable(drives, dir.dirPath); !installable)
      refuseInstall(drives, dir, installable.error());
    auto extension = platform::freeBackupExtension(drives, dir.dirPath, backupExtensions());
    if (!extension) {
      std::string host = drives.resolve(dir.dirPath).value_or(dir.dirPath);
      std::string name = platform::nameOf(host);
      refuseInstall(
          drives, dir,
          platform::SystemError{
              EEXIST, host, name + ".OLD and " + name + ".OL1 to " + name + ".OL9 are all taken"});
    }
    steps.push_back({dir.dirPath, false, *extension});
  }
  return steps;
}

// "Installed N companions ...": the closing line of counts.
std::string installCounts(int installed, int preparedAlready) {
  return "Installed " + std::to_string(installed) +
         " companions in place of their DIR files, each old DIR file kept as named above; " +
         std::to_string(preparedAlready) + " DIR files were prepared already and left alone.\n";
}

// Puts each companion in place of its DIR file, after every check that can
// be made ahead (planInstall), and says on standard output what was
// installed and under which name each old DIR file is kept.
void installCompanions(const platform::DosDrives& drives, const std::vector<PreparedDir>& dirs,
                       Console& console) {
  std::vector<InstallStep> steps = planInstall(drives, dirs);
  console.out("\n\nYour DIRn files have been prepared for use with Tallix...\n");
  int installed = 0, preparedAlready = 0;
  for (const InstallStep& step : steps) {
    std::string companion = companionPathFor(step.dirPath);
    if (step.preparedAlready) {
      platform::deleteFile(drives, companion);  // the same lines as the DIR file
      ++preparedAlready;
      continue;
    }
    auto result = platform::installOver(drives, companion, step.dirPath, step.backupExtension);
    if (!result) {
      platform::Diagnostic what = platform::fileDiagnostic(
          drives, "cannot put " + companion + " in place of", step.dirPath, result.error());
      if (installed > 0)
        what.where = "the " + std::to_string(installed) + " DIR files named above are installed";
      throw PrepixExit(kExitCannotOpen, "\n\nCannot install " + companion + "\n", {},
                       std::move(what));
    }
    ++installed;
    console.out("Installed " + step.dirPath + ", the old one kept as " + step.dirPath +
                step.backupExtension + "\n");
  }
  console.out(installCounts(installed, preparedAlready) +
              "If you've made the necessary changes to TALLIX.CFG, you're all done with the\n"
              "hard part!!\n\n");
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
  platform::DosDrives host = platform::DosDrives::hostView();
  ConfigurationFile configuration = readPrepixConfiguration(drives, host, args);
  const platform::DosDrives& configurationDrives =
      configuration.form == platform::PathForm::Host ? host : drives;
  std::string settingsPath = settingsPathBeside(configuration);
  common::Settings settings = readPrepixSettings(configurationDrives, settingsPath);
  std::string pcboardDir = common::normalisePcboardDir(configuration.record);
  std::string tempPath = pcboardDir + "\\$_$.$$$";
  auto lock = lockBoard(drives, pcboardDir, console);

  PrepixInputFailures failures;
  std::string pcboardDat = common::pcboardDatPath(pcboardDir);
  std::string cnames = common::findConferenceFile(drives, pcboardDat, failures);
  common::ConferenceTable conferences = common::loadConferenceTable(drives, cnames, failures);

  console.clearScreen();
  console.out(std::string(kTitle) + kByline + "\n\n");
  // Nothing is written, the temp file not even removed, before every output
  // is known to be no input.
  PrepixPlan plan;
  plan.configurationPath = configuration.path;
  plan.configurationForm = configuration.form;
  plan.settingsPath = settingsPath;
  plan.pcboardDatPath = pcboardDat;
  plan.cnamesPath = cnames;
  plan.tempPath = tempPath;
  plan.conferences = &conferences;
  plan.install = install;
  refuseOutputOverInput(drives, plan);
  // Under the lock no other run uses the temp file: one still there was
  // left by a run that ended early (a kill).
  platform::deleteFile(drives, tempPath);

  std::vector<PreparedDir> prepared;  // for --install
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
      std::string where =
          "named in " + conference.dirListPath + " record " + std::to_string(number);
      try {
        std::string dirPath = common::directoryFields(record).dirPath;
        PrepareResult result =
            prepareDir(drives, dirPath, tempPath, console, settings.run.skipUnreadableDirFiles);
        if (result.skipped) {
          // Asked for in TALLIX.INI: this directory gets no companion, the
          // rest of the board is prepared.
          result.skipped->where = where + " ([run] unreadable-dir-files = skip)";
          console.err(platform::diagnosticText("prepix", *result.skipped));
          continue;
        }
        if (!result.owner && ownerFailures++ == 0) {
          firstOwnerless = companionPathFor(dirPath);
          ownerError = result.owner.error();
        }
        if (install) prepared.push_back({std::move(dirPath), where});
      } catch (PrepixExit& exit) {
        if (exit.diagnostic().where.empty()) exit.diagnostic().where = where;
        throw;
      }
    }
  }
  if (!install) console.out(closingText());
  reportOwners(drives, ownerFailures, firstOwnerless, ownerError, console);
  // Still under the board lock: no tallix run sees a DIR file half installed.
  if (install) installCompanions(drives, prepared, console);
}

}  // namespace preparer
