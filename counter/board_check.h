// tallix --check: everything a run reads is read, every path it would
// write is resolved, the archiver is looked for as the run looks for it,
// and nothing is written. Every problem is reported, not only the first,
// each with the error number a run would end with.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/diagnostic.h"
#include "platform/dos_drives.h"

namespace counter {

// A problem a run reports without ending with an error number: the
// archiver's failures (an archive path the drive map cannot resolve).
inline constexpr int kNoErrorNumber = 0;
// --check's exit code for problems a run ends 0 with all the same.
inline constexpr int kProblemsButRunEndsWell = 1;

// What a check found. Each input the check looks at adds to it here: a
// problem ends a run (its error number) or makes part of it fail
// (kNoErrorNumber), a warning does not, and summary lines say what a run
// would do. A new input to check (another settings
// file) adds its problems, warnings and lines the same way.
class CheckReport {
 public:
  // Returns the problem's place, for problemAt.
  size_t addProblem(int errorNumber, platform::Diagnostic what);
  void addWarning(std::string text);
  void addSummaryLine(std::string line);

  struct Problem {
    int errorNumber;
    platform::Diagnostic what;
  };
  const std::vector<Problem>& problems() const { return problems_; }
  Problem& problemAt(size_t index) { return problems_[index]; }
  const std::vector<std::string>& warnings() const { return warnings_; }
  const std::vector<std::string>& summary() const { return summary_; }
  // The exit code a run would end with: 0, or the number of the first
  // problem that has one.
  int predictedRunExit() const;
  // The check's own: the run's error number where a run would fail,
  // kProblemsButRunEndsWell where it would end 0 with a problem all the same
  // (an archiver failure), 0 only when nothing was found. Warnings keep 0.
  int exitCode() const;

  // Problems and warnings on `err` ("tallix: error 14: cannot open ..."),
  // then the summary and the verdict on `out`.
  void print(std::string_view program, std::FILE* out, std::FILE* err) const;

 private:
  std::vector<Problem> problems_;
  std::vector<std::string> warnings_;
  std::vector<std::string> summary_;
};

// Checks the board a run with the list switch `listOn` would process.
CheckReport checkBoard(const platform::DosDrives& drives, bool listOn);

}  // namespace counter
