/*
 * Parses the command line into a CommandLine and builds the help, warning and error texts, all
 * from the one constant table kOptions. parseCommandLine matches each argument against the table
 * entries that carry a flag and sets that flag through its member pointer. usageText builds the
 * usage lines and wrapped help paragraphs in table order, and ignoredArgumentText joins every
 * entry's name and short note. Nothing is shared between the functions but the table.
 */
#include "counter/usage.h"

#include <cstdio>
#include <string_view>

#include "common/text.h"

namespace counter {
namespace {

// Every option, in the order the help and the warning give them: the one
// place a new option is added.
struct Option {
  std::string_view name;
  // A null flag means parseCommandLine never matches this entry by name, so "/NL" anywhere but
  // first lands in ignored.
  bool CommandLine::*flag;     // what it sets; none for /NL, which the run reads itself
  std::string_view synopsis;   // its own usage line, if it has one
  std::string_view shortNote;  // said beside its name in the warning
  std::string_view help;       // its paragraph in the help
};

constexpr Option kOptions[] = {
    {"/NL", nullptr, "[/NL]", " (as the first argument: menus, .HDR files and audit report only)",
     "counting only, in any letter case, as the first argument: writes the menus, "
     "the .HDR files and the audit report TALLIX.INI asks for, and no combined "
     "list, archive, new-files list or web library"},
    {"--check", &CommandLine::check, "--check", "",
     "read everything a run reads, write nothing, and report every problem a run "
     "would meet (exit code: the first one's number)"},
    {"--audit", &CommandLine::audit, "--audit", "",
     "compare every directory's file entries with the files in its download "
     "folder, write nothing, print the differences (exit code 0: none, 1: some, "
     "else the error a run would end with)"},
    {"--watch", &CommandLine::watch, "--watch", "",
     "a run, then stay and follow the board: an upload's directory is counted "
     "again and its .HDR file, menu and web pages put in place within seconds; "
     "the lists follow every [watch] list-every minutes of TALLIX.INI; SIGHUP "
     "asks for a full run, SIGTERM or SIGINT ends it with exit code 0"},
    {"--help", &CommandLine::help, "", "", "this text (also /? or -h as the first argument)"},
    {"--version", &CommandLine::version, "", "", "the version"},
};

// Each help paragraph's text starts at column 13: "  --version" is 11 characters, so 2 blanks are
// added.
constexpr size_t kHelpIndent = 13;
constexpr size_t kHelpWidth = 78;

bool isNoListSwitch(const std::string& arg) { return common::upperCased(arg) == "/NL"; }

// "  NAME       text", the text's words wrapped under one another.
std::string helpParagraph(const Option& option) {
  std::string out = "  " + std::string(option.name);
  out.append(kHelpIndent - out.size(), ' ');
  size_t column = kHelpIndent;
  bool first = true;
  std::string_view rest = option.help;
  while (!rest.empty()) {
    size_t blank = rest.find(' ');
    std::string_view word = rest.substr(0, blank);
    // On the last word find gives npos, so substr takes the whole remainder and rest becomes
    // empty, ending the loop.
    rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
    // Wraps before a word that would pass column 78: at column 75 a 7-character word gives 75 + 1
    // + 7 = 83, so a new line indented by 13 starts. The first word of a line is always placed,
    // even when it is too long.
    if (!first && column + 1 + word.size() > kHelpWidth) {
      out += '\n';
      out.append(kHelpIndent, ' ');
      column = kHelpIndent;
      first = true;
    }
    if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  return out + "\n";
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "/?" and "-h" count only as the first argument; in any later position they go to ignored.
    if (i == 0 && (arg == "/?" || arg == "-h")) {
      line.help = true;
      continue;
    }
    // "/NL" is matched in any letter case, but only in first place; the run reads it from the
    // arguments itself.
    if (i == 0 && isNoListSwitch(arg)) continue;
    const Option* known = nullptr;
    // Option names are matched case-sensitively; only entries with a flag can match.
    for (const Option& option : kOptions)
      if (option.flag && arg == option.name) known = &option;
    if (known)
      line.*(known->flag) = true;
    else if (arg.starts_with("--"))
      line.unknown.push_back(arg);
    else
      line.ignored.push_back(arg);
  }
  return line;
}

// Parses the whole line, so "--help" counts in any position.
bool wantsUsage(const std::vector<std::string>& args) { return parseCommandLine(args).help; }

std::string ignoredArgumentText(const std::string& program, const std::string& arg) {
  std::string names;
  const size_t count = std::size(kOptions);
  for (size_t i = 0; i < count; ++i) {
    // Joins with ", " and puts " and " before the last name: the six entries give "/NL (...),
    // --check, --audit, --watch, --help and --version".
    if (i > 0) names += i + 1 == count ? " and " : ", ";
    names += std::string(kOptions[i].name) + std::string(kOptions[i].shortNote);
  }
  return program + ": ignoring argument '" + arg + "'; the options are " + names + " (see " +
         program + " --help)\n";
}

std::string usageText(const std::string& program) {
  std::string text =
      "Tallix v1.03 - counts the files of every PCBoard file directory and writes\n"
      "the directory menus, the .HDR header files and a combined file list.\n"
      "\n";
  std::string lead = "Usage: ";
  for (const Option& option : kOptions) {
    // Entries with no synopsis (--help, --version) get no usage line. Later lines are indented by
    // seven blanks to sit under the first one's "Usage: ".
    if (option.synopsis.empty()) continue;
    text += lead + program + " " + std::string(option.synopsis) + "\n";
    lead = "       ";
  }
  text += "\n";
  for (const Option& option : kOptions) text += helpParagraph(option);
  text +=
      "\n"
      "An unknown option that starts with \"--\" ends with this text and exit code 64,\n"
      "before anything is read or written; any other argument is named and ignored.\n"
      "\n"
      "TALLIX.CFG, and the optional TALLIX.INI (exclusions, a new-files list, a web\n"
      "file library, an audit report), are read from the current directory. DOS paths\n"
      "in the board's files are found through TALLIX_DRIVES, a list of LETTER=HOSTDIR\n"
      "items separated by ';' (for example C=/srv/bbs/c;D=/srv/bbs/cdrom). Unset, the\n"
      "current directory is drive C:.\n";
  return text;
}

void printUsage(const std::string& program) { std::fputs(usageText(program).c_str(), stdout); }

std::string unknownOptionText(const std::string& program, const std::string& arg) {
  return program + ": unknown option '" + arg + "'\n\n" + usageText(program);
}

}  // namespace counter
