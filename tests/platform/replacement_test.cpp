#include "platform/replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/deferred_close.h"
#include "tests/support/test_util.h"

namespace {

using platform::FileHandle;
using platform::Replacement;
using platform::ReplaceTarget;
using testing_util::fileExists;
using testing_util::readFile;
using testing_util::ScopedTempDir;
using testing_util::temporaryFiles;
using testing_util::writeFile;

ReplaceTarget targetOf(const std::string& path) {
  ReplaceTarget target;
  target.hostPath = path;
  target.exists = ::stat(path.c_str(), &target.old) == 0;
  return target;
}

void put(const FileHandle& handle, const std::string& text) {
  ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(handle.get(), text.data(), text.size()));
}

TEST(Replacement, CommitPutsTheNewContentInPlaceWithTheOldMode) {
  ScopedTempDir dir;
  std::string path = dir.path() + "/MENU";
  writeFile(path, "old");
  ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
  FileHandle handle;
  auto replacement = Replacement::begin(platform::hostFileSystem(), targetOf(path), handle);
  ASSERT_TRUE(replacement);
  put(handle, "new content");
  EXPECT_EQ("old", readFile(path));  // nothing visible before the commit
  ASSERT_EQ(1u, temporaryFiles(dir.path()).size());
  EXPECT_EQ(dir.path() + "/.~MENU.", temporaryFiles(dir.path())[0].substr(0, path.size() + 3));
  ASSERT_TRUE(replacement->commitAlone(handle));
  platform::finishDeferredCloses();
  EXPECT_EQ("new content", readFile(path));
  struct stat st;
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

TEST(Replacement, RollbackAndDestructionLeaveTheTargetAlone) {
  ScopedTempDir dir;
  std::string path = dir.path() + "/HDR";
  writeFile(path, "old");
  for (bool explicitRollback : {true, false}) {
    FileHandle handle;
    auto replacement = Replacement::begin(platform::hostFileSystem(), targetOf(path), handle);
    ASSERT_TRUE(replacement);
    put(handle, "half");
    if (explicitRollback) replacement->rollback();
    replacement = platform::SystemError{};  // destroyed
    EXPECT_EQ("old", readFile(path));
    EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << explicitRollback;
  }
}

TEST(Replacement, NewOutputIsCreatedOnCommitOnly) {
  ScopedTempDir dir;
  std::string path = dir.path() + "/NEW.LST";
  FileHandle handle;
  auto replacement = Replacement::begin(platform::hostFileSystem(), targetOf(path), handle);
  ASSERT_TRUE(replacement);
  put(handle, "x");
  EXPECT_FALSE(fileExists(path));
  ASSERT_TRUE(replacement->commitAlone(handle));
  EXPECT_EQ("x", readFile(path));
}

TEST(Replacement, LeftoversOfGoneProcessesAreRemovedOthersStay) {
  ScopedTempDir dir;
  // A pid that cannot be running: above the kernel's pid limit.
  const std::string gone = "4194999";
  const std::string alive = std::to_string(::getpid());
  writeFile(dir.path() + "/.~DIR1.HDR." + gone + ".3.tmp", "x");
  testing_util::makeDirs(dir.path() + "/.~ALLFILES.ZIP." + gone + ".0.tmp");
  writeFile(dir.path() + "/.~ALLFILES.ZIP." + gone + ".0.tmp/zi123", "partial");
  writeFile(dir.path() + "/.~MENU." + alive + ".1.tmp", "x");
  writeFile(dir.path() + "/.~NOTOURS.tmp", "x");
  writeFile(dir.path() + "/DIR1.HDR", "x");
  platform::removeLeftovers(platform::hostFileSystem(), dir.path());
  EXPECT_EQ((std::vector<std::string>{".~MENU." + alive + ".1.tmp", ".~NOTOURS.tmp", "DIR1.HDR"}),
            testing_util::treeFiles(dir.path()));
  EXPECT_FALSE(fileExists(dir.path() + "/.~ALLFILES.ZIP." + gone + ".0.tmp"));
}

}  // namespace
