/*
 * Tests a file replacement that writes new content into a hidden temporary file beside the target
 * and makes it visible only on commit. Begin hands back a writable handle and a Replacement.
 * Commit puts the content in place with the old mode. Rollback or destruction leaves the target
 * and the directory as they were. Leftovers of the temporary naming pattern are removed whatever
 * process id they carry. Names already taken by leftovers, files or folders alike, are skipped by
 * both Replacement and ScratchCopy.
 */
#include "platform/replacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/deferred_close.h"
#include "platform/scratch_copy.h"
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

// Builds the target that begin expects: the host path, plus the old stat when the path exists. For
// NEW.LST, exists is false and old is not filled.
ReplaceTarget targetOf(const std::string& path) {
  ReplaceTarget target;
  target.hostPath = path;
  target.exists = ::stat(path.c_str(), &target.old) == 0;
  return target;
}

// ASSERT inside a void helper only returns from the helper, so a short write shows as a failure
// here without stopping the calling test.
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
  // Compares only the first path.size() + 3 characters. The temporary name adds ".~" before MENU
  // and a "." after it, so only the prefix is checked and the process and counter fields are
  // ignored.
  EXPECT_EQ(dir.path() + "/.~MENU.", temporaryFiles(dir.path())[0].substr(0, path.size() + 3));
  ASSERT_TRUE(replacement->commitAlone(handle));
  // Waits for descriptors handed to the background closer before the content, mode and temporary
  // count are checked.
  platform::finishDeferredCloses();
  EXPECT_EQ("new content", readFile(path));
  struct stat st;
  ASSERT_EQ(0, ::stat(path.c_str(), &st));
  // The 07777 mask drops the file-type bits, so only the 0640 permissions set before begin are
  // compared.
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
    // Assigning an error to the result destroys the held Replacement. On the pass without an
    // explicit rollback, the destructor alone must undo the work.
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

// Whoever holds the board lock owns every leftover of our pattern, whatever
// process id it names: the 1 of a killed container's run (alive here as
// init), this very process's id (the same 1 after a reboot), one that is
// gone. Names of another pattern stay.
TEST(Replacement, EveryLeftoverOfOursGoesWhateverProcessItNames) {
  ScopedTempDir dir;
  const std::string self = std::to_string(::getpid());
  // The kept names below show that a leftover needs two dotted number fields before ".tmp".
  // ".~A.B.1.tmp" and ".~A.1.B.tmp" each lack one and stay, and so does ".~NOTOURS.tmp".
  const std::string scratch = dir.path() + "/.~ALLFILES.ZIP.1.24.tmp";
  writeFile(dir.path() + "/.~ALLFILES.LST.1.0.tmp", "x");
  writeFile(dir.path() + "/.~DIR1.HDR." + self + ".3.tmp", "x");
  writeFile(dir.path() + "/.~MENU.4194999.1.tmp", "x");
  testing_util::makeDirs(scratch + "/work");
  writeFile(scratch + "/ALLFILES.ZIP", "a whole copy");
  writeFile(scratch + "/zi123", "partial");
  writeFile(scratch + "/work/part", "partial");
  for (const char* other : {".~NOTOURS.tmp", ".~A.B.1.tmp", ".~A.1.B.tmp", "DIR1.HDR"})
    writeFile(dir.path() + "/" + other, "x");
  platform::removeLeftovers(platform::hostFileSystem(), dir.path());
  EXPECT_EQ((std::vector<std::string>{".~A.1.B.tmp", ".~A.B.1.tmp", ".~NOTOURS.tmp", "DIR1.HDR"}),
            testing_util::treeFiles(dir.path()));
  EXPECT_FALSE(fileExists(scratch));
}

// The counter part of a name.
unsigned long counterOf(const std::string& temporaryPath) {
  // Drops the four characters of ".tmp", then parses the digits after the last dot. For example,
  // ".~ALLFILES.ZIP.1.24.tmp" gives 24.
  std::string stem = temporaryPath.substr(0, temporaryPath.size() - 4);  // ".tmp"
  return std::stoul(stem.substr(stem.rfind('.') + 1));
}

// A leftover of a run with this process's id (a container's 1 again) may
// hold the names this process makes next: they are passed over, never a
// failure, and the leftovers stay for whoever holds the lock.
TEST(Replacement, NamesTakenByLeftoversArePassedOver) {
  ScopedTempDir dir;
  std::string path = dir.path() + "/ALLFILES.ZIP";
  // The test expects begin to land on n + 7 once n + 1 to n + 6 exist, so taking this name uses up
  // counter n. The stem is cut back to end with the dot before the counter.
  std::string next = platform::temporaryNameFor(path);
  std::string stem = next.substr(0, next.size() - 4);
  stem = stem.substr(0, stem.rfind('.') + 1);
  unsigned long n = counterOf(next);
  for (unsigned long k = n + 1; k <= n + 6; ++k) writeFile(stem + std::to_string(k) + ".tmp", "x");
  FileHandle handle;
  auto replacement = Replacement::begin(platform::hostFileSystem(), targetOf(path), handle);
  ASSERT_TRUE(replacement) << replacement.error().code;
  EXPECT_EQ(n + 7, counterOf(replacement->temporaryPath()));
  put(handle, "new");
  ASSERT_TRUE(replacement->commitAlone(handle));
  EXPECT_EQ("new", readFile(path));

  // Folders block names as well. Counter n + 7 went away with the commit's rename, yet the scratch
  // copy is expected at n + 13, past these five folders.
  for (unsigned long k = n + 8; k <= n + 12; ++k)
    testing_util::makeDirs(stem + std::to_string(k) + ".tmp");

  auto scratch = platform::ScratchCopy::make(platform::hostFileSystem(), targetOf(path));
  ASSERT_TRUE(scratch) << scratch.error().code;
  EXPECT_EQ("new", readFile(scratch->path()));
  // The scratch copy's file sits inside a folder that carries the counter, so the counter is read
  // from the parent folder's name.
  EXPECT_EQ(n + 13, counterOf(scratch->path().substr(0, scratch->path().rfind('/'))));
  EXPECT_EQ(12u, temporaryFiles(dir.path()).size());  // 11 leftovers and the scratch folder
}

}  // namespace
