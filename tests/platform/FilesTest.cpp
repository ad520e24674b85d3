#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(Files, ExistenceAndWholeReads) {
  TTempDir dir;
  dir.Write("a", std::string("abc"));
  EXPECT_TRUE(FileExists(dir.File("a")));
  EXPECT_FALSE(FileExists(dir.File("missing")));
  EXPECT_FALSE(FileExists(dir.Path()));
  EXPECT_FALSE(FileExists(""));
  EXPECT_EQ(ReadWholeFile(dir.File("a")), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_THROW(ReadWholeFile(dir.File("missing")), EFileError);
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  EXPECT_THROW(ReadWholeFile(dir.File("fifo")), EFileError);  // refused, never blocks
}

TEST(Files, AtomicWriteKeepsTheOldFileOnFailure) {
  TTempDir dir;
  WriteFileAtomically(dir.File("f"), {1, 2, 3});
  EXPECT_EQ(dir.Read("f"), (std::vector<uint8_t>{1, 2, 3}));
  WriteFileAtomically(dir.File("f"), {4});
  EXPECT_EQ(dir.Read("f"), (std::vector<uint8_t>{4}));
  // A folder in the way: the write fails and the folder is untouched.
  ASSERT_EQ(::mkdir(dir.File("d").c_str(), 0700), 0);
  EXPECT_THROW(WriteFileAtomically(dir.File("d"), {1}), EFileError);
  EXPECT_THROW(WriteFileAtomically(dir.File("no/such/folder"), {1}), EFileError);
  // A write cut short (here by the file-size limit) leaves the old file whole.
  dir.Write("big", std::vector<uint8_t>(8, 7));
  {
    const TFileSizeLimit limit(16);
    EXPECT_THROW(WriteFileAtomically(dir.File("big"), std::vector<uint8_t>(100, 1)), EFileError);
  }
  EXPECT_EQ(dir.Read("big"), std::vector<uint8_t>(8, 7));
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    EXPECT_THROW(WriteFileAtomically(dir.File("f"), {9}), EFileError);
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(dir.Read("f"), (std::vector<uint8_t>{4}));
  }
}

TEST(Files, FoldersAndPathsTaken) {
  TTempDir dir;
  ForceDirectories(dir.File("a/b/c"));
  ForceDirectories(dir.File("a/b/c"));  // there already
  EXPECT_TRUE(PathExists(dir.File("a/b/c")));
  dir.Write("f", std::string("x"));
  ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), dir.File("broken").c_str()), 0);
  EXPECT_TRUE(PathExists(dir.File("f")));
  EXPECT_TRUE(PathExists(dir.File("broken")));  // a link counts, even one that leads nowhere
  EXPECT_FALSE(PathExists(dir.File("missing")));
  EXPECT_FALSE(PathExists(""));
  EXPECT_THROW(ForceDirectories(dir.File("f")), EFileError);      // a file in the way
  EXPECT_THROW(ForceDirectories(dir.File("f/sub")), EFileError);  // a file as a folder
  EXPECT_THROW(ForceDirectories(""), EFileError);
}

TEST(Files, NewFilesAreCreatedExclusivelyAndKeepWhatReachedThem) {
  TTempDir dir;
  dir.Write("taken", std::string("old"));
  ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(dir.File("target").c_str(), dir.File("link").c_str()), 0);
  TNewFile file;
  // Whatever stands under the name stays as it was; a link is not followed.
  for (const char* name : {"taken", "folder", "link"}) EXPECT_FALSE(file.Create(dir.File(name))) << name;
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(dir.ReadText("taken"), "old");
  EXPECT_FALSE(PathExists(dir.File("target")));
  EXPECT_THROW(file.Create(dir.File("no/such/folder")), EFileError);

  ASSERT_TRUE(file.Create(dir.File("new")));
  file.Append("abcdef", 6);
  file.WriteAt(1, "XY", 2);
  file.Truncate(5);
  file.Append("!", 1);
  EXPECT_EQ(file.Size(), 6u);
  file.Close();
  EXPECT_EQ(dir.ReadText("new"), "aXYde!");
  EXPECT_THROW(file.Append("a", 1), EFileError);  // closed

  // A write cut short by the file-size limit: Size counts what reached the file.
  ASSERT_TRUE(file.Create(dir.File("cut")));
  {
    const TFileSizeLimit limit(10);
    EXPECT_THROW(file.Append(std::string(16, 'z').data(), 16), EFileError);
  }
  EXPECT_EQ(file.Size(), 10u);
  file.Close();
  EXPECT_EQ(dir.ReadText("cut"), std::string(10, 'z'));
}

}  // namespace
