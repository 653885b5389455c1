/*
 * Turns a drawn CallerScreen into terminal ANSI text, plain text or an HTML page, converting each
 * code page 437 cell to UTF-8 through appendCell. Plain and HTML output replay every screen saved
 * at a clear before the current rows, with a rule between them. ANSI output shows only the current
 * rows, clearing the terminal first when the file cleared.
 */
#include "tools/screen_render.h"

#include "common/cp437.h"
#include "common/text.h"
#include "tools/pc_colours.h"

namespace tools {
namespace {

void appendCell(std::string& out, uint8_t ch) {
  common::appendUtf8(out, common::cp437CellToUnicode(ch));
}

using common::appendHtmlEscaped;

// For example, 0x9E gives "fE b1 blink". The background takes only three bits because the top bit
// is blink, which is why the style sheet defines 16 foreground classes but only 8 background ones.
std::string htmlClasses(uint8_t attribute) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string classes = "f";
  classes += kHex[attribute & 0x0F];
  classes += " b";
  classes += kHex[(attribute >> 4) & 0x07];
  if (attribute & 0x80) classes += " blink";
  return classes;
}

std::string styleSheet() {
  std::string css =
      "body { background: #000000; margin: 0; padding: 16px; }\n"
      "pre.pcb { margin: 0 0 24px 0; color: #AAAAAA; background: #000000;\n"
      "  font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", Consolas, \"Courier New\", "
      "monospace;\n"
      "  font-size: 16px; line-height: 1.17; }\n"
      ".name { color: #555555; font: 12px sans-serif; margin: 0 0 4px 0; }\n"
      "hr.cls { border: 0; border-top: 1px dashed #555555; margin: 0 0 24px 0; }\n"
      ".blink { animation: pcb-blink 1.1s steps(1) infinite; }\n"
      "@keyframes pcb-blink { 50% { color: transparent; } }\n";
  static const char kHex[] = "0123456789ABCDEF";
  for (int c = 0; c < 16; ++c)
    css += std::string(".f") + kHex[c] + " { color: " + pcColourHex(c) + "; }\n";
  for (int c = 0; c < 8; ++c)
    css += std::string(".b") + kHex[c] + " { background: " + pcColourHex(c) + "; }\n";
  return css;
}

void appendHtmlRows(std::string& out, const CallerRows& rows) {
  out += "<pre class=\"pcb\">";
  for (const auto& row : rows) {
    size_t i = 0;
    while (i < row.size()) {
      uint8_t attribute = row[i].attribute;
      std::string text;
      // Consecutive cells with the same attribute share one span, so a row in one colour becomes a
      // single span.
      for (; i < row.size() && row[i].attribute == attribute; ++i) appendCell(text, row[i].ch);
      out += "<span class=\"" + htmlClasses(attribute) + "\">";
      appendHtmlEscaped(out, text);
      out += "</span>";
    }
    out += '\n';
  }
  out += "</pre>\n";
}

void appendPlainRows(std::string& out, const CallerRows& rows) {
  for (const auto& row : rows) {
    size_t end = row.size();
    while (end > 0 && (row[end - 1].ch == ' ' || row[end - 1].ch == 0)) --end;
    for (size_t i = 0; i < end; ++i) appendCell(out, row[i].ch);
    out += '\n';
  }
}

}  // namespace

std::string renderPlain(const CallerScreen& screen) {
  std::string out;
  for (const CallerRows& cleared : screen.clearedScreens()) {
    appendPlainRows(out, cleared);
    out += std::string(kPlainClearRule) + "\n";
  }
  appendPlainRows(out, screen.rows());
  return out;
}

std::string renderAnsi(const CallerScreen& screen) {
  std::string out;
  // Cursor home and then erase the whole display, mirroring the file's clear on the terminal
  // before the current rows are drawn.
  if (screen.wasCleared()) out += "\x1b[H\x1b[2J";
  for (const auto& row : screen.rows()) {
    // -1 matches no attribute, so each row starts with a full sequence and never relies on the
    // previous row's colours.
    int current = -1;
    for (const CallerCell& cell : row) {
      if (cell.attribute != current) {
        out += ansiSequence(cell.attribute);
        current = cell.attribute;
      }
      appendCell(out, cell.ch);
    }
    // Resetting at the end of the row keeps the last background from running into the newline and
    // the next line.
    if (!row.empty()) out += kAnsiReset;
    out += '\n';
  }
  return out;
}

std::string renderHtmlPage(const std::string& title, const std::vector<HtmlView>& views) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  appendHtmlEscaped(out, title);
  out += "</title>\n<style>\n" + styleSheet() + "</style>\n</head>\n<body>\n";
  for (const HtmlView& view : views) {
    if (views.size() > 1) {
      out += "<div class=\"name\">";
      appendHtmlEscaped(out, view.name);
      out += "</div>\n";
    }
    for (const CallerRows& cleared : view.screen->clearedScreens()) {
      appendHtmlRows(out, cleared);
      out += "<hr class=\"cls\" title=\"screen cleared\">\n";
    }
    appendHtmlRows(out, view.screen->rows());
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace tools
