// Small outputs replaced by staging: written over their twin in place, swapped
// in by the batch. Readers and a failure see whole old or whole new files; a
// twin someone still reads is never written under; nothing after a failure
// goes in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/dos_drives.h"
#include "platform/dos_file.h"
#include "platform/staged_replacements.h"
#include "tests/faulty_file_system.h"
#include "tests/test_util.h"

using platform::DosDrives;
using platform::DosFile;
using platform::OpenMode;
using platform::StagedReplacements;
using testing_util::fileExists;
using testing_util::readFile;
using testing_util::ScopedTempDir;
using testing_util::temporaryFiles;
using testing_util::writeFile;

namespace {

// Whether this file system grants write leases (some, such as overlay
// mounts, do not: then every output is replaced by a temporary file).
bool leasesWork(const std::string& dir) {
  std::string probe = dir + "/lease-probe";
  int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  bool granted = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (fd >= 0) ::close(fd);
  std::remove(probe.c_str());
  return granted;
}

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class StagedReplacement : public ::testing::Test {
 protected:
  ScopedTempDir dir;
  testing_util::FaultyFileSystem fs;
  DosDrives drives = DosDrives::fromMapText("C=" + dir.path(), dir.path());
  std::optional<StagedReplacements> staged;
  std::optional<platform::StagingScope> scope;

  void SetUp() override {
    drives.useFileSystem(fs);
    staged.emplace(fs);
    scope.emplace(drives, *staged);
  }
  void TearDown() override {
    scope.reset();
    staged.reset();
  }
  std::string host(const std::string& name) { return dir.path() + "/" + name; }
  std::string twin(const std::string& name) { return host(".~" + name + ".twin"); }

  // Writes `content` to `name` through the layer; true when close() took it.
  bool replace(const std::string& name, const std::string& content,
               platform::Staging staging = platform::Staging::Allowed) {
    auto out = DosFile::openReplacing(drives, name, OpenMode::WriteBinary, staging);
    if (!out) return false;
    out->write(content);
    return out->close();
  }
};

// The first replacement leaves the old content as the twin; the second writes
// over that twin and swaps it in: no new file is made.
TEST_F(StagedReplacement, TwinIsWrittenOverAndSwappedIn) {
  writeFile(host("DIR1.HDR"), "old header");
  ASSERT_TRUE(replace("DIR1.HDR", "first"));
  EXPECT_EQ("old header", readFile(host("DIR1.HDR")));  // staged, not yet in
  staged->commit();
  EXPECT_EQ("first", readFile(host("DIR1.HDR")));
  EXPECT_EQ("old header", readFile(twin("DIR1.HDR")));
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));

  ino_t twinBefore = inodeOf(twin("DIR1.HDR"));
  ASSERT_TRUE(replace("DIR1.HDR", "second, longer than the twin held"));
  staged->commit();
  EXPECT_EQ("second, longer than the twin held", readFile(host("DIR1.HDR")));
  if (leasesWork(dir.path())) {
    EXPECT_EQ(twinBefore, inodeOf(host("DIR1.HDR")));
  }
  EXPECT_EQ("first", readFile(twin("DIR1.HDR")));
  EXPECT_FALSE(staged->takeFailure());
}

// Content shorter than what the twin held: the file ends where the new
// content does, and the layer's length and end-relative writes agree.
TEST_F(StagedReplacement, ShorterContentEndsTheFile) {
  writeFile(host("M"), "old menu");
  ASSERT_TRUE(replace("M", "a much longer first version of the menu"));
  staged->commit();
  auto out = DosFile::openReplacing(drives, "M", OpenMode::WriteBinary);
  ASSERT_TRUE(out);
  out->write("abcdef");
  EXPECT_EQ(6, out->length());
  EXPECT_EQ(DosFile::Overwrite::Done, out->overwriteBack(2, "XY"));
  ASSERT_TRUE(out->seek(0, platform::Whence::End));
  out->write("!");
  ASSERT_TRUE(out->close());
  staged->commit();
  EXPECT_EQ("abcdXY!", readFile(host("M")));
}

// A twin whose page is no longer cached is written a page at a time and cut
// back: the file holds exactly the new bytes, however they were written.
TEST_F(StagedReplacement, TwinWrittenWithOrWithoutItsPageCached) {
  const std::string longer(5000, 'L');
  for (int cached : {0, 1}) {
    SCOPED_TRACE(cached ? "cached" : "not cached");
    fs.cached = cached;
    writeFile(host("H"), longer);
    ASSERT_TRUE(replace("H", longer + "!"));
    staged->commit();
    auto out = DosFile::openReplacing(drives, "H", OpenMode::WriteBinary);
    ASSERT_TRUE(out);
    out->write("first part, ");
    ASSERT_TRUE(out->flush());
    out->write("second part");
    EXPECT_EQ(23, out->length());
    ASSERT_TRUE(out->close());
    staged->commit();
    EXPECT_EQ("first part, second part", readFile(host("H")));
    EXPECT_EQ(longer + "!", readFile(twin("H")));
    std::remove(twin("H").c_str());
  }
}

// A cached twin rewritten with as many bytes as it held needs no cutting
// back; an uncached one is padded to its page's end, so it does.
TEST_F(StagedReplacement, TwinIsCutBackOnlyAfterPadding) {
  if (!leasesWork(dir.path())) GTEST_SKIP() << "no write leases here: no twin is written";
  for (int cached : {0, 1}) {
    SCOPED_TRACE(cached ? "cached" : "not cached");
    writeFile(host("H"), "old header");
    ASSERT_TRUE(replace("H", "new header"));
    staged->commit();
    fs.cached = cached;
    fs.truncates = 0;
    ASSERT_TRUE(replace("H", "2nd header"));
    staged->commit();
    EXPECT_EQ(cached ? 0 : 1, fs.truncates);
    EXPECT_EQ("2nd header", readFile(host("H")));
    EXPECT_EQ("new header", readFile(twin("H")));
    std::remove(twin("H").c_str());
  }
}

// A caller still reading what was the live file a run ago holds the twin
// open: the lease is refused, the twin is left alone and a new file is
// written instead.
TEST_F(StagedReplacement, TwinStillOpenIsNotWrittenUnder) {
  writeFile(host("DIR1.HDR"), "old header");
  ASSERT_TRUE(replace("DIR1.HDR", "first"));
  staged->commit();
  int reader = ::open(twin("DIR1.HDR").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(replace("DIR1.HDR", "second"));
  staged->commit();
  EXPECT_EQ("second", readFile(host("DIR1.HDR")));
  char seen[32] = {};
  EXPECT_EQ(10, ::pread(reader, seen, sizeof seen, 0));
  EXPECT_EQ("old header", std::string(seen));
  ::close(reader);
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
}

// A twin that is not a plain file of its own (a link, a second name of
// another file) is never written through.
TEST_F(StagedReplacement, TwinThatIsNotPlainlyOursIsLeftAlone) {
  writeFile(host("elsewhere"), "not ours");
  writeFile(host("A"), "old a");
  writeFile(host("B"), "old b");
  ASSERT_EQ(0, ::symlink("elsewhere", twin("A").c_str()));
  ASSERT_EQ(0, ::link(host("elsewhere").c_str(), twin("B").c_str()));
  ASSERT_TRUE(replace("A", "new a"));
  ASSERT_TRUE(replace("B", "new b"));
  staged->commit();
  EXPECT_EQ("new a", readFile(host("A")));
  EXPECT_EQ("new b", readFile(host("B")));
  EXPECT_EQ("not ours", readFile(host("elsewhere")));
}

TEST_F(StagedReplacement, LiveFilesPermissionsAreKept) {
  writeFile(host("H"), "old");
  ::chmod(host("H").c_str(), 0640);
  ASSERT_TRUE(replace("H", "first"));
  staged->commit();
  ::chmod(twin("H").c_str(), 0600);
  ASSERT_TRUE(replace("H", "second"));
  staged->commit();
  struct stat st {};
  ASSERT_EQ(0, ::stat(host("H").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
}

// Opening a staged file by name, to read or to replace it at once, swaps it
// in first: nothing sees it old after the run wrote it, nor gets it swapped
// in over something newer.
TEST_F(StagedReplacement, NamingAStagedFileSwapsItInFirst) {
  writeFile(host("L"), "old");
  ASSERT_TRUE(replace("L", "staged"));
  auto in = DosFile::open(drives, "L", OpenMode::ReadBinary);
  ASSERT_TRUE(in);
  char got[16] = {};
  EXPECT_EQ(6u, in->read(got, sizeof got));
  EXPECT_EQ("staged", std::string(got));

  ASSERT_TRUE(replace("L", "staged again"));
  std::string big(platform::kStagedSizeLimit + 1, 'x');
  ASSERT_TRUE(replace("L", big));  // too big to stage: in at once, last
  staged->commit();
  EXPECT_EQ(big, readFile(host("L")));
}

// An output opened with Staging::Never is replaced at close and gets no
// twin (a web folder is served as it is).
TEST_F(StagedReplacement, NeverStagedOutputGetsNoTwin) {
  writeFile(host("index.html"), "old page");
  for (const char* content : {"first", "second"}) {
    auto out = DosFile::openReplacing(drives, "index.html", OpenMode::WriteBinary,
                                      platform::Staging::Never);
    ASSERT_TRUE(out);
    out->write(content);
    ASSERT_TRUE(out->close());
    EXPECT_EQ(content, readFile(host("index.html")));
  }
  staged->commit();
  EXPECT_FALSE(fileExists(twin("index.html")));
}

// An output larger than the limit is replaced at close by a temporary file,
// and leaves no twin of its size behind.
TEST_F(StagedReplacement, LargeOutputGoesInAtOnceWithoutTwin) {
  writeFile(host("ALLFILES.LST"), "old list");
  std::string big(platform::kStagedSizeLimit + 1, 'x');
  ASSERT_TRUE(replace("ALLFILES.LST", big));
  EXPECT_EQ(big, readFile(host("ALLFILES.LST")));
  staged->commit();
  EXPECT_FALSE(fileExists(twin("ALLFILES.LST")));
}

// An output staged whatever its size (the combined list) is written over its
// twin while the twin's pages are in memory; once they have gone, a new file
// is written instead, and the old content still becomes the twin.
TEST_F(StagedReplacement, AnySizeOutputUsesItsTwinWhileCached) {
  const bool leases = leasesWork(dir.path());
  const size_t limit = platform::kStagedSizeLimit;
  std::string previous(limit + 1, 'a');
  writeFile(host("L"), "old list");
  ASSERT_TRUE(replace("L", previous, platform::Staging::AnySize));
  EXPECT_EQ("old list", readFile(host("L")));  // staged, not yet in
  staged->commit();
  EXPECT_EQ(previous, readFile(host("L")));
  EXPECT_EQ("old list", readFile(twin("L")));

  struct Step {
    std::string content;
    int cached;
    bool twinWritten;
  };
  // The first step's twin is small, so it serves cached or not; the
  // shorter last content cuts a large twin back.
  const Step steps[] = {{std::string(limit + 5000, 'b'), 0, true},
                        {std::string(limit + 2, 'c'), 0, false},
                        {std::string(limit + 3, 'd'), 1, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.content.substr(0, 1));
    fs.cached = step.cached;
    ino_t twinBefore = inodeOf(twin("L"));
    ASSERT_TRUE(replace("L", step.content, platform::Staging::AnySize));
    staged->commit();
    EXPECT_EQ(step.content, readFile(host("L")));
    EXPECT_EQ(previous, readFile(twin("L")));
    if (leases) {
      EXPECT_EQ(step.twinWritten, inodeOf(host("L")) == twinBefore);
    }
    EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
    previous = step.content;
  }
  EXPECT_FALSE(staged->takeFailure());
}

// The swap of the second of three files fails: the first is in, the second
// and third keep their old content, and the failure names the second.
TEST_F(StagedReplacement, FailureStopsEverythingAfterIt) {
  for (const char* name : {"A", "B", "C"}) writeFile(host(name), std::string("old ") + name);
  fs.failRenameTo = "/B";
  ASSERT_TRUE(replace("A", "new A"));
  ASSERT_TRUE(replace("B", "new B"));
  ASSERT_TRUE(replace("C", "new C"));
  staged->commit();
  EXPECT_EQ("new A", readFile(host("A")));
  EXPECT_EQ("old B", readFile(host("B")));
  EXPECT_EQ("old C", readFile(host("C")));
  auto failure = staged->takeFailure();
  ASSERT_TRUE(failure);
  EXPECT_EQ("B", failure->dosPath);
  EXPECT_EQ(EIO, failure->error.code);
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
  // Files staged after the failure do not go in either.
  ASSERT_TRUE(replace("A", "newer A"));
  staged->commit();
  EXPECT_EQ("new A", readFile(host("A")));
}

// Hundreds of files: full batches are swapped in on the committer while more
// are staged; after the last commit every file holds its new content.
// Under a descriptor limit far below the number of files: a staged file
// holds no descriptor while it waits.
TEST_F(StagedReplacement, ManyBatchesEachFileWhole) {
  const int files = 700;
  for (int i = 0; i < files; ++i) writeFile(host("F" + std::to_string(i)), "old");
  struct DescriptorLimit {
    rlimit before{};
    explicit DescriptorLimit(rlim_t soft) {
      ::getrlimit(RLIMIT_NOFILE, &before);
      rlimit lowered = before;
      lowered.rlim_cur = std::min(soft, before.rlim_cur);
      ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &before); }
  } limit(128);
  for (int round = 1; round <= 2; ++round) {
    for (int i = 0; i < files; ++i)
      ASSERT_TRUE(replace("F" + std::to_string(i), "round " + std::to_string(round)));
    staged->commit();
    for (int i = 0; i < files; ++i)
      ASSERT_EQ("round " + std::to_string(round), readFile(host("F" + std::to_string(i)))) << i;
  }
  EXPECT_FALSE(staged->takeFailure());
  EXPECT_EQ(std::vector<std::string>{}, temporaryFiles(dir.path()));
}

}  // namespace
