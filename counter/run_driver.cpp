#include "counter/run_driver.h"

#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>

#include "common/config_record.h"
#include "common/pcboard_inputs.h"
#include "common/settings_file.h"
#include "common/strip_list.h"
#include "common/text.h"
#include "counter/archiver.h"
#include "counter/directory_scan.h"
#include "counter/error_table.h"
#include "counter/header_blocks.h"
#include "counter/library_outputs.h"
#include "counter/menu_file.h"
#include "counter/status_text.h"
#include "platform/board_lock.h"
#include "platform/critical_error.h"
#include "platform/deferred_close.h"
#include "platform/dos_file.h"
#include "platform/system_error.h"

namespace counter {
namespace {

using platform::DosFile;
using platform::OpenMode;

// Everything the conference loop shares, built once at start-up.
struct RunState {
  RunState(const platform::DosDrives& d, RunDisplay& disp) : drives(d), display(disp) {}
  const platform::DosDrives& drives;
  RunDisplay& display;
  bool listOn = true;
  common::ConfigRecord config;
  common::StripList strip;
  common::ConferenceTable conferences;
  FrameStrings frames;
  std::optional<DosFile> list;            // the combined list, while the list switch is on
  ScanBuffer scanBuffer;                  // every DIR file is read through it
  common::Settings settings;              // TALLIX.INI; defaults without it
  std::optional<LibraryOutputs> library;  // new-files list and web library, when wanted
};

// Keeps the windowed critical-error handler on the stack for the run.
class CriticalHandlerScope {
 public:
  explicit CriticalHandlerScope(RunDisplay& display) {
    platform::pushCriticalErrorHandler([&display](const platform::CriticalErrorInfo& info) {
      return display.criticalErrorWindow(info);
    });
  }
  ~CriticalHandlerScope() { platform::popCriticalErrorHandler(); }
  CriticalHandlerScope(const CriticalHandlerScope&) = delete;
  CriticalHandlerScope& operator=(const CriticalHandlerScope&) = delete;
};

// "C:\PCB\DIRMENU0 (/srv/bbs/c/PCB/DIRMENU0): Permission denied".
std::string failureDetail(std::string_view dosPath, const platform::SystemError& error) {
  std::string text(dosPath);
  if (!error.hostPath.empty()) text += " (" + error.hostPath + ")";
  return text + ": " + (error.note.empty() ? platform::systemErrorText(error.code) : error.note);
}

// Every output of the run is opened so: see DosFile::openReplacing.
DosFile openOutput(const RunState& state, std::string_view path, OpenMode mode) {
  auto file = DosFile::openReplacing(state.drives, path, mode);
  if (!file) throw RunError(kErrOpening, failureDetail(path, file.error()));
  return std::move(*file);
}

void closeOrFail(DosFile& file) {
  if (!file.close()) throw RunError(kErrClosing, failureDetail(file.dosPath(), file.error()));
}

[[noreturn]] void writeFailed(const DosFile& file) {
  throw RunError(kErrWriting, failureDetail(file.dosPath(), file.error()));
}

// A second run on the board waits for the first, then gives up.
class BoardBusy : public std::runtime_error {
 public:
  explicit BoardBusy(const std::string& text) : std::runtime_error(text) {}
};

std::optional<platform::BoardLock> lockBoard(const RunState& state, const std::string& pcboardDir) {
  auto limit = platform::boardLockWaitLimit();
  auto lock = platform::BoardLock::take(state.drives, pcboardDir, limit, [&](long pid) {
    std::string holder = pid > 0 ? " (pid " + std::to_string(pid) + ")" : "";
    state.display.consoleOutput("tallix: waiting for another run on " + pcboardDir + holder +
                                    " to finish, up to " + std::to_string(limit.count()) + " s\n",
                                true);
  });
  if (lock) return std::move(*lock);
  if (lock.error().code == EWOULDBLOCK) {
    long pid = platform::BoardLock::holderOf(lock.error().hostPath);
    std::string holder = pid > 0 ? " (pid " + std::to_string(pid) + ")" : "";
    throw BoardBusy("another run on " + pcboardDir + holder + " still holds it after " +
                    std::to_string(limit.count()) + " s; giving up");
  }
  // No folder to lock: the run fails at its first input with the number
  // made for it.
  return std::nullopt;
}

// The directory's header file, and its block patched over the placeholder.
void writeHeaderBlocks(RunState& state, const std::string& headerPath, const HeaderTexts& texts,
                       std::optional<int64_t> listBytesSincePlaceholder) {
  std::string hdr = buildHdrBlock(texts, state.config, state.frames);
  DosFile file = openOutput(state, headerPath, OpenMode::WriteText);
  if (!file.write(hdr) || !file.flush()) writeFailed(file);
  closeOrFail(file);
  if (!listBytesSincePlaceholder) return;

  std::string block = buildListBlock(texts, state.frames);
  // Back over the directory's lines to its placeholder, the block, and on at
  // the end. The lines are written out first, so that a full disk shows as
  // the write error it is rather than as a failed seek.
  switch (state.list->overwriteBack(*listBytesSincePlaceholder, block)) {
    case DosFile::Overwrite::Done:
      return;
    case DosFile::Overwrite::SeekFailed:
      throw RunError(kErrSeek, failureDetail(state.list->dosPath(), state.list->error()));
    case DosFile::Overwrite::WriteFailed:
      writeFailed(*state.list);
  }
}

struct DirectoryResult {
  int64_t fileCount;
  int64_t kbTotal;
};

// `inLists`: the directory goes into the combined list (and the outputs of
// TALLIX.INI); an excluded one still gets its menu row and header file.
DirectoryResult processDirectory(RunState& state, DosFile& menu,
                                 const common::DirListRecord& record, int number,
                                 std::string_view conferenceName, bool inLists) {
  common::DirectoryFields fields = common::directoryFields(record);
  state.display.showConference(conferenceName);
  auto dirFile = DosFile::open(state.drives, fields.dirPath, OpenMode::ReadBinary);
  if (!dirFile) throw RunError(kErrOpeningDirFile);

  std::optional<CombinedListSink> sink;
  if (state.list && inLists) {
    static const char kPlaceholder[kListBlockSize] = {};
    if (!state.list->write(kPlaceholder, sizeof kPlaceholder) || !state.list->flush())
      writeFailed(*state.list);
    sink.emplace(*state.list, state.strip);
    sink->bytesSincePlaceholder = static_cast<int64_t>(kListBlockSize);
  }
  state.display.showDirectory(number, fields.dirDescription);
  LineObserver* observer = state.library && inLists ? &state.library->observer() : nullptr;
  if (observer) state.library->beginDirectory(number, fields.dirDescription);
  ScanTotals totals =
      scanLines(*dirFile, state.display, sink ? &*sink : nullptr, state.scanBuffer, observer);
  if (observer)
    state.library->endDirectory(number, fields.dirDescription, totals.fileCount, totals.kbTotal);

  std::string kbText = formatWithCommas(totals.kbTotal);
  writeDirectoryRow(menu, state.config, number, fields.dirDescription, totals.fileCount, kbText);
  HeaderTexts texts{number, fields.dirDescription, totals.fileCount, kbText};
  writeHeaderBlocks(state, fields.dirPath + ".HDR", texts,
                    sink ? std::optional<int64_t>(sink->bytesSincePlaceholder) : std::nullopt);
  closeOrFail(*dirFile);
  return {totals.fileCount, totals.kbTotal};
}

void processConference(RunState& state, const common::ConferenceEntry& conference) {
  int64_t fileTotal = 0, kbTotal = 0;
  DosFile menu = openOutput(state, conference.menuFilePath, OpenMode::WriteText);
  RunEndingFailures failures;
  common::DirectoryList dirs =
      common::loadDirectoryList(state.drives, conference.dirListPath, failures);
  writeMenuHeader(menu, state.config, state.frames, conference.conferenceName);
  const common::ListSettings& lists = state.settings.lists;
  bool included = lists.conferenceIncluded(conference.number, conference.isPublic);
  if (included && state.library) state.library->beginConference(conference);
  int number = 1;
  for (const auto& record : dirs) {
    bool inLists = included && lists.directoryIncluded(conference.number, number);
    DirectoryResult r =
        processDirectory(state, menu, record, number++, conference.conferenceName, inLists);
    fileTotal = saturatingAdd(fileTotal, r.fileCount);
    kbTotal = saturatingAdd(kbTotal, r.kbTotal);
  }
  if (included && state.library) state.library->endConference();
  writeConferenceTotals(menu, state.config, fileTotal, kbTotal);
  closeOrFail(menu);
}

// The error exit: the unfinished outputs thrown away, the message shown,
// the terminal put back, then `detail` for the sysop's log.
int errorExit(RunState& state, int number, std::string_view detail) {
  state.list.reset();  // an unfinished list never replaces the last good one
  state.display.failRun(errorMessage(number), detail);
  return number;
}

// TALLIX.INI, refused as a whole at the first line it cannot take.
common::Settings readSettingsOrFail(const platform::DosDrives& drives) {
  common::SettingsResult result = common::readSettings(drives);
  if (!result.problem) return result.settings;
  std::string where = std::string(common::kSettingsFileName);
  if (result.problem->line > 0) where += " line " + std::to_string(result.problem->line);
  throw RunError(kErrSettings, where + ": " + result.problem->message);
}

}  // namespace

bool listSwitchOff(const std::vector<std::string>& args) {
  return !args.empty() && common::upperCased(args[0]) == "/NL";
}

int run(const std::vector<std::string>& args, RunContext& context) {
  RunDisplay& display = context.display;
  CriticalHandlerScope criticalHandler(display);
  RunState state(context.drives, display);
  state.listOn = !listSwitchOff(args);
  try {
    RunEndingFailures failures;
    state.config = common::readConfiguration(state.drives, failures);
    state.settings = readSettingsOrFail(state.drives);
    std::string pcboardDir(state.config.pcboardDir());
    // Before anything is written, and before the board's own files are
    // read: a run that waited reads what the other run left.
    auto boardLock = lockBoard(state, pcboardDir);
    std::string datPath = common::pcboardDatPath(pcboardDir);
    ArchiveJob archive{selectArchiver(state.config.archiverName()),
                       std::string(state.config.archivePath()),
                       std::string(state.config.listFilePath()), context.archiverTimeLimit};
    state.strip = common::readStripList(state.drives, pcboardDir);
    std::string cnames = common::findConferenceFile(state.drives, datPath, failures);
    state.conferences = common::loadConferenceTable(state.drives, cnames, failures);
    std::string statusText = buildStatusText(context.startTime);
    state.frames = buildFrameStrings(statusText, state.config);

    display.startRun();
    if (state.listOn) state.list = openOutput(state, archive.listFilePath, OpenMode::WriteBinary);
    if (LibraryOutputs::wanted(state.settings, state.listOn))
      state.library.emplace(state.settings, state.strip, state.config, statusText,
                            context.startTime, state.drives);
    for (const auto& conference : state.conferences) processConference(state, conference);
    if (state.list) {
      closeOrFail(*state.list);
      state.list.reset();
    }
    if (state.library) state.library->finish();
    display.endScan();
    if (state.listOn) runArchiver(archive, display, state.drives);
    const common::NewFilesSettings& newFiles = state.settings.newFiles;
    if (state.library && newFiles.on() && !newFiles.archivePath.empty())
      runArchiver(ArchiveJob{archive.archiver, newFiles.archivePath, newFiles.listPath,
                             context.archiverTimeLimit},
                  display, state.drives);
    platform::finishDeferredCloses();
  } catch (const RunError& error) {
    return errorExit(state, error.number(), error.detail());
  } catch (const std::bad_alloc& failure) {
    // Whatever was being built: the run cannot go on, and ends as any
    // other failing run does.
    return errorExit(state, kErrNoMemory,
                     std::string("a memory allocation failed (") + failure.what() + ")");
  } catch (const BoardBusy& busy) {
    display.abandonRun(busy.what());
    return platform::kBoardBusyExitCode;
  } catch (const platform::CriticalAbort&) {
    // The handler did not end the process: the files being written are
    // already thrown away by the unwinding.
    state.list.reset();
    display.abandonRun({});
    return platform::kCriticalAbortExitCode;
  }
  display.finishRun();
  return 0;
}

}  // namespace counter
