// Where Prepix's text goes: standard output for everything it says, the
// error output for what the system says went wrong and why.
#pragma once

#include <string>
#include <string_view>

namespace preparer {

class Console {
 public:
  virtual ~Console() = default;
  virtual void out(std::string_view text) = 0;
  virtual void err(std::string_view text) = 0;
  // Clears the screen and homes the cursor.
  virtual void clearScreen() = 0;
  // Whether a carriage return brings the next text back over the line (a
  // terminal); in a file or a pipe each progress line ends with a line end.
  virtual bool rewritesLines() const { return false; }
};

// The process's standard output and error output. The screen is cleared
// only when standard output is a terminal, so redirected output stays free
// of control sequences.
class StdConsole : public Console {
 public:
  void out(std::string_view text) override;
  void err(std::string_view text) override;
  void clearScreen() override;
  bool rewritesLines() const override;
};

}  // namespace preparer
