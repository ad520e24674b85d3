#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool IsLink(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Runs body in a child process and returns its exit code; -1 when a signal ended it.
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sets the umask for the test and puts the old one back.
struct TUmask {
  explicit TUmask(mode_t mask) : Old(::umask(mask)) {}
  ~TUmask() { ::umask(Old); }
  mode_t Old;
};

TEST(Files, AtomicWriteReplacesOrCreatesAndKeepsPermissions) {
  TTempDir dir;
  const TUmask mask(027);
  WriteFileAtomically(dir.File("f"), {1, 2, 3});
  EXPECT_EQ(dir.Read("f"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ModeOf(dir.File("f")), 0640u);  // a new file: 0666 less the umask
  ASSERT_EQ(::chmod(dir.File("f").c_str(), 0604), 0);
  WriteFileAtomically(dir.File("f"), {4});
  EXPECT_EQ(dir.Read("f"), (std::vector<uint8_t>{4}));
  EXPECT_EQ(ModeOf(dir.File("f")), 0604u);
  WriteFileAtomically(dir.File("empty"), {});
  EXPECT_TRUE(dir.Read("empty").empty());
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"empty", "f"}));  // no temporary file stays
}

TEST(Files, AtomicWriteKeepsTheOldFileOnFailure) {
  TTempDir dir;
  dir.Write("f", std::vector<uint8_t>{4});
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
  // A folder the writer may not write into, as root too (the child gives up root).
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  const int code = InChild([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
    try {
      WriteFileAtomically(dir.File("f"), {9});
    } catch (const EFileError&) {
      return 0;
    }
    return 1;
  });
  ::chmod(dir.Path().c_str(), 0700);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dir.Read("f"), (std::vector<uint8_t>{4}));
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"big", "d", "f"}));
}

TEST(Files, AtomicWriteThroughALinkReplacesTheFileItLeadsTo) {
  TTempDir dir;
  ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.File("links").c_str(), 0700), 0);
  dir.Write("real/f", std::string("old"));
  ASSERT_EQ(::chmod(dir.File("real/f").c_str(), 0640), 0);
  struct {
    const char* Link;
    const char* LeadsTo;
  } const links[] = {
      {"links/absolute", nullptr},          // to real/f by its whole path
      {"links/relative", "../real/f"},      // from the link's folder
      {"links/chain", "relative"},          // to another link
      {"links/dangling", "../real/new"},    // to a file not yet there
  };
  for (const auto& l : links) {
    const std::string to = l.LeadsTo ? l.LeadsTo : dir.File("real/f");
    ASSERT_EQ(::symlink(to.c_str(), dir.File(l.Link).c_str()), 0) << l.Link;
  }
  uint8_t n = 0;
  for (const auto& l : links) {
    SCOPED_TRACE(l.Link);
    const std::string real = std::string(l.Link) == "links/dangling" ? "real/new" : "real/f";
    WriteFileAtomically(dir.File(l.Link), {++n});
    EXPECT_TRUE(IsLink(dir.File(l.Link)));
    EXPECT_EQ(dir.Read(real), std::vector<uint8_t>{n});
    EXPECT_EQ(dir.Read(l.Link), std::vector<uint8_t>{n});
  }
  EXPECT_EQ(ModeOf(dir.File("real/f")), 0640u);
  EXPECT_EQ(Names(dir.File("real")), (std::vector<std::string>{"f", "new"}));
  EXPECT_EQ(Names(dir.File("links")), (std::vector<std::string>{"absolute", "chain", "dangling", "relative"}));
  // A loop of links is an error, and stays as it was.
  ASSERT_EQ(::symlink("loop2", dir.File("links/loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", dir.File("links/loop2").c_str()), 0);
  EXPECT_THROW(WriteFileAtomically(dir.File("links/loop1"), {1}), EFileError);
  EXPECT_TRUE(IsLink(dir.File("links/loop1")));
}

// The umask is the whole process's: a write that changed it, even for a moment, would
// give the files other threads create meanwhile the wrong permissions. The child is
// killed by the system if it so much as asks for the umask.
TEST(Files, AtomicWriteNeverTouchesTheUmask) {
  TTempDir dir;
  dir.Write("old", std::string("x"));
  const int code = InChild([&] {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_umask, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      return 77;
    try {
      WriteFileAtomically(dir.File("new"), {1});
      WriteFileAtomically(dir.File("old"), {2});
    } catch (const EFileError&) {
      return 1;
    }
    return 0;
  });
  if (code == 77) GTEST_SKIP() << "no system call filter can be installed here";
  EXPECT_EQ(code, 0) << "-1: the write asked for the umask";
  EXPECT_EQ(dir.Read("new"), std::vector<uint8_t>{1});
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
