// A stand-in archiver for the archiving tests. It appends to the file named
// by FAKE_ARCHIVER_LOG the path it was started by (so a test sees which file
// the search found) and then its argument vector from argv[0] on, one per
// line, then prints FAKE_ARCHIVER_SAY and exits with FAKE_ARCHIVER_EXIT.
// Shell scripts cannot stand in here: the kernel gives a script its own path
// as $0, and argv[0] is lost.
#include <sys/auxv.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (const char* log = std::getenv("FAKE_ARCHIVER_LOG")) {
    if (std::FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "exec %s\n", reinterpret_cast<const char*>(getauxval(AT_EXECFN)));
      for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
    }
  }
  if (const char* say = std::getenv("FAKE_ARCHIVER_SAY")) std::fputs(say, stdout);
  const char* code = std::getenv("FAKE_ARCHIVER_EXIT");
  return code ? std::atoi(code) : 0;
}
