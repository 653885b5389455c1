// Tallix in a real terminal: tmux runs a shell at 80 x 25, the shell runs
// tallix on a fixture board, and the pane is read while it runs and after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

using testing_util::BoardBuilder;
using testing_util::BoardConference;
using testing_util::dosText;
using testing_util::fileEntry;

namespace {

// The pane's lines as code points, one per cell.
std::vector<std::u32string> decodeLines(const std::string& text) {
  std::vector<std::u32string> lines(1);
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
    i += 1 + extra;
    if (cp == U'\n')
      lines.emplace_back();
    else
      lines.back() += cp;
  }
  return lines;
}

std::u32string repeat(int n, char32_t ch) { return std::u32string(n, ch); }

class Tmux {
 public:
  Tmux(const std::string& cwd, std::map<std::string, std::string> env)
      : cwd_(cwd), env_(std::move(env)) {
    static int count = 0;
    socket_ = "tallix-screen-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
  }
  ~Tmux() {
    tmux({"kill-server"});
    if (output_ >= 0) ::close(output_);
  }

  bool start() {
    env_["LC_ALL"] = "C.UTF-8";
    // Everything the pane shows is copied into a FIFO, so a wait for the
    // pane wakes when it changes. Opened for reading and writing, the FIFO
    // never reads as ended, whenever tmux's writer comes and goes.
    std::string fifo = io_.path() + "/pane";
    if (::mkfifo(fifo.c_str(), 0600) != 0) return false;
    output_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (output_ < 0) return false;
    // tmux hands the shell no PS1 of ours; the shell's command line sets it.
    const char* shell = "PS1='ready$ ' exec bash --norc --noprofile";
    return tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "run", shell}).exitCode == 0 &&
           tmux({"pipe-pane", "-t", "run", "-O", "exec cat > '" + fifo + "'"}).exitCode == 0 &&
           waitFor(
               [](const std::string& pane) { return pane.find("ready$") != std::string::npos; });
  }
  void typeLine(const std::string& line) {
    tmux({"send-keys", "-t", "run", "-l", line});
    tmux({"send-keys", "-t", "run", "Enter"});
  }
  void sendKey(const std::string& key) { tmux({"send-keys", "-t", "run", key}); }
  std::string capture(bool colours = false) {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "run"};
    if (colours) args.insert(args.begin() + 1, "-e");
    return tmux(args).out;
  }
  // Looks at the pane each time it changes until `done` holds; false when it
  // has not after 30 seconds. Output read before the pane is captured is
  // already in it: tmux draws what it reads before passing it on.
  bool waitFor(const std::function<bool(const std::string&)>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      if (done(capture())) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      struct pollfd changed {
        output_, POLLIN, 0
      };
      if (::poll(&changed, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
      char drained[4096];
      while (::read(output_, drained, sizeof drained) > 0) {
      }
    }
  }
  // The program the pane's shell runs in the foreground ("bash" at the prompt).
  std::string foregroundCommand() {
    std::string name = tmux({"display-message", "-p", "-t", "run", "#{pane_current_command}"}).out;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }
  bool waitForText(const std::string& text) {
    return waitFor([&](const std::string& pane) { return pane.find(text) != std::string::npos; });
  }
  // The shell has printed tallix's exit code (the typed command line holds
  // "EXIT=$?", never "EXIT=" and a digit).
  bool waitForExit() {
    return waitFor([](const std::string& pane) { return exitShown(pane); });
  }
  static bool exitShown(const std::string& pane) {
    for (size_t at = pane.find("EXIT="); at != std::string::npos; at = pane.find("EXIT=", at + 1))
      if (at + 5 < pane.size() && pane[at + 5] >= '0' && pane[at + 5] <= '9') return true;
    return false;
  }

 private:
  testing_util::RunResult tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"-u", "-L", socket_, "-f", "/dev/null"});
    return testing_util::runProgram(TMUX_PATH, args, cwd_, env_);
  }

  std::string cwd_;
  std::map<std::string, std::string> env_;
  std::string socket_;
  testing_util::ScopedTempDir io_;
  int output_ = -1;  // the FIFO's read end
};

class InTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(TMUX_PATH, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    BoardConference c = testing_util::mainConference();
    c.dirs.push_back(
        {"C:\\PCB\\CONF0\\DIR1",
         {"Games", dosText(fileEntry("DOOM.ZIP", 2345678, "12-10-93", "Doom") + "\n")}});
    c.dirs.push_back({"C:\\PCB\\CONF0\\DIR2", {"Utilities", ""}});
    board.conference(c).write();
    ASSERT_TRUE(terminal.start()) << terminal.capture();
  }
  // Runs tallix from the shell and prints its exit code after it.
  void runTallix(const std::string& args) {
    terminal.typeLine(std::string("clear; ") + TALLIX_PATH + " " + args + "; echo EXIT=$?");
  }

  testing_util::ScopedTempDir dir;
  BoardBuilder board{dir.path()};
  Tmux terminal{dir.path(), {{"TALLIX_DRIVES", board.driveMapText()}}};
};

const std::string kComplete = "Tallix Processing Complete!";
constexpr char32_t kShade = U'\u2591';

}  // namespace

TEST_F(InTerminal, RunShowsTheBannerAndTheCompletionWindowThenTheShell) {
  runTallix("/NL");
  ASSERT_TRUE(terminal.waitForText(kComplete)) << terminal.capture();
  std::string coloured = terminal.capture(true);
  std::vector<std::u32string> pane = decodeLines(terminal.capture());
  ASSERT_GE(pane.size(), 25u);

  // Row 0: the title bar with "Tallix v1.03" at columns 33 to 44.
  EXPECT_EQ(repeat(33, U' ') + U"Tallix v1.03", pane[0]);
  // The banner's shade around the completion window (rows 9 to 18,
  // columns 22 to 57), with the OK box and its half-block shadow.
  EXPECT_EQ(repeat(80, kShade), pane[1]);
  EXPECT_EQ(repeat(22, kShade) + U"\u2552" + repeat(34, U'\u2550') + U"\u2555" + repeat(22, kShade),
            pane[9]);
  EXPECT_EQ(
      repeat(22, kShade) + U"\u2502   Tallix Processing Complete!    \u2502" + repeat(22, kShade),
      pane[11]);
  EXPECT_EQ(repeat(22, kShade) + U"\u2502" + repeat(14, U' ') + U"  OK  \u2584" + repeat(13, U' ') +
                U"\u2502" + repeat(22, kShade),
            pane[13]);
  EXPECT_EQ(repeat(22, kShade) + U"\u2502" + repeat(16, U' ') + repeat(5, U'\u2584') +
                repeat(13, U' ') + U"\u2502" + repeat(22, kShade),
            pane[14]);
  EXPECT_EQ(repeat(22, kShade) + U"\u2558" + repeat(34, U'\u2550') + U"\u255B" + repeat(22, kShade),
            pane[18]);
  EXPECT_EQ(repeat(80, kShade), pane[20]);
  // The notice line on the last row, and colour on the screen.
  EXPECT_NE(std::u32string::npos, pane[24].find(U"Counting the file directories")) << coloured;
  EXPECT_NE(std::string::npos, coloured.find("44m")) << "blue background";

  ASSERT_TRUE(terminal.waitForExit()) << terminal.capture();
  std::string after = terminal.capture();
  EXPECT_NE(std::string::npos, after.find("EXIT=0")) << after;
  EXPECT_NE(std::string::npos, after.find("ready$")) << after;
  EXPECT_EQ(std::string::npos, after.find("Tallix v1.03")) << after;
  EXPECT_EQ(std::string::npos, after.find("\u2591")) << after;
}

TEST_F(InTerminal, ErrorPopupWaitsForAKeyAndTheRunEndsWithTheErrorNumber) {
  std::filesystem::remove(board.host("C:\\PCB\\CONF0\\DIR2"));
  runTallix("/NL");
  ASSERT_TRUE(terminal.waitForText("Error Opening DIRn File!")) << terminal.capture();
  std::vector<std::u32string> pane = decodeLines(terminal.capture());
  ASSERT_GE(pane.size(), 25u);
  // The cursor sits on the processing window's first interior cell (8, 5),
  // so the pop-up spans rows 10 to 12 from column 5: 28 columns.
  EXPECT_EQ(U"\u250C" + repeat(9, U'\u2500') + U"[ Error ]" + repeat(8, U'\u2500') + U"\u2510",
            pane[10].substr(5, 28));
  EXPECT_EQ(U"\u2502 Error Opening DIRn File! \u2502", pane[11].substr(5, 28));
  EXPECT_EQ(U"\u2514" + repeat(26, U'\u2500') + U"\u2518", pane[12].substr(5, 28));
  EXPECT_EQ(U"\u2552" + repeat(21, U'\u2550') + U"[ Processing Directories ]",
            pane[7].substr(4, 48));

  // Drawn, the pop-up waits: tallix still runs, and only the key ends it.
  EXPECT_EQ("tallix", terminal.foregroundCommand());
  EXPECT_FALSE(Tmux::exitShown(terminal.capture()));
  terminal.sendKey("x");
  ASSERT_TRUE(terminal.waitForExit()) << terminal.capture();
  std::string after = terminal.capture();
  EXPECT_NE(std::string::npos, after.find("EXIT=14")) << after;
  // Once the screen is given back, the message and the diagnostic line stay
  // on the terminal.
  EXPECT_NE(std::string::npos, after.find("Error Opening DIRn File!")) << after;
  EXPECT_NE(std::string::npos, after.find("tallix: cannot open DIR file C:\\PCB\\CONF0\\DIR2"))
      << after;
}

TEST_F(InTerminal, CtrlCLeavesAUsableTerminal) {
  std::filesystem::remove(board.host("C:\\PCB\\CONF0\\DIR2"));
  runTallix("/NL");
  ASSERT_TRUE(terminal.waitForText("Error Opening DIRn File!")) << terminal.capture();
  terminal.sendKey("C-c");
  ASSERT_TRUE(terminal.waitForExit()) << terminal.capture();
  std::string after = terminal.capture();
  EXPECT_NE(std::string::npos, after.find("EXIT=130")) << after;
  EXPECT_EQ(std::string::npos, after.find("Tallix v1.03")) << after;
  // Typing shows again (echo is back) and the shell runs what is typed.
  terminal.typeLine("echo typed-after-$((6*7))");
  ASSERT_TRUE(terminal.waitForText("typed-after-42")) << terminal.capture();
  EXPECT_NE(std::string::npos, terminal.capture().find("echo typed-after-$((6*7))"));
}

TEST_F(InTerminal, NarrowTerminalSaysARedirectedRunNeedsNone) {
  terminal.typeLine(std::string("stty cols 60; ") + TALLIX_PATH + " /NL 2>err.txt; echo EXIT=$?");
  ASSERT_TRUE(terminal.waitForExit()) << terminal.capture();
  EXPECT_NE(std::string::npos, terminal.capture().find("EXIT=255"));
  EXPECT_EQ(
      "\nUnsupported 40-column video mode -- exiting!\a\n"
      "tallix: the terminal is 60 columns wide, the screen needs 80; a redirected run "
      "(tallix > log) needs no terminal\n",
      testing_util::readFile(dir.path() + "/err.txt"));
}
