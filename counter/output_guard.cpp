#include "counter/output_guard.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <utility>

#include "common/strip_list.h"
#include "counter/error_table.h"
#include "counter/library_outputs.h"
#include "counter/run_driver.h"
#include "counter/web_library.h"
#include "platform/host_paths.h"

namespace counter {
namespace {

// A DIR.LST that cannot be read gives no DIR paths here.
struct Unreadable {};
class QuietFailures : public common::InputFailureHandler {
 public:
  void fail(common::InputFailure, const platform::Diagnostic&) override { throw Unreadable{}; }
};

using Identity = std::pair<dev_t, ino_t>;

std::optional<Identity> identityOf(const platform::DosDrives& drives, const std::string& dosPath,
                                   std::string* hostPath = nullptr) {
  if (dosPath.empty()) return std::nullopt;
  auto host = drives.resolve(dosPath);
  struct stat st;
  if (!host || drives.fileSystem().status(*host, st, true) != 0) return std::nullopt;
  if (hostPath) *hostPath = *host;
  return Identity{st.st_dev, st.st_ino};
}

void addDirectories(const platform::DosDrives& drives, const common::ConferenceEntry& conference,
                    RunFiles& files) {
  QuietFailures quiet;
  common::DirectoryList dirs;
  try {
    dirs = common::loadDirectoryList(drives, conference.dirListPath, quiet);
  } catch (const Unreadable&) {
    return;
  }
  int number = 1;
  for (const auto& record : dirs) {
    common::DirectoryFields fields = common::directoryFields(record);
    std::string where = namedInRecord(conference.dirListPath, number++);
    files.inputs.push_back({fields.dirPath, "DIR file " + where});
    files.outputs.push_back({fields.dirPath + ".HDR", "header file of the DIR file " + where});
  }
}

}  // namespace

RunFiles runFiles(const platform::DosDrives& drives, const common::ConfigRecord& config,
                  const common::Settings& settings, const common::ConferenceTable& conferences,
                  const std::string& cnamesPath, bool listOn) {
  RunFiles files;
  std::string pcboardDir(config.pcboardDir());
  files.inputs = {{"TALLIX.CFG", "TALLIX.CFG"},
                  {std::string(common::kSettingsFileName), "TALLIX.INI"},
                  {common::pcboardDatPath(pcboardDir), "PCBOARD.DAT"},
                  {cnamesPath, "the conference file"},
                  {common::stripListPath(pcboardDir), "STRIPIT.CFG"}};
  if (listOn) {
    files.outputs.push_back({std::string(config.listFilePath()), "the list file of TALLIX.CFG"});
    files.outputs.push_back({std::string(config.archivePath()), "the archive of TALLIX.CFG"});
  }
  if (LibraryOutputs::wanted(settings, listOn)) {
    const common::NewFilesSettings& newFiles = settings.newFiles;
    if (newFiles.on()) {
      files.outputs.push_back({newFiles.listPath, "the new-files list of TALLIX.INI", true});
      files.outputs.push_back({newFiles.archivePath, "the new-files archive of TALLIX.INI", true});
    }
    if (settings.web.on())
      files.webFolder = RunFile{settings.web.folder, "the web folder of TALLIX.INI", true};
  }
  for (const auto& conference : conferences) {
    files.inputs.push_back(
        {conference.dirListPath, "DIR.LST of conference '" + conference.conferenceName + "'"});
    files.outputs.push_back(
        {conference.menuFilePath, "menu file " + namedForConference(conference)});
    addDirectories(drives, conference, files);
  }
  return files;
}

std::optional<OutputOverInput> findOutputOverInput(const platform::DosDrives& drives,
                                                   const RunFiles& files) {
  std::map<Identity, const RunFile*> inputs;
  std::map<Identity, std::vector<std::pair<std::string, const RunFile*>>> inputsByFolder;
  for (const RunFile& input : files.inputs) {
    std::string host;
    auto id = identityOf(drives, input.dosPath, &host);
    if (!id) continue;
    inputs.emplace(*id, &input);
    if (files.webFolder) {
      struct stat folder;
      if (drives.fileSystem().status(platform::parentOf(host), folder, true) == 0)
        inputsByFolder[{folder.st_dev, folder.st_ino}].emplace_back(platform::nameOf(host), &input);
    }
  }
  for (const RunFile& output : files.outputs) {
    std::string host;
    auto id = identityOf(drives, output.dosPath, &host);
    if (!id) continue;
    if (auto it = inputs.find(*id); it != inputs.end())
      return OutputOverInput{output, *it->second, host};
  }
  if (files.webFolder) {
    std::string host;
    auto id = identityOf(drives, files.webFolder->dosPath, &host);
    if (!id) return std::nullopt;
    if (auto it = inputs.find(*id); it != inputs.end())
      return OutputOverInput{*files.webFolder, *it->second, host};
    // A page of the library's names in the folder that is an input.
    if (auto it = inputsByFolder.find(*id); it != inputsByFolder.end())
      for (const auto& [name, input] : it->second)
        if (isLibraryPageName(name))
          return OutputOverInput{
              {files.webFolder->dosPath + "\\" + name, "a page of " + files.webFolder->role, true},
              *input,
              host + "/" + name};
  }
  return std::nullopt;
}

void failOnOutputOverInput(const platform::DosDrives& drives, const OutputOverInput& clash) {
  failOnFile(drives, clash.output.fromSettings ? kErrSettings : kErrOpening,
             "refusing to write " + clash.output.role, clash.output.dosPath,
             platform::SystemError{EEXIST, clash.hostPath,
                                   "it is " + clash.input.role + " (" + clash.input.dosPath +
                                       "), which the run reads"});
}

}  // namespace counter
