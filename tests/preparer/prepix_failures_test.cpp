/*
 * Checks how each input failure ends a Prepix run: the exit code and the text it throws, or no
 * exit at all for failures Prepix ignores. It also checks which configuration path a run opens,
 * taken from the first argument and upper-cased.
 */
#include "preparer/prepix_failures.h"

#include <gtest/gtest.h>

#include <string>

#include "preparer/prepix_run.h"

namespace {

using common::InputFailure;

TEST(PrepixFailures, CodesAndTexts) {
  struct Case {
    InputFailure failure;
    int code;  // 0: Prepix goes on
    std::string text;
  } cases[] = {
      {InputFailure::ConfigOpen, 99, "Cannot open configuration file"},
      {InputFailure::PcboardDatOpen, 99, "Cannot open PCBoard.dat file!\n"},
      {InputFailure::ConferenceFileOpen, 99, "Cannot open CNAMES.@@@ file"},
      {InputFailure::ConferenceRecordSize, 96, "Unable to read CNAMES.@@@ file"},
      {InputFailure::TooManyConferences, 95, "Exceeded Max Conference Limit!"},
      {InputFailure::ConferenceAllocation, 93, "Memory Allocation Error!"},
      {InputFailure::DirListOpen, 99, "Cannot open DIR.LST file!"},
      {InputFailure::TooManyDirectories, 94, "Exceeded Max Directory Limit!"},
      {InputFailure::DirListAllocation, 93, "Unable to Allocate Memory for DLIST"},
      // Results Prepix never tests.
      {InputFailure::ConfigRead, 0, ""},
      {InputFailure::ConfigClose, 0, ""},
      {InputFailure::PcboardDatClose, 0, ""},
      {InputFailure::ConferenceFileSeek, 0, ""},
      {InputFailure::ConferenceRecordRead, 0, ""},
      {InputFailure::ConferenceFileClose, 0, ""},
      {InputFailure::DirListRecordRead, 0, ""},
      {InputFailure::DirListClose, 0, ""},
  };
  preparer::PrepixInputFailures handler;
  for (const auto& c : cases) {
    // The failure is traced by its enum value, so a failing case can be told apart from the others
    // in the loop.
    SCOPED_TRACE(static_cast<int>(c.failure));
    if (c.code == 0) {
      EXPECT_FALSE(preparer::exitFor(c.failure).has_value());
      EXPECT_NO_THROW(handler.fail(c.failure, {}));
      continue;
    }
    // Every case with a nonzero code must leave fail() by throwing PrepixExit; if control reaches
    // ADD_FAILURE, fail() returned.
    try {
      handler.fail(c.failure, {});
      ADD_FAILURE() << "no exit";
    } catch (const preparer::PrepixExit& exit) {
      EXPECT_EQ(c.code, exit.exitCode());
      EXPECT_EQ(c.text, exit.text);
      // With an empty second argument to fail(), the thrown exit carries no error text.
      EXPECT_EQ("", exit.errorText);
    }
  }
}

TEST(PrepixRun, ConfigurationPath) {
  // With no argument the default name is used; otherwise only the first argument counts, so
  // "extra" is ignored.
  EXPECT_EQ("TALLIX.CFG", preparer::configurationPath({}));
  EXPECT_EQ("C:\\BBS\\MY.CFG", preparer::configurationPath({"c:\\bbs\\my.cfg", "extra"}));
  // Only a to z change; longer than 81 characters is fine.
  std::string longPath = "d:\\" + std::string(90, 'x') + "\\\xe4.cfg";
  EXPECT_EQ("D:\\" + std::string(90, 'X') + "\\\xe4.CFG", preparer::configurationPath({longPath}));
}

}  // namespace
