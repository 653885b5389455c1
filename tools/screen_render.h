// A caller's screen written out: as text in a terminal's ANSI colours, as
// plain UTF-8 text, or as a standalone web page with the 16 PC colours on a
// dark background, monospace, each row one line.
#pragma once

#include <string>
#include <vector>

#include "tools/caller_screen.h"

namespace tools {

// UTF-8 text; trailing blanks of each row dropped.
std::string renderPlain(const CallerScreen& screen);

// UTF-8 text with ANSI colours; each row ends with a reset. A screen that a
// display file cleared starts with the terminal's clear.
std::string renderAnsi(const CallerScreen& screen);

struct HtmlView {
  std::string name;
  const CallerScreen* screen;
};

// A whole HTML page, titled `title`, one block per view.
std::string renderHtmlPage(const std::string& title, const std::vector<HtmlView>& views);

}  // namespace tools
