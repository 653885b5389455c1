/*
 * Implements pcbview's command line. parseOptions turns the arguments into Options; runPcbview
 * then reads each file from the board or host drives, draws it with DisplayFile on its own
 * CallerScreen, and prints the warnings to err. ANSI and plain output are written file by file as
 * each is drawn, while HTML output collects views and writes one page after the loop. A file that
 * cannot be read is reported and skipped, and its failure's exit code becomes the result.
 */
#include "tools/pcbview_command.h"

#include <memory>

#include "platform/diagnostic.h"
#include "tools/display_file.h"
#include "tools/host_files.h"
#include "tools/screen_render.h"

namespace tools {
namespace {

// Both the named files and their includes are refused above 4 MiB.
constexpr size_t kMaxDisplayFileSize = 4 * 1024 * 1024;

enum class Output { Ansi, Plain, Html };

const char kUsage[] =
    "Usage: pcbview [--html | --ansi | --plain] FILE...\n"
    "\n"
    "Shows PCBoard display files as callers see them: @X colour codes as colours,\n"
    "@CLS@ as a clear, code page 437 as Unicode, %PATH include lines followed.\n"
    "\n"
    "  --html    write one standalone HTML page of the files to standard output\n"
    "  --ansi    ANSI colours even when standard output is not a terminal\n"
    "  --plain   text without colours even in a terminal\n"
    "\n"
    "A terminal clears at each clear as a caller's does; --html and --plain keep\n"
    "the whole file and draw a rule where each clear was.\n"
    "\n"
    "FILE is a host path, or a DOS path such as C:\\PCB\\DIRMENU0 found through\n"
    "TALLIX_DRIVES; include lines are always DOS paths found that way.\n";

struct Options {
  Output output = Output::Ansi;
  // Kept apart from output, so a repeated option can be told from a conflicting one, and an
  // unchosen output can fall back to plain.
  bool outputGiven = false;
  bool help = false;
  std::vector<std::string> files;
};

// False (with `problem` set) for a command line that makes no sense.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& problem) {
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    // A lone "-" is taken as a file name, as is anything after "--".
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      Output chosen;
      if (arg == "--") {
        optionsEnded = true;
        continue;
      } else if (arg == "-h" || arg == "--help") {
        options.help = true;
        continue;
      } else if (arg == "--html") {
        chosen = Output::Html;
      } else if (arg == "--ansi") {
        chosen = Output::Ansi;
      } else if (arg == "--plain") {
        chosen = Output::Plain;
      } else {
        problem = "unknown option " + arg;
        return false;
      }
      // The same option given twice is allowed; only two different outputs conflict.
      if (options.outputGiven && options.output != chosen) {
        problem = "choose one of --html, --ansi and --plain";
        return false;
      }
      options.output = chosen;
      options.outputGiven = true;
      continue;
    }
    options.files.push_back(arg);
  }
  if (!options.help && options.files.empty()) {
    problem = "no file to show";
    return false;
  }
  return true;
}

}  // namespace

int runPcbview(const std::vector<std::string>& args, const PcbviewContext& context,
               std::ostream& out, std::ostream& err) {
  Options options;
  std::string problem;
  if (!parseOptions(args, options, problem)) {
    err << "pcbview: " << problem << "\n\n" << kUsage;
    return 2;
  }
  if (options.help) {
    out << kUsage;
    return 0;
  }
  // An explicit --ansi stays ANSI even when output is not a terminal.
  if (!options.outputGiven && !context.terminal) options.output = Output::Plain;

  IncludeLoader loader = [&](std::string_view dosPath) {
    return readWholeFile(context.board, dosPath, kMaxDisplayFileSize);
  };
  int status = 0;
  // Screens are held by unique_ptr so their addresses stay fixed as the vector grows. HtmlView
  // keeps raw pointers to them until the page is rendered after the loop.
  std::vector<std::unique_ptr<CallerScreen>> screens;
  std::vector<HtmlView> views;
  for (const std::string& name : options.files) {
    const platform::DosDrives& drives = isDosPath(name) ? context.board : context.host;
    std::string bytes;
    try {
      bytes = readWholeFile(drives, name, kMaxDisplayFileSize);
    } catch (const platform::Failure& failure) {
      // The other files are still shown. A DOS path read with no drive
      // mapped gets the same hint as tallix and prepix give.
      platform::Diagnostic what = failure.diagnostic();
      if (&drives == &context.board && what.hint.empty())
        what.hint = platform::driveMapHint(context.board);
      err << platform::diagnosticText("pcbview", what);
      // A later failure overwrites an earlier one's code; a file that is shown leaves status as it
      // is.
      status = failure.exitCode();
      continue;
    }
    screens.push_back(std::make_unique<CallerScreen>());
    DisplayFile file(*screens.back(), loader);
    file.show(bytes, name);
    for (const std::string& warning : file.warnings()) err << "pcbview: " << warning << "\n";
    switch (options.output) {
      case Output::Ansi:
        out << renderAnsi(*screens.back());
        break;
      case Output::Plain:
        out << renderPlain(*screens.back());
        break;
      case Output::Html:
        views.push_back({name, screens.back().get()});
        break;
    }
  }
  if (options.output == Output::Html && !views.empty()) {
    // A single file titles the page with its name and several share a common title. When no file
    // could be read, no page is written at all.
    std::string title = views.size() == 1 ? views.front().name : "PCBoard display files";
    out << renderHtmlPage(title, views);
  }
  out.flush();
  return status;
}

}  // namespace tools
