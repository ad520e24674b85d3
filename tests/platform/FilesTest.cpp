#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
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
  {
    dir.Write("big", std::vector<uint8_t>(8, 7));
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(WriteFileAtomically(dir.File("big"), std::vector<uint8_t>(100, 1)), EFileError);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(dir.Read("big"), std::vector<uint8_t>(8, 7));
  }
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    EXPECT_THROW(WriteFileAtomically(dir.File("f"), {9}), EFileError);
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(dir.Read("f"), (std::vector<uint8_t>{4}));
  }
}

}  // namespace
