// common/: PCBoard's records and files as both programs read them, and the
// small text rules they share. Knows nothing of screens or of error exits:
// readers report failures through an InputFailureHandler (input_failure.h).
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
