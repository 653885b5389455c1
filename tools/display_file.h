// PCBoard display files as a caller sees them: @X colour codes change the
// colour, "@CLS@" (and a form feed) clears the screen, a line that starts
// with '%' shows the file it names in its place, a 0x1A byte ends the file,
// and ANSI colour sequences, which boards' .ANS files carry, are followed
// too. Everything else is a code page 437 character on the screen.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/caller_screen.h"

namespace tools {

// Includes within includes end here, so a file that includes itself is shown
// a few times and then left with a warning.
inline constexpr int kMaxIncludeDepth = 8;

// The bytes of an included file (a DOS path as the include line names it);
// a file that cannot be read throws platform::Failure.
using IncludeLoader = std::function<std::string(std::string_view dosPath)>;

class DisplayFile {
 public:
  DisplayFile(CallerScreen& screen, IncludeLoader loader)
      : screen_(screen), loader_(std::move(loader)) {}

  // Draws one file's bytes; `name` is used in warnings.
  void show(std::string_view bytes, const std::string& name) { showNested(bytes, name, 0); }

  // Includes that could not be shown, one sentence each.
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  void showNested(std::string_view bytes, const std::string& name, int depth);
  void include(std::string_view path, const std::string& from, int depth);
  // Follows the escape sequence at `i` (which holds ESC); returns its length.
  size_t escapeSequence(std::string_view bytes, size_t i);

  CallerScreen& screen_;
  IncludeLoader loader_;
  std::vector<std::string> warnings_;
};

}  // namespace tools
