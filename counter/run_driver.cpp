#include "counter/run_driver.h"

#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>

#include "common/config_record.h"
#include "common/cp437.h"
#include "common/pcboard_inputs.h"
#include "common/settings_file.h"
#include "common/strip_list.h"
#include "common/text.h"
#include "counter/archiver.h"
#include "counter/directory_scan.h"
#include "counter/error_table.h"
#include "counter/file_area_audit.h"
#include "counter/header_blocks.h"
#include "counter/library_outputs.h"
#include "counter/menu_file.h"
#include "counter/output_guard.h"
#include "counter/status_text.h"
#include "platform/board_lock.h"
#include "platform/critical_error.h"
#include "platform/deferred_close.h"
#include "platform/diagnostic.h"
#include "platform/dos_file.h"
#include "platform/output_batch.h"
#include "platform/system_error.h"

namespace counter {
namespace {

using platform::DosFile;
using platform::OpenMode;

// Everything the conference loop shares, built once at start-up.
struct RunState {
  RunState(const platform::DosDrives& d, RunDisplay& disp)
      : drives(d), display(disp), outputs(d.fileSystem()) {}
  const platform::DosDrives& drives;
  RunDisplay& display;
  // Every output of the run waits here until its batch goes in; declared
  // before the list, so that an unfinished list is let go of first.
  platform::OutputBatch outputs;
  bool listOn = true;
  common::ConfigRecord config;
  common::StripList strip;
  common::ConferenceTable conferences;
  FrameStrings frames;
  std::optional<DosFile> list;            // the combined list, while the list switch is on
  ScanBuffer scanBuffer;                  // every DIR file is read through it
  common::Settings settings;              // TALLIX.INI; defaults without it
  std::optional<LibraryOutputs> library;  // new-files list and web library, when wanted
  RunContext* context = nullptr;          // for the lines on standard error
  int skippedDirectories = 0;             // unreadable DIR files passed over
  std::optional<FileAreaAudit> audit;     // TALLIX.INI [audit]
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

// Raises error `number` for the failure `error` of a call on `dosPath`.
[[noreturn]] void fail(const RunState& state, int number, std::string operation,
                       std::string_view dosPath, const platform::SystemError& error,
                       std::string where = {}) {
  failOnFile(state.drives, number, std::move(operation), dosPath, error, std::move(where));
}

DosFile openOutput(RunState& state, std::string_view path, OpenMode mode, std::string_view kind,
                   std::string where) {
  auto file = DosFile::openReplacing(state.drives, path, mode, &state.outputs);
  if (!file)
    fail(state, kErrOpening, "cannot write " + std::string(kind), path, file.error(),
         std::move(where));
  return std::move(*file);
}

// An output that could not be put in place ends the run as a failed close
// does, naming its own file.
void failOnOutputFailure(const RunState& state) {
  if (const auto& failure = state.outputs.failure())
    fail(state, kErrClosing, "cannot put the new file in place", failure->dosPath, failure->error);
}

void closeOrFail(const RunState& state, DosFile& file, std::string_view kind) {
  if (!file.close())
    fail(state, kErrClosing, "cannot close " + std::string(kind), file.dosPath(), file.error());
  failOnOutputFailure(state);  // a full batch may have gone in just now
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
    long pid = platform::BoardLock::holderOf(state.drives.fileSystem(), lock.error().hostPath);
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
  DosFile file = openOutput(state, headerPath, OpenMode::WriteText, "header file", {});
  if (!file.write(hdr) || !file.flush())
    fail(state, kErrWriting, "cannot write header file", headerPath, file.error());
  closeOrFail(state, file, "header file");
  if (!listBytesSincePlaceholder) return;

  std::string block = buildListBlock(texts, state.frames);
  // Back over the directory's lines to its placeholder, the block, and on at
  // the end. The lines are written out first, so that a full disk shows as
  // the write error it is rather than as a failed seek.
  switch (state.list->overwriteBack(*listBytesSincePlaceholder, block)) {
    case DosFile::Overwrite::Done:
      return;
    case DosFile::Overwrite::SeekFailed:
      fail(state, kErrSeek, "cannot seek in combined list file", state.list->dosPath(),
           state.list->error());
    case DosFile::Overwrite::WriteFailed:
      fail(state, kErrWriting, "cannot write combined list file", state.list->dosPath(),
           state.list->error());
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
                                 const common::ConferenceEntry& conference, bool inLists) {
  common::DirectoryFields fields = common::directoryFields(record);
  state.display.showConference(conference.conferenceName);
  auto dirFile = DosFile::open(state.drives, fields.dirPath, OpenMode::ReadBinary);
  if (!dirFile && state.settings.run.skipUnreadableDirFiles) {
    // Asked for in TALLIX.INI: the directory shows no files tonight, its
    // header file keeps what it said, and the rest of the board is counted.
    platform::Diagnostic what = platform::fileDiagnostic(state.drives, "skipping DIR file",
                                                         fields.dirPath, dirFile.error());
    what.where = namedInRecord(conference.dirListPath, number);
    state.context->report(platform::diagnosticText(state.context->program, what));
    ++state.skippedDirectories;
    state.display.showDirectory(number, fields.dirDescription);
    if (state.library && inLists) {
      state.library->beginDirectory(number, fields.dirDescription);
      state.library->endDirectory(number, fields.dirDescription, 0, 0);
    }
    writeDirectoryRow(menu, state.config, number, fields.dirDescription, 0, formatWithCommas(0));
    return {0, 0};
  }
  if (!dirFile)
    fail(state, kErrOpeningDirFile, "cannot open DIR file", fields.dirPath, dirFile.error(),
         namedInRecord(conference.dirListPath, number));

  std::optional<CombinedListSink> sink;
  if (state.list && inLists) {
    static const char kPlaceholder[kListBlockSize] = {};
    if (!state.list->write(kPlaceholder, sizeof kPlaceholder) || !state.list->flush())
      fail(state, kErrWriting, "cannot write combined list file", state.list->dosPath(),
           state.list->error());
    sink.emplace(*state.list, state.strip);
    sink->bytesSincePlaceholder = static_cast<int64_t>(kListBlockSize);
  }
  state.display.showDirectory(number, fields.dirDescription);
  LineObserver* observer = state.library && inLists ? &state.library->observer() : nullptr;
  if (observer) state.library->beginDirectory(number, fields.dirDescription);
  LineObserver* lines =
      state.audit ? &state.audit->observeDirectory(conference, record, observer) : observer;
  ScanTotals totals =
      scanLines(*dirFile, state.display, sink ? &*sink : nullptr, state.scanBuffer, lines);
  // A read that failed (and was not retried to success) ended the lines
  // early: the count would be short, so the run ends before the directory
  // is written.
  if (dirFile->readFailed())
    fail(state, kErrReading, "cannot read DIR file", fields.dirPath, dirFile->error(),
         namedInRecord(conference.dirListPath, number));
  if (observer)
    state.library->endDirectory(number, fields.dirDescription, totals.fileCount, totals.kbTotal);

  std::string kbText = formatWithCommas(totals.kbTotal);
  writeDirectoryRow(menu, state.config, number, fields.dirDescription, totals.fileCount, kbText);
  HeaderTexts texts{number, fields.dirDescription, totals.fileCount, kbText};
  writeHeaderBlocks(state, fields.dirPath + ".HDR", texts,
                    sink ? std::optional<int64_t>(sink->bytesSincePlaceholder) : std::nullopt);
  if (!dirFile->close())
    fail(state, kErrClosing, "cannot close DIR file", fields.dirPath, dirFile->error());
  return {totals.fileCount, totals.kbTotal};
}

void processConference(RunState& state, const common::ConferenceEntry& conference) {
  int64_t fileTotal = 0, kbTotal = 0;
  DosFile menu = openOutput(state, conference.menuFilePath, OpenMode::WriteText, "menu file",
                            namedForConference(conference));
  RunEndingFailures failures;
  failures.where = namedForConference(conference);
  common::DirectoryList dirs =
      common::loadDirectoryList(state.drives, conference.dirListPath, failures);
  writeMenuHeader(menu, state.config, state.frames, conference.conferenceName);
  const common::ListSettings& lists = state.settings.lists;
  bool included = lists.conferenceIncluded(conference.number, conference.isPublic);
  if (included && state.library) state.library->beginConference(conference);
  int number = 1;
  for (const auto& record : dirs) {
    bool inLists = included && lists.directoryIncluded(conference.number, number);
    DirectoryResult r = processDirectory(state, menu, record, number++, conference, inLists);
    fileTotal = saturatingAdd(fileTotal, r.fileCount);
    kbTotal = saturatingAdd(kbTotal, r.kbTotal);
  }
  if (included && state.library) state.library->endConference();
  writeConferenceTotals(menu, state.config, fileTotal, kbTotal);
  closeOrFail(state, menu, "menu file");
}

// The file-area audit's report, through the run's output path; one line on
// standard error when it found anything.
void writeAuditReport(RunState& state, RunContext& context, const std::string& statusText) {
  const std::string& path = state.settings.audit.reportPath;
  AuditReport report = state.audit->compare(std::string(state.config.menuTitle()), statusText);
  state.audit.reset();
  DosFile file = openOutput(state, path, OpenMode::WriteBinary, "audit report",
                            "the audit report of TALLIX.INI");
  if (!file.write(buildAuditReport(report)) || !file.flush())
    fail(state, kErrWriting, "cannot write audit report", path, file.error());
  closeOrFail(state, file, "audit report");
  AuditTotals totals = report.totals();
  if (totals.any())
    context.report("audit: " + auditCountsText(totals) + "; see " + common::cp437ToUtf8(path) +
                   "\n");
}

// The error exit: the unfinished outputs thrown away, the message shown,
// the terminal put back, then `detail` for the sysop's log.
int errorExit(RunState& state, RunContext& context, int number, const platform::Diagnostic& what) {
  state.list.reset();  // an unfinished list never replaces the last good one
  // What the run finished goes in, as it would have with each file written
  // in place, while the board is still ours; the key the error window
  // waits for comes after.
  state.outputs.finish();
  std::string detail;
  if (!what.operation.empty()) detail = platform::diagnosticText(context.program, what);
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

std::string namedInRecord(std::string_view dirListPath, int number) {
  return "named in " + std::string(dirListPath) + " record " + std::to_string(number);
}

std::string namedForConference(const common::ConferenceEntry& conference) {
  return "named in the conference file for conference '" + conference.conferenceName + "'";
}

std::vector<std::string> stripListWarnings(const common::StripList& strip,
                                           std::string_view pcboardDir) {
  if (strip.ignored.empty()) return {};
  std::string line = "warning: " + common::stripListPath(pcboardDir) + " holds more than " +
                     std::to_string(common::kMaxStripStrings) + " strings; only the first " +
                     std::to_string(common::kMaxStripStrings) + " are used, ignored:";
  for (const auto& text : strip.ignored) line += " '" + text + "'";
  return {line};
}

void RunContext::report(std::string_view text) { display.warn(text); }

int run(const std::vector<std::string>& args, RunContext& context) {
  RunDisplay& display = context.display;
  CriticalHandlerScope criticalHandler(display);
  // Taken before the first write and let go of after the last: outside the
  // run's state, so that every output is in place or thrown away first.
  std::optional<platform::BoardLock> boardLock;
  RunState state(context.drives, display);
  state.listOn = !listSwitchOff(args);
  state.context = &context;
  try {
    RunEndingFailures failures;
    state.config = common::readConfiguration(state.drives, failures);
    state.settings = readSettingsOrFail(state.drives);
    std::string pcboardDir(state.config.pcboardDir());
    // Before anything is written, and before the board's own files are
    // read: a run that waited reads what the other run left.
    boardLock = lockBoard(state, pcboardDir);
    std::string datPath = common::pcboardDatPath(pcboardDir);
    ArchiveJob archive{selectArchiver(state.config.archiverName()),
                       std::string(state.config.archivePath()),
                       std::string(state.config.listFilePath()), context.archiverTimeLimit,
                       context.archiverProgram};
    state.strip = common::readStripList(state.drives, pcboardDir);
    for (const auto& line : stripListWarnings(state.strip, pcboardDir))
      context.report(context.program + ": " + line + "\n");
    std::string cnames = common::findConferenceFile(state.drives, datPath, failures);
    state.conferences = common::loadConferenceTable(state.drives, cnames, failures);
    std::string statusText = buildStatusText(context.startTime);
    state.frames = buildFrameStrings(statusText, state.config);
    RunPlan plan{state.config, state.settings, state.conferences, cnames, state.listOn};
    if (auto clash = findOutputOverInput(state.drives, plan))
      failOnOutputOverInput(state.drives, *clash);

    display.startRun();
    if (state.listOn)
      state.list = openOutput(state, archive.listFilePath, OpenMode::WriteBinary,
                              "combined list file", "the list file of TALLIX.CFG");
    if (LibraryOutputs::wanted(state.settings, state.listOn))
      state.library.emplace(state.settings, state.strip, state.config, statusText,
                            context.startTime, state.drives, &state.outputs);
    if (state.settings.audit.on()) state.audit.emplace(state.drives, state.conferences);
    for (const auto& conference : state.conferences) processConference(state, conference);
    if (state.list) {
      // Handed over after every header and menu, so it goes in after them.
      closeOrFail(state, *state.list, "combined list file");
      state.list.reset();
    }
    if (state.library) state.library->finish();
    if (state.audit) writeAuditReport(state, context, statusText);
    state.outputs.finish();
    failOnOutputFailure(state);
    display.endScan();
    if (state.listOn)
      if (auto problem = runArchiver(archive, display, state.drives))
        context.report(platform::diagnosticText(context.program, *problem));
    const common::NewFilesSettings& newFiles = state.settings.newFiles;
    if (state.library && newFiles.on() && !newFiles.archivePath.empty())
      if (auto problem =
              runArchiver(ArchiveJob{archive.archiver, newFiles.archivePath, newFiles.listPath,
                                     context.archiverTimeLimit, context.archiverProgram},
                          display, state.drives))
        context.report(platform::diagnosticText(context.program, *problem));
    platform::finishDeferredCloses();
  } catch (const RunError& error) {
    return errorExit(state, context, error.number(), error.diagnostic());
  } catch (const std::bad_alloc& failure) {
    // Whatever was being built: the run cannot go on, and ends as any
    // other failing run does.
    return errorExit(
        state, context, kErrNoMemory,
        platform::Diagnostic{"a memory allocation failed", {}, {}, failure.what(), {}, {}});
  } catch (const BoardBusy& busy) {
    display.abandonRun(context.program + ": " + busy.what() + "\n");
    return platform::kBoardBusyExitCode;
  } catch (const platform::CriticalAbort&) {
    // Abort: nothing more goes in, not even what was finished.
    state.list.reset();
    state.outputs.rollback();
    display.abandonRun({});
    return platform::kCriticalAbortExitCode;
  }
  display.setSkippedDirectories(state.skippedDirectories);
  display.finishRun();
  return 0;
}

}  // namespace counter
