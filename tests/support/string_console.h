// A prepix console that collects what it is given, for tests and fuzzers.
#pragma once

#include <string>
#include <string_view>

#include "preparer/console.h"

namespace testing_util {

class StringConsole : public preparer::Console {
 public:
  void out(std::string_view text) override { outText += text; }
  void err(std::string_view text) override { errText += text; }
  void clearScreen() override { ++clears; }

  std::string outText;
  std::string errText;
  int clears = 0;
};

}  // namespace testing_util
