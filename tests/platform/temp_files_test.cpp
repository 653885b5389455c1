#include "platform/temp_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/output_batch.h"
#include "tests/support/test_util.h"

namespace {

// What a signal's clean-up removes: the files still registered, whatever
// order the others were put in place in, for more files than one batch.
TEST(TempFiles, SignalRemovesExactlyTheFilesStillRegistered) {
  testing_util::ScopedTempDir tmp;
  // More than a batch: a set of outputs that goes in whole holds them all.
  const size_t count = 3 * platform::kOutputBatchSize + 8;
  std::vector<std::string> paths;
  for (size_t i = 0; i < count; ++i) {
    paths.push_back(tmp.path() + "/T" + std::to_string(i));
    testing_util::writeFile(paths.back(), "x");
  }
  // Made and put in place in turn, so that the slots are used round the
  // table; then a second round of which every third is left registered.
  for (const auto& path : paths) platform::registerTempFile(path);
  for (const auto& path : paths) platform::unregisterTempFile(path);
  for (const auto& path : paths) platform::registerTempFile(path);
  for (size_t i = count; i-- > 0;)  // in the opposite order
    if (i % 3 != 0) platform::unregisterTempFile(paths[i]);

  platform::removeTempFilesNow();

  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(i % 3 != 0, testing_util::fileExists(paths[i])) << paths[i];
  for (size_t i = 0; i < count; i += 3) platform::unregisterTempFile(paths[i]);
}

// A scratch folder goes whole: the copy, what an archiver made beside it,
// and a folder of its own with files in it. One no longer registered stays.
TEST(TempFiles, SignalRemovesTheScratchFoldersStillRegistered) {
  testing_util::ScopedTempDir tmp;
  const std::string scratch = tmp.path() + "/.~ALLFILES.ZIP.7.0.tmp";
  const std::string done = tmp.path() + "/.~ALLFILES.ZIP.7.1.tmp";
  testing_util::makeDirs(scratch + "/work");
  testing_util::makeDirs(done);
  testing_util::writeFile(scratch + "/ALLFILES.ZIP", "a whole copy");
  testing_util::writeFile(scratch + "/zi0001", "");
  testing_util::writeFile(scratch + "/work/part", "x");
  platform::registerTempFolder(scratch);
  platform::registerTempFolder(done);
  platform::unregisterTempFolder(done);

  platform::removeTempFilesNow();

  EXPECT_FALSE(testing_util::fileExists(scratch));
  EXPECT_TRUE(testing_util::fileExists(done));
  platform::unregisterTempFolder(scratch);
}

}  // namespace
