// A caller's screen written out: as text in a terminal's ANSI colours, as
// plain UTF-8 text, or as a standalone web page with the 16 PC colours on a
// dark background, monospace, each row one line. The terminal clears as a
// caller's does; the plain text and the page keep what a clear took away,
// with a rule where the clear was.
#pragma once

#include <string>
#include <vector>

#include "tools/caller_screen.h"

namespace tools {

// Where plain text has a clear: a line of its own, 80 columns wide.
inline constexpr char kPlainClearRule[] =
    "-------------------------------- screen cleared --------------------------------";

// UTF-8 text; trailing blanks of each row dropped.
std::string renderPlain(const CallerScreen& screen);

// UTF-8 text with ANSI colours; each row ends with a reset. A screen that a
// display file cleared starts with the terminal's clear.
std::string renderAnsi(const CallerScreen& screen);

struct HtmlView {
  std::string name;
  const CallerScreen* screen;
};

// A whole HTML page, titled `title`, one block per view; a clear is an
// <hr class="cls"> between the blocks of the screens before and after it.
std::string renderHtmlPage(const std::string& title, const std::vector<HtmlView>& views);

}  // namespace tools
