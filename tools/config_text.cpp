/*
 * Converts a record to and from its line-per-field text form. Export walks configFields in record
 * order, padding names and quoting values. Import skips blank and '#' lines and passes every other
 * line to importLine, which checks the name, repetition, encoding and value before setting the
 * field. Messages collect in one ImportResult, so every bad line is reported in a single pass.
 */
#include "tools/config_text.h"

#include <map>

#include "common/cp437.h"
#include "tools/config_fields.h"

namespace tools {
namespace {

constexpr size_t kNameColumn = 20;  // the '=' signs line up after the longest name

std::string_view trimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Blanks and quotes at a value's ends would be lost on import to trimBlanks or to the removal of
// the quote pair; wrapping the value in quotes keeps them.
bool needsQuotes(std::string_view bytes) {
  auto edge = [](char c) { return c == ' ' || c == '"' || static_cast<unsigned char>(c) == 0xFF; };
  return !bytes.empty() && (edge(bytes.front()) || edge(bytes.back()));
}

// Takes the value of one "name = value" line into the record.
void importLine(std::string_view line, int number, ImportResult& result,
                std::map<const FieldInfo*, int>& seenOn) {
  std::string where = "line " + std::to_string(number) + ": ";
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    result.errors.push_back(where + "expected NAME = VALUE");
    return;
  }
  std::string_view name = trimBlanks(line.substr(0, eq));
  const FieldInfo* info = findField(name);
  if (!info) {
    result.errors.push_back(where + "no field is called \"" + std::string(name) + "\"");
    return;
  }
  // A field is marked as seen before its value is checked, so even a rejected first value makes a
  // later line for it a duplicate.
  auto [it, first] = seenOn.emplace(info, number);
  if (!first) {
    result.errors.push_back(where + std::string(info->textName()) +
                            " is given again (first on line " + std::to_string(it->second) + ")");
    return;
  }
  std::string_view value = trimBlanks(line.substr(eq + 1));
  // Only one outer pair is removed. A value that begins with a quote is exported inside a second
  // pair, and stripping that pair restores it.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  common::Cp437Conversion bytes = common::utf8ToCp437(value);
  if (!bytes.ok()) {
    result.errors.push_back(where + std::string(info->textName()) + ": " + bytes.problem);
    return;
  }
  ValueCheck check = checkValue(*info, bytes.bytes);
  if (!check.error.empty()) {
    result.errors.push_back(where + check.error);
    return;
  }
  for (const auto& w : check.warnings) result.warnings.push_back(where + w);
  result.record.setField(info->field, bytes.bytes);
}

}  // namespace

std::string valueText(std::string_view bytes) {
  std::string text = common::cp437ToUtf8(bytes);
  return needsQuotes(bytes) ? "\"" + text + "\"" : text;
}

std::string exportText(const common::ConfigRecord& record) {
  std::string out =
      "# TALLIX.CFG as text; \"tallixcfg import THIS-FILE\" writes the 256-byte record.\n"
      "# One field a line. A value runs to the end of its line; \"double quotes\"\n"
      "# keep blanks at its ends. Colour fields are named by what they colour.\n";
  for (const FieldInfo& f : configFields()) {
    std::string name(f.textName());
    // The name is padded to 19 characters so the '=' lines up at column 21; a longer name is left
    // whole.
    name.resize(std::max(name.size(), kNameColumn - 1), ' ');
    std::string value = valueText(record.field(f.field));
    out += name + " =" + (value.empty() ? "" : " " + value) + "\n";
  }
  return out;
}

ImportResult importText(std::string_view text) {
  ImportResult result;
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    text.remove_prefix(3);  // a byte-order mark some editors add
  std::map<const FieldInfo*, int> seenOn;
  int number = 0;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    // Every line is counted, skipped ones too, so messages match an editor's numbering. A last
    // line with no newline is still read.
    ++number;
    std::string_view content = trimBlanks(line);
    if (content.empty() || content.front() == '#') continue;
    importLine(line, number, result, seenOn);
  }
  return result;
}

}  // namespace tools
