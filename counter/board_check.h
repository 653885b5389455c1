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

// What a check found. Each input the check looks at adds to it here: a
// problem ends a run (its error number), a warning does not, and summary
// lines say what a run would do. A new input to check (another settings
// file) adds its problems, warnings and lines the same way.
class CheckReport {
 public:
  void addProblem(int errorNumber, platform::Diagnostic what);
  void addWarning(std::string text);
  void addSummaryLine(std::string line);

  struct Problem {
    int errorNumber;
    platform::Diagnostic what;
  };
  const std::vector<Problem>& problems() const { return problems_; }
  const std::vector<std::string>& warnings() const { return warnings_; }
  const std::vector<std::string>& summary() const { return summary_; }
  // 0 when a run would succeed, else the number of the first problem.
  int exitCode() const { return problems_.empty() ? 0 : problems_.front().errorNumber; }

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
