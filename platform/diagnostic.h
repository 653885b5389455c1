// What every program of this system tells the sysop when something fails:
// one line on standard error naming what was being done, the file as the
// board names it (DOS path), where the host has it (or why it has none) and
// the system's reason.
//
// The one error style of all the programs (tallix, prepix, tallixcfg,
// pcbview): a failure is described where it happens, as a Diagnostic, since
// only the failing call still knows the file, the drive map and the errno.
// A failure that ends the program is thrown as a Failure carrying the exit
// code, and caught in one place (the program's main, or the run's error
// exit), which prints the program's own specified text and then the line.
// A failure the program survives (a file pcbview cannot show, each problem
// tallix --check collects) is caught where the work goes on, and printed the
// same way. Thrown rather than returned: the failing calls sit deep in
// readers and writers whose callers could only pass a result up unchanged,
// and DOS-era programs ended at the failing call; one exception type keeps
// that shape without a global error state.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/dos_drives.h"
#include "platform/system_error.h"

namespace platform {

struct Diagnostic {
  std::string operation;  // "cannot open DIR file"
  std::string dosPath;    // as the board names it; empty when no file is concerned
  std::string hostPlace;  // "host /srv/bbs/c/PCB/DIR2", or why there is none
  std::string reason;     // "No such file or directory", "is a folder", ...
  std::string where;      // "named in C:\PCB\DIR.LST record 2"; may be empty
  std::string hint;       // a further line on what to do; may be empty
};

// "tallix: cannot open DIR file C:\PCB\DIR2 (host /srv/bbs/c/PCB/DIR2): No
// such file or directory; named in ...\n", and the hint on a line of its own.
std::string diagnosticText(std::string_view program, const Diagnostic& d);

// A diagnostic about a file: the host place from the drive map, the reason
// from the failing call's errno; a folder or a device where a file was wanted
// is named as such ("is a folder", "not an ordinary file").
Diagnostic fileDiagnostic(const DosDrives& drives, std::string operation, std::string_view dosPath,
                          int hostErrno);

// The same with the failing call's own error; its note, when it has one
// ("dangling symbolic link"), is the reason.
Diagnostic fileDiagnostic(const DosDrives& drives, std::string operation, std::string_view dosPath,
                          const SystemError& error);

// "host <path>" for a DOS path that resolves, else why it does not: "no
// mapping for drive D:", "no folder C:\PCB\PROG on the host (/srv/bbs/c/PCB
// has no PROG)".
std::string hostPlaceOf(const DosDrives& drives, std::string_view dosPath);

// With no drive mapped (TALLIX_DRIVES unset): that drive C: is then the
// working folder, and how to map the board's drives. Empty otherwise.
std::string driveMapHint(const DosDrives& drives);

// The system's reason for a host errno, as strerror gives it; "reason
// unknown" for 0.
std::string reasonText(int hostErrno);

// A run-ending failure: its exit code and what went wrong.
class Failure : public std::exception {
 public:
  Failure(int exitCode, Diagnostic diagnostic);
  int exitCode() const { return exitCode_; }
  const Diagnostic& diagnostic() const { return diagnostic_; }
  Diagnostic& diagnostic() { return diagnostic_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int exitCode_;
  Diagnostic diagnostic_;
  std::string what_;
};

}  // namespace platform
