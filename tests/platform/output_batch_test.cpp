/*
 * Tests a batch that collects files written through DosFile::openReplacing and handed over with
 * commitTo, then puts them in place on finish(). A FaultyFileSystem records each sync and rename
 * as a text line and can inject faults; positionsOf finds where each kind of call fell, so the
 * tests can check order: data synced before the first rename, folders synced after the last.
 * Further cases cover a batch that fills up, a batch held until it is finished whole, a failure
 * part way through, and rollback. Each case checks that no temporary file is left behind.
 */
#include "platform/output_batch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/test_util.h"

namespace {

using platform::DosDrives;
using platform::DosFile;
using platform::OpenMode;
using platform::OutputBatch;
using testing_util::readFile;
using testing_util::ScopedTempDir;
using testing_util::temporaryFiles;
using testing_util::writeFile;

class Batch : public ::testing::Test {
 protected:
  // C: and the working directory are both the temp folder, and `drives` sends every file operation
  // through `fs`. Members are built in declaration order, so `dir` and `fs` exist before this
  // runs.
  Batch() : drives(DosDrives::fromMapText("C=" + dir.path(), dir.path())) {
    testing_util::makeDirs(dir.path() + "/A");
    testing_util::makeDirs(dir.path() + "/B");
    drives.useFileSystem(fs);
  }
  // Writes `content` as the output `dosPath`, handed to `batch`.
  void write(OutputBatch& batch, const std::string& dosPath, const std::string& content) {
    // The replacing output writes to a temporary file in the target's folder, named ".~" plus the
    // name plus ".", as the last test's fdatasync line shows.
    auto out = DosFile::openReplacing(drives, dosPath, OpenMode::WriteBinary);
    ASSERT_TRUE(out) << dosPath;
    ASSERT_TRUE(out->write(content));
    // commitTo gives the finished file to the batch instead of renaming it now; a failed ASSERT
    // here returns only from this helper.
    ASSERT_TRUE(out->commitTo(batch));
  }
  std::string host(const std::string& relative) { return dir.path() + "/" + relative; }

  ScopedTempDir dir;
  testing_util::FaultyFileSystem fs;
  DosDrives drives;
};

// Lines of the recorded calls that begin with `kind`.
std::vector<size_t> positionsOf(const std::vector<std::string>& calls, const std::string& kind) {
  std::vector<size_t> at;
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].rfind(kind, 0) == 0) at.push_back(i);
  return at;
}

TEST_F(Batch, DataIsSyncedBeforeAnyRenameAndFoldersAfterTheLast) {
  writeFile(host("A/MENU"), "old menu");
  OutputBatch batch(fs);
  write(batch, "C:\\A\\MENU", "new menu");
  write(batch, "C:\\B\\DIR1.HDR", "header");
  write(batch, "C:\\A\\LIST", "list");
  EXPECT_EQ("old menu", readFile(host("A/MENU")));  // nothing in place before the batch goes
  // clearFaults also empties the call record, as the exact call count in the last test shows, so
  // `calls` holds only what finish() did.
  fs.clearFaults();
  // A false result from finish() means no failure; three files in two folders must give one
  // syncfs, three renames and two folder fsyncs.
  EXPECT_FALSE(batch.finish());
  std::vector<std::string> calls = fs.calls();
  auto syncs = positionsOf(calls, "syncfs ");
  auto renames = positionsOf(calls, "rename ");
  auto folders = positionsOf(calls, "fsync ");
  ASSERT_EQ(1u, syncs.size());  // one file system for the three
  ASSERT_EQ(3u, renames.size());
  ASSERT_EQ(2u, folders.size());
  EXPECT_LT(syncs.back(), renames.front());
  EXPECT_LT(renames.back(), folders.front());
  // In the order handed over.
  EXPECT_TRUE(calls[renames[0]].ends_with(" " + host("A/MENU")));
  EXPECT_TRUE(calls[renames[1]].ends_with(" " + host("B/DIR1.HDR")));
  EXPECT_TRUE(calls[renames[2]].ends_with(" " + host("A/LIST")));
  std::vector<std::string> synced{calls[folders[0]], calls[folders[1]]};
  // The order of the two folder syncs is not fixed, so they are sorted before the comparison.
  std::sort(synced.begin(), synced.end());
  EXPECT_EQ((std::vector<std::string>{"fsync " + host("A"), "fsync " + host("B")}), synced);
  EXPECT_EQ("new menu", readFile(host("A/MENU")));
  EXPECT_EQ("header", readFile(host("B/DIR1.HDR")));
  EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

TEST_F(Batch, WithoutSyncfsEachFileIsSyncedAloneFirst) {
  OutputBatch batch(fs);
  write(batch, "C:\\A\\ONE", "1");
  write(batch, "C:\\A\\TWO", "2");
  fs.clearFaults();
  // When syncfs fails, each file's data is synced on its own with fdatasync before the first
  // rename, and the batch still succeeds.
  fs.failSyncFileSystem = true;
  EXPECT_FALSE(batch.finish());
  std::vector<std::string> calls = fs.calls();
  auto dataSyncs = positionsOf(calls, "fdatasync ");
  auto renames = positionsOf(calls, "rename ");
  ASSERT_EQ(2u, dataSyncs.size());
  ASSERT_EQ(2u, renames.size());
  EXPECT_LT(dataSyncs.back(), renames.front());
  EXPECT_EQ("2", readFile(host("A/TWO")));
}

TEST_F(Batch, AFullBatchGoesInByItself) {
  OutputBatch batch(fs);
  // Handing over kOutputBatchSize files makes the batch go in by itself: A/F0 is in place and one
  // syncfs has run, with no call to finish().
  for (size_t i = 0; i < platform::kOutputBatchSize; ++i)
    write(batch, "C:\\A\\F" + std::to_string(i), "x");
  EXPECT_EQ("x", readFile(host("A/F0")));
  EXPECT_EQ(1u, positionsOf(fs.calls(), "syncfs ").size());
  EXPECT_TRUE(temporaryFiles(dir.path()).empty());
}

// A set that goes in whole holds past a full batch: nothing of it is in
// place before finish(), and a rollback leaves every old file as it was.
TEST_F(Batch, AHoldingBatchGoesInOnlyWhole) {
  // Twice the batch size plus one, so a held batch passes two points where a default batch would
  // have gone in.
  const size_t count = 2 * platform::kOutputBatchSize + 1;
  for (bool finished : {true, false}) {
    SCOPED_TRACE(finished ? "finished" : "rolled back");
    writeFile(host("A/F0"), "old");
    OutputBatch batch(fs, platform::WhenFull::Hold);
    for (size_t i = 0; i < count; ++i) write(batch, "C:\\A\\F" + std::to_string(i), "new");
    EXPECT_EQ("old", readFile(host("A/F0")));
    EXPECT_FALSE(testing_util::fileExists(host("A/F1")));
    if (finished)
      EXPECT_FALSE(batch.finish());
    else
      batch.rollback();
    EXPECT_EQ(finished ? "new" : "old", readFile(host("A/F0")));
    EXPECT_EQ(finished, testing_util::fileExists(host("A/F" + std::to_string(count - 1))));
    EXPECT_TRUE(temporaryFiles(dir.path()).empty());
    // Removes the new files so the next round starts with only A/F0.
    for (size_t i = 1; i < count; ++i) std::remove(host("A/F" + std::to_string(i)).c_str());
  }
}

// A file that cannot be put in place keeps its old content, and so does
// every one after it; the failure names the output.
TEST_F(Batch, AFailureStopsTheRestAndNamesTheOutput) {
  struct Case {
    const char* what;
    void (*fault)(testing_util::FaultyFileSystem&);
  };
  // Both faults hit the second output: one at its rename, the other at its data sync with syncfs
  // also failing. failSyncDataOf matches part of the temporary name ".~TWO.".
  const Case cases[] = {
      {"rename", [](testing_util::FaultyFileSystem& f) { f.failRenameTo = "/B/TWO"; }},
      {"data sync", [](testing_util::FaultyFileSystem& f) {
         f.failSyncFileSystem = true;
         f.failSyncDataOf = ".~TWO.";
       }}};
  for (const Case& c : cases) {
    for (const char* name : {"A/ONE", "B/TWO", "A/THREE"}) writeFile(host(name), "old");
    OutputBatch batch(fs);
    write(batch, "C:\\A\\ONE", "new");
    write(batch, "C:\\B\\TWO", "new");
    write(batch, "C:\\A\\THREE", "new");
    c.fault(fs);
    // The faults are cleared right after finish(), so the checks and writes that follow run on a
    // working file system.
    auto failure = batch.finish();
    fs.clearFaults();
    ASSERT_TRUE(failure) << c.what;
    EXPECT_EQ("C:\\B\\TWO", failure->dosPath) << c.what;
    EXPECT_EQ("old", readFile(host("B/TWO"))) << c.what;
    EXPECT_EQ("old", readFile(host("A/THREE"))) << c.what;
    EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << c.what;
    // Once failed, nothing more goes in.
    write(batch, "C:\\A\\THREE", "later");
    EXPECT_TRUE(batch.finish());
    EXPECT_EQ("old", readFile(host("A/THREE"))) << c.what;
    EXPECT_TRUE(temporaryFiles(dir.path()).empty()) << c.what;
  }
}

TEST_F(Batch, RollbackLeavesEveryOutputAsItWas) {
  writeFile(host("A/MENU"), "old");
  {
    OutputBatch batch(fs);
    write(batch, "C:\\A\\MENU", "new");
    write(batch, "C:\\A\\NEW", "new");
  }  // destroyed without finish()
  EXPECT_EQ("old", readFile(host("A/MENU")));
  EXPECT_FALSE(testing_util::fileExists(host("A/NEW")));
  EXPECT_TRUE(temporaryFiles(dir.path()).empty());
  EXPECT_TRUE(positionsOf(fs.calls(), "rename ").empty());
}

// Without a batch, an output is made durable on its own: its data, the
// rename, its folder.
TEST_F(Batch, AnOutputAloneIsSyncedRenamedAndItsFolderSynced) {
  auto out = DosFile::openReplacing(drives, "C:\\A\\ALONE", OpenMode::WriteBinary);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->write("x"));
  fs.clearFaults();
  // Without a batch, commit() makes exactly three calls, in this order: fdatasync of the temporary
  // file, the rename, and fsync of the folder.
  ASSERT_TRUE(out->commit());
  std::vector<std::string> calls = fs.calls();
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(0u, calls[0].rfind("fdatasync " + host("A/.~ALONE."), 0));
  EXPECT_EQ(0u, calls[1].rfind("rename ", 0));
  EXPECT_EQ("fsync " + host("A"), calls[2]);
}

}  // namespace
