/*
 * Turns a tallixcfg command line into one action on a TALLIX.CFG record. runTallixcfg looks up the
 * command word in a fixed table, takes out "--" and the force option, checks how many words
 * remain, and then calls the matching Tallixcfg member through a member pointer. Each member reads
 * or writes the record through load and save, which print any error themselves. Both get and set
 * resolve the field name before opening the file. Both set and import check the new value before
 * anything is written, so a refused change leaves the file as it was.
 */
#include "tools/tallixcfg_command.h"

#include <cstdio>
#include <functional>
#include <map>

#include "common/cp437.h"
#include "common/settings_file.h"
#include "tools/config_fields.h"
#include "tools/config_file.h"
#include "tools/config_text.h"
#include "tools/host_files.h"
#include "tools/pc_colours.h"

namespace tools {
namespace {

// These match the exit codes the header promises: 0 done, 1 refused or failed, 2 a wrong command
// line.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

const char kUsage[] =
    "Usage: tallixcfg COMMAND [ARGUMENTS]\n"
    "\n"
    "  init [--force] [FILE]      write a new record with the default settings,\n"
    "                             and a commented TALLIX.INI beside it if none is there\n"
    "  show [FILE]                every field with its offset and value\n"
    "  get FIELD [FILE]           one field's value\n"
    "  set FIELD VALUE [FILE]     change one field\n"
    "  export [FILE]              the record as text, one \"name = value\" line a field\n"
    "  import TEXTFILE [FILE]     write the record from such a text\n"
    "\n"
    "FILE is TALLIX.CFG in the current directory unless given; FILE and TEXTFILE\n"
    "are host paths. FIELD is pcboardDir, menuTitle, listFilePath, archivePath,\n"
    "archiverName, or a colour field by offset (C91 ... C146) or by role\n"
    "(frameColour, titleColour, ...; \"tallixcfg show\" lists them). Text is UTF-8;\n"
    "the record holds code page 437.\n";

// The position of the optional FILE within words depends on the command; fileArgument is given
// that index.
struct Invocation {
  std::vector<std::string> words;  // after the command, options removed
  bool force = false;
};

// It holds only references, so the context and both streams must outlive it; runTallixcfg keeps it
// on its own stack for one call.
class Tallixcfg {
 public:
  Tallixcfg(const TallixcfgContext& context, std::ostream& out, std::ostream& err)
      : context_(context), out_(out), err_(err) {}

  int init(const Invocation& call);
  int writeSettingsTemplate(const std::string& configPath);
  int show(const Invocation& call);
  int get(const Invocation& call);
  int set(const Invocation& call);
  int exportText(const Invocation& call);
  int importText(const Invocation& call);

 private:
  // An empty result means the error is already on err_; the caller only has to return kFailed.
  std::optional<ConfigFile> load(const std::string& path);
  bool save(const std::string& path, const ConfigFile& file);
  const FieldInfo* field(const std::string& name);
  void warn(const std::string& text) { err_ << "tallixcfg: warning: " << text << "\n"; }
  int fail(const std::string& text) {
    err_ << "tallixcfg: " << text << "\n";
    return kFailed;
  }
  void showField(const FieldInfo& info, const common::ConfigRecord& record);

  const TallixcfgContext& context_;
  std::ostream& out_;
  std::ostream& err_;
};

// index is where FILE would be. For "set FIELD VALUE FILE" it is 2, so with only two words the
// default TALLIX.CFG in the current directory is used.
std::string fileArgument(const Invocation& call, size_t index) {
  return call.words.size() > index ? call.words[index] : kDefaultConfigFile;
}

std::optional<ConfigFile> Tallixcfg::load(const std::string& path) {
  std::string error;
  auto file = loadConfigFile(context_.host, path, error);
  if (!file) fail(error);
  return file;
}

bool Tallixcfg::save(const std::string& path, const ConfigFile& file) {
  std::string error;
  if (saveConfigFile(context_.host, path, file, error)) return true;
  fail(error);
  return false;
}

// An unknown name fails with the list of every field, each role in parentheses after its name.
const FieldInfo* Tallixcfg::field(const std::string& name) {
  const FieldInfo* info = findField(name);
  if (info) return info;
  std::string names;
  for (const FieldInfo& f : configFields()) {
    // The separator goes before every name except the first.
    names += names.empty() ? "" : ", ";
    names += f.field.name;
    if (f.role) names += " (" + std::string(f.role) + ")";
  }
  fail("no field is called \"" + name + "\"; the fields are " + names);
  return nullptr;
}

int Tallixcfg::init(const Invocation& call) {
  std::string path = fileArgument(call, 0);
  if (!call.force && configFileExists(context_.host, path))
    return fail(path + " already exists; \"tallixcfg init --force\" replaces it");
  // The default record is saved first; when "--force" is not given, an existing file is refused
  // before anything is written.
  if (!save(path, ConfigFile{defaultConfig(), {}})) return kFailed;
  out_ << "Wrote " << path << " with the default settings; \"tallixcfg show " << path
       << "\" lists them.\n";
  // The record stays written even if the template then fails; init still returns kFailed in that
  // case.
  return writeSettingsTemplate(path);
}

// TALLIX.INI beside the record, commented, keeping private conferences out
// of the public lists. A sysop's own file is never replaced.
int Tallixcfg::writeSettingsTemplate(const std::string& configPath) {
  // Only '/' counts as a separator. "board/TALLIX.CFG" gives "board/" plus the settings file name,
  // and a bare "TALLIX.CFG" puts it in the current directory.
  size_t slash = configPath.find_last_of('/');
  std::string ini = (slash == std::string::npos ? std::string() : configPath.substr(0, slash + 1)) +
                    std::string(common::kSettingsFileName);
  // Any existing file of that name is kept, whatever it holds.
  if (configFileExists(context_.host, ini)) {
    out_ << "Kept " << ini << " as it is.\n";
    return kDone;
  }
  std::string why;
  if (!replaceFile(context_.host, ini, common::settingsTemplate(), why))
    return fail("cannot write " + ini + ": " + why);
  out_ << "Wrote " << ini << ": private conferences stay out of the public lists.\n";
  return kDone;
}

void Tallixcfg::showField(const FieldInfo& info, const common::ConfigRecord& record) {
  std::string_view value = record.field(info.field);
  std::string name = info.field.name;
  if (info.role) name.append(" ").append(info.role);
  char prefix[32];
  // Offset right-aligned in 6 columns and width in 5, matching the header line printed by show.
  std::snprintf(prefix, sizeof prefix, "%6zu %5zu  ", info.field.offset, info.field.width);
  // Pads short names to 25 characters so the values line up; longer names are not cut.
  name.resize(std::max<size_t>(name.size(), 25), ' ');
  out_ << prefix << name << " " << valueText(value);
  // A colour sample appears only on a terminal, and only when the value is exactly four bytes that
  // parse as a colour code.
  if (info.isColour() && context_.terminal) {
    if (auto attribute = parseColourCode(value); attribute && value.size() == 4)
      out_ << "  " << ansiSequence(*attribute) << " Sample " << kAnsiReset;
  }
  // A value exactly as wide as its field has no NUL terminator inside the record.
  if (value.size() == info.field.width) out_ << "  (fills the field: no NUL)";
  out_ << "\n";
}

int Tallixcfg::show(const Invocation& call) {
  std::string path = fileArgument(call, 0);
  auto file = load(path);
  if (!file) return kFailed;
  // The file size is the fixed record size plus whatever bytes follow the record.
  out_ << path << ": " << common::kConfigRecordSize + file->tail.size() << " bytes\n";
  out_ << "Offset Width  Field                     Value\n";
  for (const FieldInfo& info : configFields()) showField(info, file->record);
  if (!file->tail.empty())
    out_ << "The " << file->tail.size() << " bytes after the record are kept as they are; tallix "
         << "ignores them.\n";
  return kDone;
}

int Tallixcfg::get(const Invocation& call) {
  // The field is looked up before the file is loaded, so a bad name is reported even when the file
  // is missing.
  const FieldInfo* info = field(call.words[0]);
  if (!info) return kFailed;
  auto file = load(fileArgument(call, 1));
  if (!file) return kFailed;
  out_ << common::cp437ToUtf8(file->record.field(info->field)) << "\n";
  return kDone;
}

int Tallixcfg::set(const Invocation& call) {
  const FieldInfo* info = field(call.words[0]);
  if (!info) return kFailed;
  std::string path = fileArgument(call, 2);
  // The UTF-8 argument must convert to code page 437 and pass checkValue; either failure returns
  // before the file is read.
  common::Cp437Conversion bytes = common::utf8ToCp437(call.words[1]);
  if (!bytes.ok()) return fail(std::string(info->field.name) + ": " + bytes.problem);
  ValueCheck check = checkValue(*info, bytes.bytes);
  if (!check.error.empty()) return fail(check.error);
  auto file = load(path);
  if (!file) return kFailed;
  // Warnings are printed but do not stop the write.
  for (const std::string& w : check.warnings) warn(w);
  file->record.setField(info->field, bytes.bytes);
  return save(path, *file) ? kDone : kFailed;
}

int Tallixcfg::exportText(const Invocation& call) {
  auto file = load(fileArgument(call, 0));
  if (!file) return kFailed;
  out_ << tools::exportText(file->record);
  return kDone;
}

int Tallixcfg::importText(const Invocation& call) {
  const std::string& textPath = call.words[0];
  std::string error;
  // The read is capped at kMaxConfigFileSize.
  auto text = readWholeFile(context_.host, textPath, kMaxConfigFileSize, error);
  if (!text) return fail("cannot read " + textPath + ": " + error);
  ImportResult result = tools::importText(*text);
  // Every error is printed before refusing, and warnings appear only when the import succeeds.
  for (const std::string& e : result.errors) err_ << "tallixcfg: " << textPath << ": " << e << "\n";
  if (!result.ok()) return fail("nothing written");
  for (const std::string& w : result.warnings) warn(textPath + ": " + w);
  return save(fileArgument(call, 1), ConfigFile{result.record, {}}) ? kDone : kFailed;
}

// minWords and maxWords count the words left after options; the optional FILE makes maxWords one
// more than minWords.
struct Command {
  int (Tallixcfg::*run)(const Invocation&);
  size_t minWords, maxWords;
  bool takesForce;
};

// Built once, on the first call.
const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> table = {
      {"init", {&Tallixcfg::init, 0, 1, true}},
      {"show", {&Tallixcfg::show, 0, 1, false}},
      {"get", {&Tallixcfg::get, 1, 2, false}},
      {"set", {&Tallixcfg::set, 2, 3, false}},
      {"export", {&Tallixcfg::exportText, 0, 1, false}},
      {"import", {&Tallixcfg::importText, 1, 2, false}},
  };
  return table;
}

}  // namespace

int runTallixcfg(const std::vector<std::string>& args, const TallixcfgContext& context,
                 std::ostream& out, std::ostream& err) {
  // Help is recognised only as the first argument.
  if (!args.empty() && (args[0] == "-h" || args[0] == "--help" || args[0] == "help")) {
    out << kUsage;
    return kDone;
  }
  auto usageError = [&](const std::string& problem) {
    err << "tallixcfg: " << problem << "\n\n" << kUsage;
    return kUsageError;
  };
  if (args.empty()) return usageError("no command given");
  auto it = commands().find(args[0]);
  if (it == commands().end()) return usageError("unknown command \"" + args[0] + "\"");
  const Command& command = it->second;

  Invocation call;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" everything is a word, so a file literally named "--force" can be given.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && command.takesForce && (arg == "--force" || arg == "-f")) {
      call.force = true;
    } else {
      call.words.push_back(arg);
    }
  }
  if (call.words.size() < command.minWords) return usageError(args[0] + ": too few arguments");
  if (call.words.size() > command.maxWords) return usageError(args[0] + ": too many arguments");

  Tallixcfg tool(context, out, err);
  int status = (tool.*command.run)(call);
  // Output is flushed before the status goes back to the caller.
  out.flush();
  return status;
}

}  // namespace tools
