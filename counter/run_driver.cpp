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
#include "counter/audit/file_area_audit.h"
#include "counter/error_table.h"
#include "counter/library/library_outputs.h"
#include "counter/outputs/archiver.h"
#include "counter/outputs/header_blocks.h"
#include "counter/outputs/menu_file.h"
#include "counter/outputs/status_text.h"
#include "counter/plan/board_plan.h"
#include "counter/plan/output_guard.h"
#include "counter/scan/dir_file.h"
#include "counter/scan/directory_scan.h"
#include "counter/scan/scan_events.h"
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
  RunState(const platform::DosDrives& d, RunReport& disp)
      : drives(d),
        display(disp),
        outputs(d.fileSystem()),
        libraryOutputs(d.fileSystem(), platform::WhenFull::Hold) {}
  const platform::DosDrives& drives;
  RunReport& display;
  // Every output of the run waits here until its batch goes in; declared
  // before the list, so that an unfinished list is let go of first.
  platform::OutputBatch outputs;
  // The new-files list and the web library wait here, all of them, and go
  // in after the callers' menus, headers and list: whole, or not at all.
  platform::OutputBatch libraryOutputs;
  // The first failure of an optional output (the new-files list, the web
  // library, the audit report). It leaves that output out, not the rest:
  // the run ends with its number once everything else is in place.
  std::optional<RunError> optionalFailure;
  BoardPlan plan;  // the board as read once at the start
  FrameStrings frames;
  std::optional<DosFile> list;            // the combined list, while the list switch is on
  ScanBuffer scanBuffer;                  // every DIR file is read through it
  std::optional<LibraryOutputs> library;  // new-files list and web library, when wanted
  RunContext* context = nullptr;          // for the lines on standard error
  int skippedDirectories = 0;             // unreadable DIR files passed over
  std::optional<FileAreaAudit> audit;     // TALLIX.INI [audit]
};

// Keeps the sysop's critical-error question on the stack for the run. The
// question only answers; an Abort unwinds from the failing call to run()'s
// catch (platform::CriticalAbort), which rolls back.
class CriticalHandlerScope {
 public:
  explicit CriticalHandlerScope(RunQuestions& questions) {
    platform::pushCriticalErrorHandler([&questions](const platform::CriticalErrorInfo& info) {
      return questions.askCriticalError(info);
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
  auto file = DosFile::openReplacing(state.drives, path, mode);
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

// The finished output to the run's batch, which puts it in place with the
// others.
void commitOrFail(RunState& state, DosFile& file, std::string_view kind) {
  if (!file.commitTo(state.outputs))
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
  auto lock = platform::BoardLock::take(
      state.drives, pcboardDir, limit,
      [&](long pid) {
        state.display.waitingForBoard(pcboardDir, pid, static_cast<long>(limit.count()));
      },
      state.context->giveUpWaiting);
  if (lock) return std::move(*lock);
  if (lock.error().code == ECANCELED)
    throw BoardBusy("told to stop while waiting for the board lock of " + pcboardDir);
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

// The listeners of the scan, one for each output a directory's scan feeds.

// The menu row of every directory, excluded and skipped ones too.
class MenuRows : public DirectoryListener {
 public:
  MenuRows(const common::ConfigRecord& config, DosFile& menu) : config_(config), menu_(menu) {}
  void beginDirectory(const DirectoryStart&) override {}
  void endDirectory(const DirectoryStart& start, const DirectoryEnd& end) override {
    writeDirectoryRow(menu_, config_, start.directory.number,
                      std::string(start.directory.description), end.fileCount,
                      formatWithCommas(end.kbTotal));
    fileTotal = saturatingAdd(fileTotal, end.fileCount);
    kbTotal = saturatingAdd(kbTotal, end.kbTotal);
  }
  int64_t fileTotal = 0, kbTotal = 0;

 private:
  const common::ConfigRecord& config_;
  DosFile& menu_;
};

// The texts of a directory's header blocks; `kbText` holds the Kb count
// the views point at.
HeaderTexts headerTexts(const DirectoryStart& start, const DirectoryEnd& end,
                        const std::string& kbText) {
  return {start.directory.number, start.directory.description, end.fileCount, kbText};
}

// The directory's header file; a skipped one keeps what it said.
class HeaderFiles : public DirectoryListener {
 public:
  explicit HeaderFiles(RunState& state) : state_(state) {}
  void beginDirectory(const DirectoryStart&) override {}
  void endDirectory(const DirectoryStart& start, const DirectoryEnd& end) override {
    if (start.skipped) return;
    std::string path = std::string(start.directory.dirPath) + ".HDR";
    std::string kbText = formatWithCommas(end.kbTotal);
    std::string hdr =
        buildHdrBlock(headerTexts(start, end, kbText), state_.plan.config, state_.frames);
    DosFile file = openOutput(state_, path, OpenMode::WriteText, "header file", {});
    if (!file.write(hdr) || !file.flush())
      fail(state_, kErrWriting, "cannot write header file", path, file.error());
    commitOrFail(state_, file, "header file");
  }

 private:
  RunState& state_;
};

// The directory's part of the combined list: a placeholder, the cleaned
// lines (through the sink, which the scan feeds piece by piece), then the
// header block patched over the placeholder.
class CombinedList : public DirectoryListener {
 public:
  explicit CombinedList(RunState& state) : state_(state) {}
  void beginDirectory(const DirectoryStart& start) override {
    sink_.reset();
    if (!state_.list || !start.directory.inLists || start.skipped) return;
    static const char kPlaceholder[kListBlockSize] = {};
    DosFile& list = *state_.list;
    if (!list.write(kPlaceholder, sizeof kPlaceholder) || !list.flush())
      fail(state_, kErrWriting, "cannot write combined list file", list.dosPath(), list.error());
    sink_.emplace(list, state_.plan.strip);
    sink_->bytesSincePlaceholder = static_cast<int64_t>(kListBlockSize);
  }
  CombinedListSink* sink() { return sink_ ? &*sink_ : nullptr; }
  void endDirectory(const DirectoryStart& start, const DirectoryEnd& end) override {
    if (!sink_) return;
    std::string kbText = formatWithCommas(end.kbTotal);
    std::string block = buildListBlock(headerTexts(start, end, kbText), state_.frames);
    DosFile& list = *state_.list;
    // Back over the directory's lines to its placeholder, the block, and on
    // at the end. The lines are written out first, so that a full disk shows
    // as the write error it is rather than as a failed seek.
    switch (list.overwriteBack(sink_->bytesSincePlaceholder, block)) {
      case DosFile::Overwrite::Done:
        break;
      case DosFile::Overwrite::SeekFailed:
        fail(state_, kErrSeek, "cannot seek in combined list file", list.dosPath(), list.error());
      case DosFile::Overwrite::WriteFailed:
        fail(state_, kErrWriting, "cannot write combined list file", list.dosPath(), list.error());
    }
    sink_.reset();
  }

 private:
  RunState& state_;
  std::optional<CombinedListSink> sink_;
};

// A failure of an optional output: kept for the run's end, the first one.
void keepOptionalFailure(RunState& state, const RunError& failure) {
  if (!state.optionalFailure) state.optionalFailure = failure;
}

// Runs a step of the new-files list and web library, while they are still
// on. A failure there leaves both out (nothing of theirs goes in) and is
// kept for the run's end: the callers' menus do not wait on them.
template <typename Step>
void libraryStep(RunState& state, Step&& step) {
  if (!state.library) return;
  try {
    step(*state.library);
  } catch (const RunError& failure) {
    keepOptionalFailure(state, failure);
    state.library.reset();
    state.libraryOutputs.rollback();
  }
}

// The new-files list and the web library: the included directories only.
class LibraryListener : public DirectoryListener, private LineListener {
 public:
  explicit LibraryListener(RunState& state) : state_(state) {}
  void beginDirectory(const DirectoryStart& start) override {
    active_ = start.directory.inLists;
    if (active_)
      libraryStep(state_, [&](LibraryOutputs& library) {
        library.beginDirectory(start.directory.number, std::string(start.directory.description));
      });
  }
  LineListener* lines() override { return active_ && state_.library ? this : nullptr; }
  void endDirectory(const DirectoryStart& start, const DirectoryEnd& end) override {
    if (active_)
      libraryStep(state_, [&](LibraryOutputs& library) {
        library.endDirectory(start.directory.number, std::string(start.directory.description),
                             end.fileCount, end.kbTotal);
      });
  }

 private:
  void onLine(const ScannedLine& line) override {
    libraryStep(state_, [&](LibraryOutputs& library) { library.listener().onLine(line); });
  }

  RunState& state_;
  bool active_ = false;
};

// The file-area audit: every directory, excluded ones too.
class AuditListener : public DirectoryListener {
 public:
  explicit AuditListener(FileAreaAudit& audit) : audit_(audit) {}
  void beginDirectory(const DirectoryStart& start) override {
    lines_ = nullptr;
    if (start.skipped)
      audit_.skipDirectory(start.conference, start.directory, start.skipReason);
    else
      lines_ = &audit_.observeDirectory(start.conference, start.directory);
  }
  LineListener* lines() override { return lines_; }
  void endDirectory(const DirectoryStart&, const DirectoryEnd&) override {}

 private:
  FileAreaAudit& audit_;
  LineListener* lines_ = nullptr;
};

// One directory: its DIR file scanned once, its events to every listener.
void processDirectory(RunState& state, const std::vector<DirectoryListener*>& listeners,
                      CombinedList& list, const PlannedConference& conference,
                      const PlannedDirectory& directory) {
  state.display.showConference(conference.entry().conferenceName);
  platform::Diagnostic skipped;
  auto dirFile = openDirFile(state.drives, state.plan, conference, directory, skipped);
  DirectoryStart start{conference.entry(), directory, false, {}};
  if (!dirFile) {
    // Asked for in TALLIX.INI: the directory shows no files tonight, its
    // header file keeps what it said, and the rest of the board is counted.
    state.context->report(platform::diagnosticText(state.context->program, skipped));
    ++state.skippedDirectories;
    state.display.showDirectory(directory.number, directory.description);
    start.skipped = true;
    start.skipReason = skipped.reason;
    for (DirectoryListener* l : listeners) l->beginDirectory(start);
    for (DirectoryListener* l : listeners) l->endDirectory(start, {});
    return;
  }
  for (DirectoryListener* l : listeners) l->beginDirectory(start);
  state.display.showDirectory(directory.number, directory.description);
  LineListeners lines;
  for (DirectoryListener* l : listeners)
    if (LineListener* wanted = l->lines()) lines.add(*wanted);
  // A short read ends the run before the directory is written.
  ScanTotals totals = scanDirFile(state.drives, conference, directory, *dirFile, state.display,
                                  list.sink(), state.scanBuffer, lines.empty() ? nullptr : &lines);
  DirectoryEnd end{totals.fileCount, totals.kbTotal};
  for (DirectoryListener* l : listeners) l->endDirectory(start, end);
}

void processConference(RunState& state, const PlannedConference& conference) {
  const common::ConferenceEntry& entry = conference.entry();
  const common::ConfigRecord& config = state.plan.config;
  DosFile menu = openOutput(state, entry.menuFilePath, OpenMode::WriteText, "menu file",
                            namedForConference(entry));
  // Its DIR.LST could not be read: the run ends here, as it would have
  // when reading it now.
  RunEndingFailures failures;
  reportDirListFailures(conference, failures);
  writeMenuHeader(menu, config, state.frames, entry.conferenceName);
  bool included = conference.included();
  if (included)
    libraryStep(state, [&](LibraryOutputs& library) { library.beginConference(entry); });
  // In the order each writes at a directory's end: the library, the menu
  // row, the header file, the list's block.
  MenuRows menuRows(config, menu);
  HeaderFiles headers(state);
  CombinedList list(state);
  std::optional<LibraryListener> library;
  std::optional<AuditListener> audit;
  std::vector<DirectoryListener*> listeners;
  if (included && state.library) listeners.push_back(&library.emplace(state));
  if (state.audit) listeners.push_back(&audit.emplace(*state.audit));
  for (DirectoryListener* l :
       {static_cast<DirectoryListener*>(&menuRows), static_cast<DirectoryListener*>(&headers),
        static_cast<DirectoryListener*>(&list)})
    listeners.push_back(l);
  if (RunObserver* observer = state.context->observer)
    listeners.push_back(&observer->directories());
  for (size_t i = 0; i < conference.directoryCount(); ++i)
    processDirectory(state, listeners, list, conference, conference.directory(i));
  if (included) libraryStep(state, [](LibraryOutputs& library) { library.endConference(); });
  if (RunObserver* observer = state.context->observer; observer && included && state.library)
    observer->conferenceCounted(state.library->newEntries());
  writeConferenceTotals(menu, config, menuRows.fileTotal, menuRows.kbTotal);
  commitOrFail(state, menu, "menu file");
}

// The file-area audit's report, put in place on its own after the rest;
// one line on standard error when it found anything. A failure to write it
// is the run's to report at its end.
void writeAuditReport(RunState& state, RunContext& context, const std::string& statusText) {
  const std::string& path = state.plan.settings.audit.reportPath;
  AuditReport report = state.audit->compare(std::string(state.plan.config.menuTitle()), statusText);
  state.audit.reset();
  try {
    DosFile file = openOutput(state, path, OpenMode::WriteBinary, "audit report",
                              "the audit report of TALLIX.INI");
    if (!file.write(buildAuditReport(report)) || !file.flush())
      fail(state, kErrWriting, "cannot write audit report", path, file.error());
    if (!file.commit()) fail(state, kErrClosing, "cannot close audit report", path, file.error());
  } catch (const RunError& failure) {
    keepOptionalFailure(state, failure);
    return;
  }
  AuditTotals totals = report.totals();
  if (totals.any())
    context.report("audit: " + auditCountsText(totals) + "; see " + common::cp437ToUtf8(path) +
                   "\n");
}

// The new-files list and the web library, finished and put in place whole
// once the callers' own files are in. Whether they went in.
bool finishLibrary(RunState& state) {
  libraryStep(state, [](LibraryOutputs& library) { library.finish(); });
  if (!state.library) return false;
  state.library.reset();
  if (auto failure = state.libraryOutputs.finish()) {
    try {
      fail(state, kErrClosing, "cannot put the new file in place", failure->dosPath,
           failure->error);
    } catch (const RunError& error) {
      keepOptionalFailure(state, error);
    }
    return false;
  }
  return true;
}

void startLibrary(RunState& state, const std::string& statusText, const std::tm& runDate) {
  const BoardPlan& plan = state.plan;
  try {
    state.library.emplace(plan.settings, plan.strip, plan.config, statusText, runDate, state.drives,
                          &state.libraryOutputs);
  } catch (const RunError& failure) {
    keepOptionalFailure(state, failure);
    state.library.reset();
  }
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

}  // namespace

bool listSwitchOff(const std::vector<std::string>& args) {
  return !args.empty() && common::upperCased(args[0]) == "/NL";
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
  RunReport& display = context.display;
  CriticalHandlerScope criticalHandler(context.questions);
  // Taken before the first write and let go of after the last: outside the
  // run's state, so that every output is in place or thrown away first.
  std::optional<platform::BoardLock> boardLock;
  RunState state(context.drives, display);
  state.context = &context;
  try {
    RunEndingFailures failures;
    state.plan = planRun(state.drives, !listSwitchOff(args), failures);
    if (state.plan.settingsProblem) throw settingsError(*state.plan.settingsProblem);
    const BoardPlan& plan = state.plan;
    std::string pcboardDir = plan.pcboardDir();
    // Before anything is written, and before the board's own files are
    // read: a run that waited reads what the other run left.
    boardLock = lockBoard(state, pcboardDir);
    readBoard(state.drives, state.plan, failures);
    ArchiveJob archive{selectArchiver(plan.config.archiverName()),
                       std::string(plan.config.archivePath()),
                       std::string(plan.config.listFilePath()), context.archiverTimeLimit,
                       context.archiverProgram};
    for (const auto& line : stripListWarnings(plan.strip, pcboardDir))
      context.report(context.program + ": " + line + "\n");
    for (const auto& line : unmatchedExclusionWarnings(plan))
      context.report(context.program + ": warning: " + line + "\n");
    std::string statusText = buildStatusText(context.startTime);
    state.frames = buildFrameStrings(statusText, plan.config);
    if (auto clash = findClash(state.drives, plan)) failOnClash(state.drives, *clash);

    display.startRun();
    if (plan.listOn)
      state.list = openOutput(state, archive.listFilePath, OpenMode::WriteBinary,
                              "combined list file", "the list file of TALLIX.CFG");
    if (plan.libraryOn()) startLibrary(state, statusText, context.startTime);
    if (plan.auditOn()) state.audit.emplace(state.drives, plan);
    if (context.observer) context.observer->boardRead(plan);
    for (const auto& conference : plan.conferences) processConference(state, conference);
    if (state.list) {
      // Handed over after every header and menu, so it goes in after them.
      commitOrFail(state, *state.list, "combined list file");
      state.list.reset();
    }
    // The callers' own files go in first; what is optional follows.
    state.outputs.finish();
    failOnOutputFailure(state);
    bool libraryIn = finishLibrary(state);
    if (state.audit) writeAuditReport(state, context, statusText);
    display.endScan();
    if (plan.listOn)
      if (auto problem = runArchiver(archive, display, context.questions, state.drives))
        context.report(platform::diagnosticText(context.program, *problem));
    const common::NewFilesSettings& newFiles = plan.settings.newFiles;
    if (libraryIn && plan.newFilesOn() && !newFiles.archivePath.empty())
      if (auto problem =
              runArchiver(ArchiveJob{archive.archiver, newFiles.archivePath, newFiles.listPath,
                                     context.archiverTimeLimit, context.archiverProgram},
                          display, context.questions, state.drives))
        context.report(platform::diagnosticText(context.program, *problem));
    platform::finishDeferredCloses();
    if (state.optionalFailure) {
      const RunError& failure = *state.optionalFailure;
      return errorExit(state, context, failure.number(), failure.diagnostic());
    }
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
  } catch (const platform::CriticalAbort& abort) {
    // Abort, the one way it ends a run: unwound here from the failing call.
    // Nothing more goes in, not even what was finished; the terminal is
    // given back, then the line naming the call.
    state.list.reset();
    state.outputs.rollback();
    display.abandonRun(platform::diagnosticText(context.program, abort.diagnostic()));
    return platform::kCriticalAbortExitCode;
  }
  display.setSkippedDirectories(state.skippedDirectories);
  display.finishRun();
  if (context.observer) context.observer->runFinished(std::move(state.plan));
  return 0;
}

}  // namespace counter
