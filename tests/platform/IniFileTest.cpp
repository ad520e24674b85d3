#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/IniFile.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(IniFile, MissingFileReadsDefaultsAndIsCreatedOnWrite) {
  TTempDir dir;
  {
    TIniFile ini(dir.File("a.Ini"));
    EXPECT_EQ(ini.ReadInteger("Kernel", "SampleRate", 10000), 10000);
    EXPECT_EQ(ini.ReadString("Kernel", "x", "d"), "d");
    ini.WriteInteger("Kernel", "woDevice", -1);
    ini.WriteInteger("Kernel", "SampleRate", 10000);
  }
  EXPECT_EQ(dir.ReadText("a.Ini"), "[Kernel]\nwoDevice=-1\nSampleRate=10000\n");
}

TEST(IniFile, KeepsOtherSectionsKeysAndOrder) {
  TTempDir dir;
  dir.Write("a.Ini", "; settings\n[Options]\nTouch=3\nMode=2\n\n[Kernel]\nSampleRate=44100\nOther=x\n");
  ASSERT_EQ(::chmod(dir.File("a.Ini").c_str(), 0604), 0);
  {
    TIniFile ini(dir.File("a.Ini"));
    EXPECT_EQ(ini.ReadInteger("kernel", "samplerate", 0), 44100);  // names without regard to case
    ini.WriteInteger("Kernel", "SampleRate", 22050);
    ini.WriteInteger("Kernel", "BufferCount", 6);
    EXPECT_TRUE(ini.UpdateFile());
  }
  // Blank lines may move; lines, their order and the comment stay.
  std::string text = dir.ReadText("a.Ini");
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\n' && (lines.empty() || lines.back() == '\n'))) lines += text[i];
  EXPECT_EQ(lines, "; settings\n[Options]\nTouch=3\nMode=2\n[Kernel]\nSampleRate=22050\nOther=x\nBufferCount=6\n");
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("a.Ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// A settings file that cannot be written costs the settings of this run, said once, and
// nothing else; one that cannot be read is neither used nor overwritten.
TEST(IniFile, FailuresAreReportedOnceAndLoseNothing) {
  TTempDir dir;
  // Written through a link into a folder that does not exist.
  ASSERT_EQ(::symlink("gone/a.Ini", dir.File("a.Ini").c_str()), 0);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i) {
    TIniFile ini(dir.File("a.Ini"));
    ini.WriteInteger("Kernel", "BufferCount", 6);
    EXPECT_FALSE(ini.UpdateFile());
    ini.WriteInteger("Options", "Touch", 250);  // the destructor tries again
  }
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("tarnavelle: Cannot create file \"" + dir.File("a.Ini") + "\""), std::string::npos) << said;

  // A folder, or a pipe that no one writes, in the file's place: read as empty at once.
  ASSERT_EQ(::mkdir(dir.File("d.Ini").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(dir.File("p.Ini").c_str(), 0600), 0);
  for (const char* name : {"d.Ini", "p.Ini"}) {
    SCOPED_TRACE(name);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
      TIniFile ini(dir.File(name));
      EXPECT_EQ(ini.ReadInteger("Kernel", "SampleRate", 10000), 10000);
      ini.WriteInteger("Kernel", "SampleRate", 22050);
      EXPECT_FALSE(ini.UpdateFile());
    }
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
  }
  struct stat st {};
  ASSERT_EQ(::lstat(dir.File("p.Ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(IniFile, IntegerTexts) {
  struct {
    const char* Text;
    bool Ok;
    int32_t Value;
  } const cases[] = {
      {"42", true, 42},         {"-1", true, -1},         {" 7 ", true, 7},       {"+5", true, 5},
      {"$FF", true, 255},       {"0x10", true, 16},       {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"12abc", false, 0}, {"", false, 0},
      {"abc", false, 0},        {"-", false, 0},          {"99999999999999999999", false, 0},
      // A sign or a hexadecimal mark needs digits after it, even with blanks behind.
      {"-\t", false, 0},        {"+ ", false, 0},         {"$ ", false, 0},       {"0x ", false, 0},
      {" - 5", false, 0},
  };
  for (const auto& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TryParseInteger(c.Text, v), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << c.Text;
    }
  }
  TTempDir dir;
  dir.Write("b.Ini", "[K]\nA=text\nB=12\n");
  TIniFile ini(dir.File("b.Ini"));
  EXPECT_EQ(ini.ReadInteger("K", "A", 6), 6);
  EXPECT_EQ(ini.ReadInteger("K", "B", 6), 12);
  EXPECT_TRUE(ini.ValueExists("K", "A"));
  EXPECT_FALSE(ini.ValueExists("K", "C"));
}

}  // namespace
