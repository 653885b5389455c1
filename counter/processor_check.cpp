// tallix186 only, and built for any x86-64 processor: before anything built
// for the raised level runs (the program's own constructors included), a
// processor without that level gets a message and exit code 253 instead of
// an illegal-instruction signal somewhere in the run.
#include <unistd.h>

#include <cstring>

#ifndef TALLIX_RAISED_LEVEL
#error "TALLIX_RAISED_LEVEL names the level the rest of the program is built for"
#endif

namespace {

constexpr int kExitProcessorTooOld = 253;

void say(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

// Priority 101: the first of the program's own constructors.
__attribute__((constructor(101))) void requireRaisedLevel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports(TALLIX_RAISED_LEVEL)) return;
  say("tallix186: this processor lacks the " TALLIX_RAISED_LEVEL
      " instructions this build needs; run tallix instead.\n");
  ::_exit(kExitProcessorTooOld);
}

}  // namespace
