#include "counter/output_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/strip_list.h"
#include "counter/error_table.h"
#include "counter/library_outputs.h"
#include "counter/run_driver.h"
#include "counter/web_library.h"
#include "platform/file_identity.h"
#include "platform/host_paths.h"

namespace counter {
namespace {

// A DIR.LST that cannot be read gives no DIR paths here.
struct Unreadable {};
class QuietFailures : public common::InputFailureHandler {
 public:
  void fail(common::InputFailure, const platform::Diagnostic&) override { throw Unreadable{}; }
};

using platform::FileIdentity;
using platform::PathForm;
using Visit = std::function<bool(const RunFile&)>;  // false: stop

// Every input, then (with `outputs`) every output of the run, one at a time.
bool visitFiles(const platform::DosDrives& drives, const RunPlan& plan, bool outputs,
                const Visit& visit) {
  std::string pcboardDir(plan.config.pcboardDir());
  if (!outputs) {
    for (const RunFile& f : {RunFile{"TALLIX.CFG", "TALLIX.CFG"},
                             RunFile{std::string(common::kSettingsFileName), "TALLIX.INI"},
                             RunFile{common::pcboardDatPath(pcboardDir), "PCBOARD.DAT"},
                             RunFile{plan.cnamesPath, "the conference file"},
                             RunFile{common::stripListPath(pcboardDir), "STRIPIT.CFG"}})
      if (!visit(f)) return false;
  } else {
    if (plan.listOn) {
      if (!visit({std::string(plan.config.listFilePath()), "the list file of TALLIX.CFG"}) ||
          !visit({std::string(plan.config.archivePath()), "the archive of TALLIX.CFG"}))
        return false;
    }
    if (plan.settings.audit.on() &&
        !visit({plan.settings.audit.reportPath, "the audit report of TALLIX.INI", true}))
      return false;
    const common::NewFilesSettings& newFiles = plan.settings.newFiles;
    if (LibraryOutputs::wanted(plan.settings, plan.listOn) && newFiles.on()) {
      if (!visit({newFiles.listPath, "the new-files list of TALLIX.INI", true}) ||
          !visit({newFiles.archivePath, "the new-files archive of TALLIX.INI", true}))
        return false;
    }
  }
  for (const auto& conference : plan.conferences) {
    bool more =
        outputs ? visit({conference.menuFilePath, "menu file " + namedForConference(conference)})
                : visit({conference.dirListPath,
                         "DIR.LST of conference '" + conference.conferenceName + "'"});
    if (!more) return false;
    QuietFailures quiet;
    common::DirectoryList dirs;
    try {
      dirs = common::loadDirectoryList(drives, conference.dirListPath, quiet);
    } catch (const Unreadable&) {
      continue;
    }
    int number = 1;
    for (const auto& record : dirs) {
      common::DirectoryFields fields = common::directoryFields(record);
      std::string where = namedInRecord(conference.dirListPath, number++);
      more = outputs ? visit({fields.dirPath + ".HDR", "header file of the DIR file " + where})
                     : visit({fields.dirPath, "DIR file " + where});
      if (!more) return false;
    }
  }
  return true;
}

// The input that stands for `id`, if one does.
std::optional<RunFile> inputOf(const platform::DosDrives& drives, const RunPlan& plan,
                               FileIdentity id) {
  std::optional<RunFile> found;
  visitFiles(drives, plan, false, [&](const RunFile& input) {
    if (platform::identityOf(drives, input.dosPath, PathForm::Dos) != id) return true;
    found = input;
    return false;
  });
  return found;
}

// A page of the library's names, in the web folder, that is an input.
std::optional<OutputOverInput> pageOverInput(const platform::DosDrives& drives,
                                             const RunPlan& plan) {
  RunFile folder{plan.settings.web.folder, "the web folder of TALLIX.INI", true};
  std::string folderHost;
  auto folderId = platform::identityOf(drives, folder.dosPath, PathForm::Dos, &folderHost);
  if (!folderId) return std::nullopt;
  std::optional<OutputOverInput> clash;
  std::string lastParent;
  std::optional<FileIdentity> lastParentId;
  visitFiles(drives, plan, false, [&](const RunFile& input) {
    std::string host;
    auto id = platform::identityOf(drives, input.dosPath, PathForm::Dos, &host);
    if (!id) return true;
    if (*id == *folderId) {
      clash = OutputOverInput{folder, input, host};
      return false;
    }
    std::string parent = platform::parentOf(host);
    if (parent != lastParent) {  // a conference's files lie together
      lastParent = parent;
      lastParentId = platform::identityOf(drives, parent, PathForm::Host);
    }
    std::string name = platform::nameOf(host);
    if (lastParentId != folderId || !isLibraryPageName(name)) return true;
    clash = OutputOverInput{
        {folder.dosPath + "\\" + name, "a page of " + folder.role, true}, input, host};
    return false;
  });
  return clash;
}

}  // namespace

std::optional<OutputOverInput> findOutputOverInput(const platform::DosDrives& drives,
                                                   const RunPlan& plan) {
  std::vector<uint64_t> inputs;
  visitFiles(drives, plan, false, [&](const RunFile& input) {
    if (auto id = platform::identityOf(drives, input.dosPath, PathForm::Dos))
      inputs.push_back(platform::identityKey(*id));
    return true;
  });
  std::sort(inputs.begin(), inputs.end());
  std::optional<OutputOverInput> clash;
  visitFiles(drives, plan, true, [&](const RunFile& output) {
    std::string host;
    auto id = platform::identityOf(drives, output.dosPath, PathForm::Dos, &host);
    if (!id || !std::binary_search(inputs.begin(), inputs.end(), platform::identityKey(*id)))
      return true;
    auto input = inputOf(drives, plan, *id);
    if (!input) return true;
    clash = OutputOverInput{output, std::move(*input), host};
    return false;
  });
  if (clash) return clash;
  if (LibraryOutputs::wanted(plan.settings, plan.listOn) && plan.settings.web.on())
    return pageOverInput(drives, plan);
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
