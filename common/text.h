// The small text rules both programs share: trimming, letter case, HTML
// escapes and fixed-width record fields.
#pragma once

#include <string>
#include <string_view>

namespace common {

// Drops every trailing byte below 0x21 (blank, CR, LF, other controls);
// bytes from 0x80 up are text.
void trimTrailing(std::string& text);
std::string trimmed(std::string_view text);

// Upper-cases the letters a to z and nothing else.
void upperCaseAscii(std::string& text);
std::string upperCased(std::string_view text);

// Appends `text` with & < > and " written as HTML character references.
void appendHtmlEscaped(std::string& out, std::string_view text);

// The text of a fixed-width record field: up to its first NUL or its width.
std::string_view fieldText(std::string_view record, size_t offset, size_t width);

}  // namespace common
