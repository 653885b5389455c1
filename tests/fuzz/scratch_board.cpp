/*
 * Gives the fuzz targets their shared board: a fresh temporary folder with a PCB subfolder inside,
 * mapped as drive C. Inputs are written, and outputs read back, through the same DOS-path layer
 * the readers use. When an input cannot be written, or a rule is broken, the process aborts.
 */
#include "tests/fuzz/scratch_board.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/dos_file.h"

namespace fuzzing {
namespace {

std::string makeScratchFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tallix-fuzz-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a scratch folder");
  std::filesystem::create_directories(tmpl + "/PCB");
  return tmpl;
}

}  // namespace

ScratchBoard::ScratchBoard()
    : root_(makeScratchFolder()), drives_(platform::DosDrives::fromMapText("C=" + root_, root_)) {}

ScratchBoard::~ScratchBoard() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing at exit.
  std::filesystem::remove_all(root_, ec);
}

ScratchBoard& ScratchBoard::get() {
  // Lives until exit(), which libFuzzer calls when its time is up.
  static ScratchBoard board;
  return board;
}

void ScratchBoard::put(std::string_view dosPath, std::string_view bytes) const {
  auto file = platform::DosFile::open(drives_, dosPath, platform::OpenMode::WriteBinary);
  if (!file || !file->write(bytes) || !file->close()) {
    std::fprintf(stderr, "cannot write the input %.*s\n", static_cast<int>(dosPath.size()),
                 dosPath.data());
    // Aborting is needed because a failed write would leave the previous input in place, and the
    // target would then test the wrong bytes.
    std::abort();
  }
}

std::string ScratchBoard::contents(std::string_view dosPath) const {
  std::string out;
  auto file = platform::DosFile::open(drives_, dosPath, platform::OpenMode::ReadBinary);
  if (!file) return out;
  char buffer[16 * 1024];
  while (size_t got = file->read(buffer, sizeof buffer)) out.append(buffer, got);
  file->close();
  return out;
}

void ruleBroken(const char* rule, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: rule broken: %s\n", file, line, rule);
  std::abort();
}

}  // namespace fuzzing
