/*
 * Tests file helpers against the real file system: directory listing with attribute flags, path
 * expansion, and conversion of Unix times to file times. It also covers the drive query and its
 * replaceable provider, and a reader of regular files at arbitrary offsets. Each test builds its
 * files in a TTempDir, so the expected listings hold only what the test made.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/DirList.h"
#include "platform/FileReader.h"
#include "tests/support/TestSupport.h"

namespace {

// Entries come in byte order of their names, so upper-case C precedes b. A leading dot adds
// faHidden, and the 0555 directory gets faReadOnly and size 0.
TEST(DirList, EntriesSortedWithAttributes) {
  TTempDir dir;
  dir.Write("b", std::string("bb"));
  dir.Write(".a", std::string("a"));
  ASSERT_EQ(::mkdir(dir.File("C").c_str(), 0555), 0);
  ASSERT_EQ(::symlink("missing", dir.File("dangling").c_str()), 0);
  std::vector<TDirEntry> entries;
  ASSERT_TRUE(ListDirectory(dir.Path(), entries));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].Name, ".a");
  EXPECT_EQ(entries[0].Attr, faArchive | faHidden);
  EXPECT_EQ(entries[1].Name, "C");
  EXPECT_EQ(entries[1].Attr, faDirectory | faReadOnly);
  EXPECT_EQ(entries[1].Size, 0);
  EXPECT_EQ(entries[2].Name, "b");
  EXPECT_EQ(entries[2].Size, 2);
  ASSERT_TRUE(entries[2].Modified.has_value());
  EXPECT_FALSE(entries[2].IsLink);
  // A link whose target is missing is listed as the link itself.
  EXPECT_EQ(entries[3].Name, "dangling");
  EXPECT_TRUE(entries[3].IsLink);
  EXPECT_EQ(entries[3].Attr, faArchive);

  // Listing a regular file fails and also empties the output vector.
  EXPECT_FALSE(ListDirectory(dir.File("b"), entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(ListDirectory(dir.File("none"), entries));
  EXPECT_TRUE(DirectoryExists(dir.Path()));
  EXPECT_FALSE(DirectoryExists(dir.File("b")));
  EXPECT_FALSE(DirectoryExists(""));
}

TEST(DirList, ExpandFileName) {
  char cwd[4096] = {};
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  const std::string here = cwd;
  // Dots and doubled slashes are removed, and .. drops the previous part but never climbs above /.
  // Wildcards and a trailing slash stay. A relative path is put after the current directory, with
  // no doubled slash when that is /.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"/", "/"},
      {"/a/./b//c/", "/a/b/c/"},
      {"/a/b/../c", "/a/c"},
      {"/../..", "/"},
      {"/a/*.txt", "/a/*.txt"},
      {"x/y", (here == "/" ? "" : here) + "/x/y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ExpandFileName(in), out) << in;
}

TEST(DirList, FileTimes) {
  // Units are 100 ns counted from 11644473600 seconds before the Unix epoch: 11644473600 × 10^7 =
  // 116444736000000000. The second argument is in nanoseconds, cut to whole 100 ns, so 199 gives
  // 1. Times before that start, or too large to hold, give nullopt.
  EXPECT_EQ(UnixTimeToFileTime(0, 0), 116444736000000000ULL);
  EXPECT_EQ(UnixTimeToFileTime(-11644473600LL, 199), 1u);
  EXPECT_EQ(UnixTimeToFileTime(-11644473601LL, 0), std::nullopt);
  EXPECT_EQ(UnixTimeToFileTime(INT64_MAX, 0), std::nullopt);
}

TEST(DirList, NoDrivesWithoutAProvider) {
  // Drives 1 to 26 all report kind 0 while no provider is set, and passing nullptr restores that.
  for (int32_t n = 1; n <= 26; ++n) EXPECT_EQ(QueryDrive(n).Kind, 0);
  SetDriveProvider([](int32_t n) { return TDriveInfo{n == 3 ? 2 : 0, "", 1, 2}; });
  EXPECT_EQ(QueryDrive(3).Kind, 2);
  SetDriveProvider(nullptr);
  EXPECT_EQ(QueryDrive(3).Kind, 0);
}

TEST(FileReader, ReadsRegularFilesOnly) {
  TTempDir dir;
  std::vector<uint8_t> bytes(20000);
  // Byte i holds i × 7 mod 256, so a read from the wrong offset shows wrong values.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  dir.Write("f", bytes);
  TFileReader f;
  ASSERT_TRUE(f.Open(dir.File("f")));
  EXPECT_EQ(f.Size(), bytes.size());
  uint8_t buf[10000] = {};
  // Across the read buffer's edge, backwards, and past the end.
  ASSERT_EQ(f.ReadAt(8000, buf, sizeof buf), sizeof buf);
  EXPECT_TRUE(std::equal(buf, buf + sizeof buf, bytes.begin() + 8000));
  ASSERT_EQ(f.ReadAt(3, buf, 2), 2u);
  EXPECT_EQ(buf[1], bytes[4]);
  // A read past the end returns only the bytes there: 2 at offset 19998, and none for an offset
  // near the top of uint64_t.
  EXPECT_EQ(f.ReadAt(19998, buf, 10), 2u);
  EXPECT_EQ(f.ReadAt(UINT64_MAX - 1, buf, 10), 0u);

  // A FIFO, a directory and a missing path are all refused, and afterwards the earlier open file
  // can no longer be read.
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  EXPECT_FALSE(f.Open(dir.File("pipe")));
  EXPECT_FALSE(f.Open(dir.Path()));
  EXPECT_FALSE(f.Open(dir.File("missing")));
  EXPECT_EQ(f.ReadAt(0, buf, 1), 0u);
}

}  // namespace
