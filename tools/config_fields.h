// The fields of TALLIX.CFG as the sysop names them: the record's own names
// (pcboardDir, menuTitle, ...), the colour fields by offset (C91 to C146) or
// by what they colour (frameColour, titleColour, ...), and the checks a value
// gets before it goes into the record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"

namespace tools {

struct FieldInfo {
  common::ConfigField field;  // name ("pcboardDir", "C91"), offset, width
  const char* role;           // colour fields: "frameColour", ...; others: nullptr
  const char* purpose;        // one line for show and the guide

  bool isColour() const { return role != nullptr; }
  size_t limit() const { return field.width - 1; }  // characters before the NUL
  // The name used in the text form: the role for a colour field.
  std::string_view textName() const { return role ? role : field.name; }
};

// All 17 fields in record order.
const std::vector<FieldInfo>& configFields();

// The field for a name, offset name or role, ignoring the case of a to z;
// nullptr when there is none.
const FieldInfo* findField(std::string_view name);

struct ValueCheck {
  std::string error;                  // empty: the value fits
  std::vector<std::string> warnings;  // said, but the value is taken
};

// Checks code page 437 bytes for a field: too long is an error naming the
// field and its limit; a colour that is not "@X" and two hexadecimal digits,
// and a PCBoard directory with a trailing backslash, are warnings.
ValueCheck checkValue(const FieldInfo& info, std::string_view bytes);

// "@X" and two hexadecimal digits.
bool isColourCode(std::string_view value);

// A new record: PCBoard in C:\PCB, a title, a blue framed menu with bright
// rows, the list and archive in C:\PCB, PKZIP.EXE.
common::ConfigRecord defaultConfig();

}  // namespace tools
