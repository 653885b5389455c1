/*
 * Builds and inspects test fixtures on the host. ScopedTempDir gives a folder that removes itself.
 * The file helpers write, read and convert text to CR LF lines. The encoders lay out fixed-width
 * directory-list, conference and settings records. BoardBuilder gathers a config, conferences and
 * optional strip-list and settings text; write() then maps each drive-letter path under its root
 * and lays the whole board out in one pass. The process helpers fork a program with its output
 * sent to files, wait on a process descriptor with a deadline, and kill the program when that
 * deadline passes.
 */
#include "tests/support/test_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_util {

// mkdtemp replaces the XXXXXX in place and creates the folder under a unique name; when it fails
// the constructor throws, so no object is left holding an unused template path.
ScopedTempDir::ScopedTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tallix-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

// Every error goes into ec instead of being thrown, because a throwing destructor during unwinding
// ends the program; a folder that is already gone is passed over quietly.
ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // Tests make files read-only; give write permission back so all goes.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& hostPath, std::string_view bytes) {
  std::filesystem::path p(hostPath);
  // Missing parent folders are made first, so a test can write a deep DOS path into an empty root
  // without preparing the tree.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so a failed open and a failed write both throw
  // with the path.
  if (!out) throw std::runtime_error("cannot write " + hostPath);
}

std::string readFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + hostPath);
  std::ostringstream s;
  // Streaming rdbuf copies the whole file in binary mode, with no newline translation.
  s << in.rdbuf();
  return s.str();
}

bool fileExists(const std::string& hostPath) { return std::filesystem::exists(hostPath); }

void makeDirs(const std::string& hostPath) { std::filesystem::create_directories(hostPath); }

// Each LF becomes CR LF and nothing else changes; a CR already in front is not looked at, so
// "a\r\n" becomes "a\r\r\n".
std::string dosText(std::string_view unixText) {
  std::string out;
  for (char c : unixText) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Every line, the last included, ends in CR LF: {"A","B"} gives "A\r\nB\r\n", and an empty vector
// gives an empty string.
std::string dosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return dosText(text);
}

namespace {
// Longer text is cut and shorter text is filled with pad, so the result is always exactly width
// bytes: "ABC" at width 5 gives "ABC  ".
std::string padded(std::string_view text, size_t width, char pad) {
  std::string out(text.substr(0, width));
  out.resize(width, pad);
  return out;
}
}  // namespace

// The record is always 96 bytes: the directory path, the files path and the description in 30, 30
// and 35 byte columns, then the sort byte; the description is passed second but stored last of the
// three.
std::string dirListRecord(std::string_view dirPath, std::string_view description,
                          std::string_view filesPath, char sortType) {
  std::string r =
      padded(dirPath, 30, ' ') + padded(filesPath, 30, ' ') + padded(description, 35, ' ');
  r += sortType;
  return r;
}

std::string conferenceRecord(std::string_view name, std::string_view menuPath,
                             std::string_view dirListPath, bool isPublic) {
  // The record is 548 zero bytes. The name goes at offset 0 (at most 14 bytes) and the public flag
  // at 14. The menu path takes 29 bytes from 453 and the list path 33 bytes from 482. Longer
  // values are cut, and shorter ones leave zeros behind them.
  std::string r(548, '\0');
  std::memcpy(r.data(), name.data(), std::min<size_t>(name.size(), 14));
  r[14] = isPublic ? 1 : 0;
  std::memcpy(r.data() + 453, menuPath.data(), std::min<size_t>(menuPath.size(), 29));
  std::memcpy(r.data() + 482, dirListPath.data(), std::min<size_t>(dirListPath.size(), 33));
  return r;
}

std::string conferenceFile(const std::vector<std::string>& records, int recordSize) {
  std::string out;
  // The size is written first as two little-endian bytes: 548 gives 0x24 then 0x02.
  out += static_cast<char>(recordSize & 0xFF);
  out += static_cast<char>((recordSize >> 8) & 0xFF);
  for (const auto& r : records) {
    std::string rec = r;
    // Each record is zero-padded or cut to recordSize; a size of 0 or less appends the records as
    // given.
    if (recordSize > 0) rec.resize(static_cast<size_t>(recordSize), '\0');
    out += rec;
  }
  return out;
}

std::string pcboardDat(std::string_view cnamesBase, int lines) {
  std::string out;
  for (int i = 1; i <= lines; ++i) {
    if (i == 1)
      out += "*** PCBoard Version 15.0 data file ***";
    else if (i == 31)
      out += std::string(cnamesBase) + "  ";  // real boards carry trailing blanks
    else
      out += "SETTING-" + std::to_string(i);
    out += "\r\n";
  }
  return out;
}

// Only the fields given are set. tm_wday is stored as passed, not worked out from the date, and
// tm_isdst, tm_sec and the rest stay zero.
std::tm localTime(int year, int month, int day, int hour, int minute, int weekday) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_wday = weekday;
  return t;
}

// 2 January 2000 at 21:07, with weekday 0, which stands for Sunday in struct tm.
std::tm sundayEvening() { return localTime(2000, 1, 2, 21, 7, 0); }

std::string fileEntry(std::string_view name, int64_t size, std::string_view date,
                      std::string_view description) {
  char buf[64];
  // The name is cut to 12 columns and left-aligned, the size is right-aligned in 8, and the date
  // is cut to 8. With the gaps that makes 12+1+8+2+8+2 = 33 bytes, so the description always
  // starts at offset 33.
  std::snprintf(buf, sizeof buf, "%-12.12s %8lld  %-8.8s  ", std::string(name).c_str(),
                static_cast<long long>(size), std::string(date).c_str());
  return std::string(buf) + std::string(description);
}

// Entries are FILE0.ZIP, FILE1.ZIP, ... with sizes 1000+i, and each line ends in CR LF; a count of
// 0 gives empty text.
std::string fileEntries(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += fileEntry("FILE" + std::to_string(i) + ".ZIP", 1000 + i, "01-01-91",
                      "A description of the file") +
            "\n";
  return dosText(text);
}

namespace {
// ".~NAME.PID.N.tmp", a file or an archiver's scratch folder.
bool isTemporaryName(const std::string& name) { return name.rfind(".~", 0) == 0; }
}  // namespace

// Returns once a file whose name begins with `prefix` is created in
// `folder`: a run has taken the board lock by the time it makes its first
// temporary file. Watched from before `start` runs, so none is missed.
bool createdAfter(const std::string& folder, const std::string& prefix,
                  const std::function<void()>& start) {
  int watch = ::inotify_init1(IN_CLOEXEC);
  // The watch is in place before start() runs, so a file created by whatever start launches cannot
  // slip in unseen.
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) return false;
  start();
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    // read blocks until at least one creation event arrives; an error or end of data ends the wait
    // with false.
    ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      auto* event = reinterpret_cast<inotify_event*>(buffer + at);
      if (event->len > 0 && std::string(event->name).starts_with(prefix)) {
        ::close(watch);
        return true;
      }
      // One read can hold several events of varying size; each takes sizeof(inotify_event) plus
      // len bytes of zero-padded name. Events with len 0 name the watched folder itself and are
      // skipped.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  return false;
}

std::vector<std::string> treeFiles(const std::string& root) {
  std::vector<std::string> found;
  for (auto& e : std::filesystem::recursive_directory_iterator(root))
    if (!e.is_directory()) found.push_back(std::filesystem::relative(e.path(), root).string());
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> temporaryFiles(const std::string& root) {
  std::vector<std::string> found;
  for (auto& e : std::filesystem::recursive_directory_iterator(root))
    if (isTemporaryName(e.path().filename().string())) found.push_back(e.path().string());
  return found;
}

BoardConference mainConference() {
  return {"Main Board", "C:\\PCB\\DIRMENU0", "C:\\PCB\\CONF0\\DIR.LST", {}};
}

BoardConference smallConference() {
  BoardConference c = mainConference();
  // DIR1 holds one CR LF-ended entry; DIR2 gets empty text, so its DIR file exists but lists
  // nothing.
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR1",
                    {"Games", dosText(fileEntry("DOOM.ZIP", 2345678, "12-10-93", "Doom") + "\n")}});
  c.dirs.push_back({"C:\\PCB\\CONF0\\DIR2", {"Utilities", ""}});
  return c;
}

common::ConfigRecord sampleConfig(std::string_view pcboardDir) {
  common::ConfigRecord record;
  record.setField(common::kPcboardDir, pcboardDir);
  record.setField(common::kMenuTitle, "The Sample BBS File Areas");
  const char* colours[12] = {"@X1F", "@X1E", "@X1B", "@X1A", "@X1D", "@X1C",
                             "@X0F", "@X07", "@X0E", "@X0B", "@X0A", "@X07"};
  // The twelve colour fields are 5 bytes each at offsets 91, 96, ... up to 91 + 5*11 = 146.
  for (int i = 0; i < 12; ++i)
    record.setField(common::ConfigField{"c", 91 + 5 * static_cast<size_t>(i), 5}, colours[i]);
  record.setField(common::kListFilePath, "C:\\PCB\\ALLFILES.LST");
  record.setField(common::kArchivePath, "C:\\PCB\\ALLFILES.ZIP");
  record.setField(common::kArchiverName, "PKZIP.EXE");
  return record;
}

std::string configBytes(const common::ConfigRecord& record) {
  return std::string(record.bytes().data(), record.bytes().size());
}

BoardBuilder::BoardBuilder(std::string root) : root_(std::move(root)), config_(sampleConfig()) {}

std::string BoardBuilder::host(std::string_view dosPath) const {
  std::string_view p = dosPath;
  // A drive prefix such as "C:" is dropped and backslashes become slashes, with no case change;
  // every drive lands under the same root, so "C:\PCB\DIR1" becomes root + "/PCB/DIR1".
  if (p.size() >= 2 && p[1] == ':') p.remove_prefix(2);
  std::string out = root_;
  for (char c : p) out += (c == '\\') ? '/' : c;
  return out;
}

void BoardBuilder::writeDos(std::string_view dosPath, std::string_view bytes) const {
  writeFile(host(dosPath), bytes);
}

BoardBuilder& BoardBuilder::config(const common::ConfigRecord& record) {
  config_ = record;
  return *this;
}

BoardBuilder& BoardBuilder::conference(BoardConference conference) {
  conferences_.push_back(std::move(conference));
  return *this;
}

BoardBuilder& BoardBuilder::stripList(std::string_view content) {
  stripList_ = std::string(content);
  hasStripList_ = true;
  return *this;
}

void BoardBuilder::write() const {
  writeFile(root_ + "/TALLIX.CFG", configBytes(config_));
  std::string pcb(config_.pcboardDir());
  // The settings file always names C:\PCB\CNAMES as the conference-names base, and the conference
  // file is written below at that base plus ".@@@", whatever the config holds.
  writeDos(pcb + "\\PCBOARD.DAT", pcboardDat("C:\\PCB\\CNAMES"));
  std::vector<std::string> records;
  // Conference records follow the order of the conference() calls, so the n-th call becomes the
  // n-th record.
  for (const auto& conf : conferences_) {
    records.push_back(conferenceRecord(conf.name, conf.menuFile, conf.dirList, conf.isPublic));
    std::string dirList;
    for (const auto& [dirPath, entry] : conf.dirs) {
      dirList += dirListRecord(dirPath, entry.first);
      writeDos(dirPath, entry.second);
    }
    writeDos(conf.dirList, dirList);
  }
  writeDos("C:\\PCB\\CNAMES.@@@", conferenceFile(records));
  if (hasStripList_) writeDos(pcb + "\\STRIPIT.CFG", stripList_);
  if (hasSettings_) writeFile(root_ + "/TALLIX.INI", settings_);
}

BoardBuilder& BoardBuilder::settings(std::string_view content) {
  settings_ = std::string(content);
  hasSettings_ = true;
  return *this;
}

namespace {

// A descriptor that becomes readable when process `pid` ends (pidfd_open),
// or -1 when it is gone already.
int processEndDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Waits up to `timeLimitSeconds` for the process behind `pidfd` to end.
bool endsWithin(int pidfd, int timeLimitSeconds) {
  struct pollfd ended {
    pidfd, POLLIN, 0
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is worked out again on every turn, so an EINTR retry does not extend the wait.
    // A past deadline is clamped to 0, because poll takes a negative timeout to mean waiting
    // forever.
    int ready = ::poll(&ended, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) throw std::runtime_error("poll on a process descriptor failed");
  }
}

// Waits for the child; past the deadline (if any) it is killed.
int waitForChild(pid_t pid, int timeLimitSeconds, bool& timedOut) {
  // With no limit (0 or less), the call goes straight to a blocking waitpid.
  if (timeLimitSeconds > 0) {
    int pidfd = processEndDescriptor(pid);
    if (pidfd < 0) throw std::runtime_error("pidfd_open failed");
    if (!endsWithin(pidfd, timeLimitSeconds)) {
      timedOut = true;
      ::kill(pid, SIGKILL);  // not reaped yet: the pid is still this child's
    }
    ::close(pidfd);
  }
  int status = 0;
  // waitpid is retried on EINTR; it also reaps a child killed at the deadline, so no zombie is
  // left.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

bool processEnds(int pid) {
  int pidfd = processEndDescriptor(pid);
  // pidfd_open fails with ESRCH when no such process exists; any other failure counts as not
  // ended.
  if (pidfd < 0) return errno == ESRCH;  // gone already
  bool ended = endsWithin(pidfd, 10);
  ::close(pidfd);
  return ended;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd, const std::map<std::string, std::string>& env,
                     int timeLimitSeconds) {
  // Output goes to files, not pipes: no deadlock however much a program prints.
  ScopedTempDir io;
  // Both files live in io, which is removed when runProgram returns, after they have been read
  // into the result.
  std::string outPath = io.path() + "/out", errPath = io.path() + "/err";
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A failed chdir exits with 126 and a failed exec with 127; a test sees these as exitCode.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const auto& [k, v] : env) {
      // An empty TERM value removes TERM rather than setting it empty; any other empty value is
      // set as an empty string.
      if (v.empty() && k == "TERM")
        ::unsetenv(k.c_str());
      else
        ::setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  RunResult result;
  int status = waitForChild(pid, timeLimitSeconds, result.timedOut);
  // A death by signal is reported as 128 plus the signal, as shells do, so a child killed at the
  // deadline reports 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

std::optional<std::string> missingClient(const std::string& file, const std::string& package) {
  if (std::filesystem::exists(file)) return std::nullopt;
  std::string why = file + " is not installed (Debian package " + package + ")";
  const char* required = std::getenv("TALLIX_REQUIRE_CLIENTS");
  // When TALLIX_REQUIRE_CLIENTS is set and not empty, a missing file also records a non-fatal test
  // failure; the reason is returned in both cases.
  if (required && *required) ADD_FAILURE() << why << ", and TALLIX_REQUIRE_CLIENTS is set";
  return why;
}

}  // namespace testing_util
