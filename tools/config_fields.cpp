/*
 * Builds the one field table tallixcfg works from, in record order: pcboardDir, menuTitle, the
 * colour fields, then the list path, archive path and archiver name. `findField` turns a name, an
 * offset name or a role into an entry of that table. `checkValue` rejects values that are too long
 * or contain NUL and warns on doubtful ones. `defaultConfig` fills a new record, relying on the
 * colour fields starting at index 2.
 */
#include "tools/config_fields.h"

#include "common/cp437.h"
#include "common/text.h"

namespace tools {
namespace {

std::vector<FieldInfo> makeFields() {
  std::vector<FieldInfo> fields{
      {common::kPcboardDir, nullptr,
       "PCBoard directory: holds PCBOARD.DAT and STRIPIT.CFG, no trailing backslash"},
      {common::kMenuTitle, nullptr, "title centred at the top of every directory menu"},
      {common::kListFilePath, nullptr, "combined file list written by tallix"},
      {common::kArchivePath, nullptr, "archive the list is added to"},
      {common::kArchiverName, nullptr, "archiver program (DOS 8.3 name); also picks its options"},
  };
  std::vector<FieldInfo> colours;
  for (const common::ColourField* c : common::kColourFields)
    colours.push_back(FieldInfo{c->field, c->role, c->purpose});
  // Inserting at index 2 puts the colour fields between menuTitle and listFilePath.
  // `defaultConfig` writes its colours to `fields[2 + i]` and depends on this position.
  fields.insert(fields.begin() + 2, colours.begin(), colours.end());
  return fields;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

const std::vector<FieldInfo>& configFields() {
  // Built once, on first use. Callers get pointers into this vector and compare addresses with it,
  // so it must never be rebuilt.
  static const std::vector<FieldInfo> fields = makeFields();
  return fields;
}

// Both sides are upper-cased, and each entry's name and role are tried, so "menutitle", "C136" and
// "sizeColour" all match. The first matching entry is returned.
const FieldInfo* findField(std::string_view name) {
  std::string wanted = common::upperCased(name);
  for (const FieldInfo& f : configFields()) {
    if (common::upperCased(f.field.name) == wanted) return &f;
    if (f.role && common::upperCased(f.role) == wanted) return &f;
  }
  return nullptr;
}

bool isColourCode(std::string_view value) {
  return value.size() == 4 && value[0] == '@' && value[1] == 'X' && isHexDigit(value[2]) &&
         isHexDigit(value[3]);
}

// The length check comes first and returns at once, so an over-long value gets no warnings. The
// limit is the width minus one for the NUL; for example, archiverName's width of 13 gives 12.
ValueCheck checkValue(const FieldInfo& info, std::string_view bytes) {
  ValueCheck check;
  std::string name(info.field.name);
  if (info.role) name += " (" + std::string(info.role) + ")";
  if (bytes.size() > info.limit()) {
    check.error = name + " takes at most " + std::to_string(info.limit()) + " characters; \"" +
                  common::cp437ToUtf8(bytes) + "\" has " + std::to_string(bytes.size());
    return check;
  }
  if (bytes.find('\0') != std::string_view::npos) {
    check.error = name + " cannot hold a NUL byte";
    return check;
  }
  if (info.isColour() && !isColourCode(bytes)) {
    check.warnings.push_back(name + ": \"" + common::cp437ToUtf8(bytes) +
                             "\" is not @X and two hexadecimal digits; tallix writes it into the "
                             "display files as it is");
  }
  // The first table entry is pcboardDir. The check compares addresses, so it fires only when
  // `info` is an element of `configFields()`.
  if (&info == &configFields().front() && !bytes.empty() && bytes.back() == '\\') {
    check.warnings.push_back(name +
                             " ends in a backslash; tallix would look for PCBOARD.DAT after a "
                             "doubled one");
  }
  return check;
}

common::ConfigRecord defaultConfig() {
  common::ConfigRecord record;
  record.setField(common::kPcboardDir, "C:\\PCB");
  record.setField(common::kMenuTitle, "PCBoard File Directories");
  // Blue title block with white and yellow text, rows bright on black.
  static const char* const kColours[common::kColourFieldCount] = {"@X1B", "@X1F", "@X1E", "@X1F",
                                                                  "@X17", "@X1A", "@X0E", "@X0B",
                                                                  "@X0F", "@X0A", "@X0D", "@X07"};
  // `kColours[i]` goes to the i-th colour field, so the array must follow the order of
  // `kColourFields`.
  const auto& fields = configFields();
  for (int i = 0; i < common::kColourFieldCount; ++i)
    record.setField(fields[2 + i].field, kColours[i]);
  record.setField(common::kListFilePath, "C:\\PCB\\ALLFILES.LST");
  record.setField(common::kArchivePath, "C:\\PCB\\ALLFILES.ZIP");
  record.setField(common::kArchiverName, "PKZIP.EXE");
  return record;
}

}  // namespace tools
