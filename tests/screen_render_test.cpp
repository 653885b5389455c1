// A caller's screen written out: plain UTF-8, ANSI colours, and the web page.
#include "tools/screen_render.h"

#include <gtest/gtest.h>

#include "platform/diagnostic.h"
#include "tools/display_file.h"

namespace {

tools::CallerScreen draw(const std::string& bytes) {
  tools::CallerScreen screen;
  tools::DisplayFile file(screen, [](std::string_view path) -> std::string {
    throw platform::Failure(1, {"cannot read", std::string(path), {}, "none", {}, {}});
  });
  file.show(bytes, "T");
  return screen;
}

}  // namespace

TEST(ScreenRender, PlainIsUtf8WithoutTrailingBlanks) {
  EXPECT_EQ("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n  x\n",
            tools::renderPlain(draw("\xC9\xCD\xBB   \r\n  x  ")));
}

TEST(ScreenRender, AnsiColoursPerRun) {
  // @X1F: bright white (97) on blue (44); @X0E: yellow, the PC's bright
  // brown (93), on black (40); @X9F blinks.
  EXPECT_EQ("\x1b[0;97;44mAB\x1b[0;93;40mC\x1b[0m\n\x1b[0;5;97;44mD\x1b[0m\n",
            tools::renderAnsi(draw("@X1FAB@X0EC\r\n@X9FD")));
  struct Row {
    uint8_t attribute;
    const char* sequence;
  };
  const Row rows[] = {
      {0x07, "\x1b[0;37;40m"}, {0x01, "\x1b[0;34;40m"}, {0x04, "\x1b[0;31;40m"},
      {0x06, "\x1b[0;33;40m"}, {0x03, "\x1b[0;36;40m"}, {0x08, "\x1b[0;90;40m"},
      {0x4C, "\x1b[0;91;41m"}, {0x70, "\x1b[0;30;47m"}, {0xF0, "\x1b[0;5;30;47m"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.sequence, tools::ansiSequence(r.attribute)) << int(r.attribute);
}

TEST(ScreenRender, AnsiOfAClearedScreenClearsTheTerminal) {
  EXPECT_EQ("\x1b[H\x1b[2J\x1b[0;37;40mx\x1b[0m\n", tools::renderAnsi(draw("a@CLS@x")));
}

// What a clear took off the screen stays in the plain text, with a rule
// where the clear was; a clear of a screen still blank adds no rule.
TEST(ScreenRender, PlainKeepsWhatAClearTookAway) {
  const std::string rule =
      "-------------------------------- screen cleared --------------------------------\n";
  const struct {
    const char* bytes;
    std::string plain;
  } cases[] = {
      {"a@CLS@x", "a\n" + rule + "x\n"},
      {"@CLS@x", "x\n"},
      {"\r\n@CLS@x", "x\n"},
      {"a\r\n@CLS@@CLS@b\fc\x1b[2Jd", "a\n" + rule + "b\n" + rule + "c\n" + rule + "d\n"},
      {"ab@X0C@CLS@", "ab\n" + rule},
  };
  for (const auto& c : cases) EXPECT_EQ(c.plain, tools::renderPlain(draw(c.bytes))) << c.bytes;
}

TEST(ScreenRender, HtmlMarksEachClearWithARule) {
  tools::CallerScreen screen = draw("@X0Ea\r\n@CLS@b@CLS@c");
  std::string page = tools::renderHtmlPage("T", {{"T", &screen}});
  // clang-format off
  EXPECT_NE(std::string::npos, page.find(
      "<body>\n"
      "<pre class=\"pcb\"><span class=\"fE b0\">a</span>\n"
      "</pre>\n"
      "<hr class=\"cls\" title=\"screen cleared\">\n"
      "<pre class=\"pcb\"><span class=\"fE b0\">b</span>\n"
      "</pre>\n"
      "<hr class=\"cls\" title=\"screen cleared\">\n"
      "<pre class=\"pcb\"><span class=\"fE b0\">c</span>\n"
      "</pre>\n"
      "</body>\n")) << page;
  // clang-format on
  EXPECT_NE(std::string::npos, page.find("hr.cls { border: 0; border-top: 1px dashed"));
  // The terminal clears as a caller's does: only what the last clear left.
  EXPECT_EQ("\x1b[H\x1b[2J\x1b[0;93;40mc\x1b[0m\n", tools::renderAnsi(screen));
}

TEST(ScreenRender, HtmlPage) {
  tools::CallerScreen screen = draw("@X1F<a&b>@X0E\xB3\r\n@X8Fz");
  std::string page = tools::renderHtmlPage("DIR<1>", {{"DIR<1>", &screen}});
  // clang-format off
  EXPECT_EQ(0u, page.find(
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title>DIR&lt;1&gt;</title>\n"));
  EXPECT_NE(std::string::npos, page.find(
      "<pre class=\"pcb\"><span class=\"fF b1\">&lt;a&amp;b&gt;</span><span class=\"fE b0\">\xE2\x94\x82</span>\n"
      "<span class=\"fF b0 blink\">z</span>\n"
      "</pre>\n"));
  // clang-format on
  // The 16 PC colours and the dark page.
  const char* rules[] = {".f0 { color: #000000; }",      ".f6 { color: #AA5500; }",
                         ".f9 { color: #5555FF; }",      ".fE { color: #FFFF55; }",
                         ".b1 { background: #0000AA; }", ".b7 { background: #AAAAAA; }",
                         "body { background: #000000;",  "monospace"};
  for (const char* rule : rules) EXPECT_NE(std::string::npos, page.find(rule)) << rule;
  EXPECT_EQ(std::string::npos, page.find("class=\"name\""));  // one file: no file names
  EXPECT_EQ(page.size() - 16, page.find("</body>\n</html>\n"));
}
