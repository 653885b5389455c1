/*
 * Finds the first file Prepix would write that is the same host file as one it reads, and throws.
 * visitInputs and visitOutputs walk the files through callbacks that return false to stop, reading
 * each DIR.LST again through visitDirFiles. findClash collects the identity keys of the inputs,
 * sorts them and binary-searches each output's key. Only on a hit does it walk the inputs again
 * through inputOf to learn which input it is, for the message.
 */
#include "preparer/prepix_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/diagnostic.h"
#include "preparer/prepare_dir.h"
#include "preparer/prepix_failures.h"

namespace preparer {
namespace {

using platform::FileIdentity;
using platform::PathForm;

// role is the wording used in the refusal; form says whether path is taken through the board's
// drives or as a host path.
struct PrepixFile {
  std::string path;
  std::string role;
  PathForm form = PathForm::Dos;
  bool dirFile = false;  // a DIR file: under --install it is an output too
};

// A DIR.LST that cannot be read gives no DIR paths here.
struct Unreadable {};
class QuietFailures : public common::InputFailureHandler {
 public:
  // Throwing here stops loadDirectoryList at its first failure of any kind, even one Prepix lets
  // pass, so that list then gives nothing.
  void fail(common::InputFailure, const platform::Diagnostic&) override { throw Unreadable{}; }
};

// For example, record 3 of C:\PCB\DIR.LST gives "named in C:\PCB\DIR.LST record 3"; records count
// from 1.
std::string namedIn(const std::string& dirListPath, int number) {
  return "named in " + dirListPath + " record " + std::to_string(number);
}

// Every DIR path of every conference with where it is named; the lists are
// read again on each pass, so a board of 100,000 directories is never held.
using DirVisit = std::function<bool(const std::string& dirPath, const std::string& where)>;
bool visitDirFiles(const platform::DosDrives& drives, const common::ConferenceEntry& conference,
                   const DirVisit& visit) {
  QuietFailures quiet;
  common::DirectoryList dirs;
  try {
    dirs = common::loadDirectoryList(drives, conference.dirListPath, quiet);
  } catch (const Unreadable&) {
    // An unreadable list stops nothing: the walk goes on with the next conference.
    return true;
  }
  int number = 0;
  for (const auto& record : dirs)
    if (!visit(common::directoryFields(record).dirPath, namedIn(conference.dirListPath, ++number)))
      return false;
  return true;
}

using Visit = std::function<bool(const PrepixFile&)>;  // false: stop

bool visitInputs(const platform::DosDrives& drives, const PrepixPlan& plan, const Visit& visit) {
  // TALLIX.INI is looked for beside the configuration, so it shares the configuration's form; the
  // other two are DOS paths.
  for (const PrepixFile& f :
       {PrepixFile{plan.configurationPath, "the configuration file", plan.configurationForm},
        PrepixFile{plan.settingsPath, "TALLIX.INI", plan.configurationForm},
        PrepixFile{plan.pcboardDatPath, "PCBOARD.DAT"},
        PrepixFile{plan.cnamesPath, "the conference file"}})
    if (!visit(f)) return false;
  // plan.conferences must be set; it is used without a check.
  for (const auto& conference : *plan.conferences) {
    if (!visit(
            {conference.dirListPath, "DIR.LST of conference '" + conference.conferenceName + "'"}))
      return false;
    bool more =
        visitDirFiles(drives, conference, [&](const std::string& dir, const std::string& where) {
          return visit({dir, "DIR file " + where, PathForm::Dos, true});
        });
    if (!more) return false;
  }
  return true;
}

bool visitOutputs(const platform::DosDrives& drives, const PrepixPlan& plan, const Visit& visit) {
  if (!visit({plan.tempPath, "the temp file"})) return false;
  for (const auto& conference : *plan.conferences) {
    bool more =
        visitDirFiles(drives, conference, [&](const std::string& dir, const std::string& where) {
          if (!visit({companionPathFor(dir), "the companion of " + dir + " " + where}))
            return false;
          // Without --install only companions are outputs, and the short circuit skips the DIR
          // file.
          return !plan.install ||
                 visit({dir, "DIR file " + dir + " " + where + ", which --install replaces",
                        PathForm::Dos, true});
        });
    if (!more) return false;
  }
  return true;
}

struct Clash {
  PrepixFile output;
  PrepixFile input;
};

// The input that stands for `id`, other than a DIR file for a DIR file
// --install replaces (it stands for itself).
std::optional<PrepixFile> inputOf(const platform::DosDrives& drives, const PrepixPlan& plan,
                                  FileIdentity id, bool outputIsDirFile) {
  std::optional<PrepixFile> found;
  visitInputs(drives, plan, [&](const PrepixFile& input) {
    // Skipping every DIR-file input also means that a DIR file listed twice is not a clash with
    // itself.
    if (outputIsDirFile && input.dirFile) return true;
    // An input that cannot be identified compares unequal to id and is passed over.
    if (platform::identityOf(drives, input.path, input.form) != id) return true;
    found = input;
    return false;
  });
  return found;
}

std::optional<Clash> findClash(const platform::DosDrives& drives, const PrepixPlan& plan) {
  std::vector<uint64_t> inputs;
  visitInputs(drives, plan, [&](const PrepixFile& input) {
    // A missing or unidentifiable input adds no key, since nothing can be written over it.
    if (auto id = platform::identityOf(drives, input.path, input.form))
      inputs.push_back(platform::identityKey(*id));
    return true;
  });
  std::sort(inputs.begin(), inputs.end());
  std::optional<Clash> clash;
  visitOutputs(drives, plan, [&](const PrepixFile& output) {
    auto id = platform::identityOf(drives, output.path, output.form);
    // An output that does not exist yet has no identity and cannot stand for an input.
    if (!id || !std::binary_search(inputs.begin(), inputs.end(), platform::identityKey(*id)))
      return true;
    auto input = inputOf(drives, plan, *id, output.dirFile);
    // A hit with no input found means the only match was a DIR-file input for a DIR-file output,
    // so the walk goes on.
    if (!input) return true;
    clash = Clash{output, std::move(*input)};
    return false;
  });
  return clash;
}

}  // namespace

void refuseOutputOverInput(const platform::DosDrives& drives, const PrepixPlan& plan) {
  auto clash = findClash(drives, plan);
  if (!clash) return;
  const PrepixFile& output = clash->output;
  // EEXIST is paired with a reason written here that names the input's role and path.
  platform::Diagnostic what = platform::fileDiagnostic(
      drives, "refusing to write " + output.role + ":", output.path,
      platform::SystemError{
          EEXIST,
          {},
          "it is " + clash->input.role + " (" + clash->input.path + "), which prepix reads"});
  throw PrepixExit(kExitCannotOpen, "\n\nRefusing to write " + output.path + "\n", {},
                   std::move(what));
}

}  // namespace preparer
