/*
 * Tests the Utils helpers: clamping and boxes, digit conversion, size texts, path splitting in
 * device, native and URL styles, extension and wildcard masks, padding and random strings. The
 * path table is run once per style. Global state a test changes, the locale and the executable
 * path, is put back before the test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>

#include "common/Utils.h"
#include "platform/System.h"
#include "tests/support/TestSupport.h"

namespace {

// With the bounds reversed, ClampValue returns the upper argument, which is 0 here.
TEST(Values, MinMaxClamp) {
  EXPECT_EQ(MinValue(3, 3), 3);
  EXPECT_EQ(MaxValue(3, 3), 3);
  EXPECT_EQ(MinValue(4, 3), 3);
  EXPECT_EQ(MaxValue(4, 3), 4);
  EXPECT_EQ(ClampValue(5, 0, 10), 5);
  EXPECT_EQ(ClampValue(-1, 0, 10), 0);
  EXPECT_EQ(ClampValue(11, 0, 10), 10);
  EXPECT_EQ(ClampValue(5, 10, 0), 0);
  EXPECT_EQ(ClampValue<int64_t>(300, 0, 255), 255);
  int32_t a = 1, b = 2;
  SwapValues(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
}

// Edges count as inside. A box whose first corner lies past its second still contains (5,5).
TEST(Values, PointInBox) {
  EXPECT_TRUE(PointInBox({5, 5}, {10, 10, 0, 0}));
  EXPECT_TRUE(PointInBox({0, 7}, {0, 0, 10, 10}));
  EXPECT_TRUE(PointInBox({10, 10}, {0, 0, 10, 10}));
  EXPECT_FALSE(PointInBox({11, 5}, {0, 0, 10, 10}));
  EXPECT_FALSE(PointInBox({5, -1}, {0, 0, 10, 10}));
}

// The value's decimal digits are read as digits of the base: 755 gives 7*64 + 5*8 + 5 = 493, and
// 19 gives 1*8 + 9 = 17. Zero and negative values give 0.
TEST(Values, DigitsInBase) {
  EXPECT_EQ(DigitsInBase(755, 8), 493);
  EXPECT_EQ(DigitsInBase(17, 10), 17);
  EXPECT_EQ(DigitsInBase(0, 8), 0);
  EXPECT_EQ(DigitsInBase(-5, 8), 0);
  EXPECT_EQ(DigitsInBase(19, 8), 17);
  EXPECT_EQ(DigitsInBase(2147483647, 8), static_cast<int32_t>(DigitsInBase(2147483647, 8)));  // no trap
}

// Units step by 1024, and a size just under the next unit stays in the lower one: 1048575 bytes is
// 1023.999 KB, shown as "1024.00 KB". TB is the largest unit, while zero and negative sizes give
// "-".
TEST(Values, SizeToTextTable) {
  struct {
    int64_t Size;
    uint8_t Decimals;
    const char* Text;
  } const cases[] = {
      {0, 2, "-"},
      {-5, 2, "-"},
      {1, 2, "1 B"},
      {1023, 2, "1023 B"},
      {1024, 2, "1.00 KB"},
      {1536, 2, "1.50 KB"},
      {1048575, 2, "1024.00 KB"},
      {1048576, 2, "1.00 MB"},
      {1073741824, 2, "1.00 GB"},
      {1099511627776LL, 2, "1.00 TB"},
      {5000LL * 1099511627776LL, 2, "5000.00 TB"},
      {1536, 1, "1.5 KB"},
      {2048, 0, "2 KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeToText(c.Size, c.Decimals), c.Text) << c.Size;
}

// The old locale name is copied first, because a later setlocale call may overwrite the string it
// returned.
TEST(Values, SizeToTextIgnoresTheLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  // Any installed locale with a decimal comma will do; C.UTF-8 at least exercises the call.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
    if (!std::setlocale(LC_ALL, name)) continue;
    EXPECT_EQ(SizeToText(1536, 2), "1.50 KB") << name;
  }
  std::setlocale(LC_ALL, saved.c_str());
}

// The path table is written for style 0, the emulated device's own; the native style runs
// the same cases with "\" turned into "/".
struct TPathCase {
  const char* Routine;
  const char* Input;
  const char* Expected;
};

// Each row gives a routine name for RunPath, an input and the expected output. PathExt takes the
// last dot after the last separator, so "\a.d\b" has no extension.
const TPathCase PathCases[] = {
    {"PathDir", "\\a\\b.txt", "\\a"},       {"PathDir", "\\b.txt", "\\"},
    {"PathDir", "b.txt", ""},               {"PathDir", "\\a\\\\b.txt", "\\a\\\\"},
    {"PathName", "\\a\\b.txt", "b.txt"},    {"PathName", "\\a\\", ""},
    {"PathName", "b.txt", "b.txt"},         {"PathExt", "\\a\\b.txt", ".txt"},
    {"PathExt", "\\a.d\\b", ""},            {"PathExt", "\\a\\.profile", ".profile"},
    {"PathExt", "\\a\\b.", "."},            {"PathExt", "\\a\\b.tar.gz", ".gz"},
    {"PathNameNoExt", "\\a\\b.txt", "b"},   {"PathNameNoExt", "\\a\\my.mid.mid", "my.mid"},
    {"PathNameNoExt", "\\a\\b", "b"},       {"ChangeExt.Ini", "prog.exe", "prog.Ini"},
    {"ChangeExtIni", "prog.exe", "prog.Ini"}, {"ChangeExtIni", "prog", "prog.Ini"},
    {"ChangeExt.Ini", "a.b\\file", "a.b\\file.Ini"}, {"ChangeExt", "prog.exe", "prog."},
    {"ChangeExtIni", ".txt", "Ini"},
};

std::string Native(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// The three ChangeExt names differ only in the new extension: with its dot, without it, or empty.
// An unknown name fails the test.
std::string RunPath(const std::string& routine, const std::string& in, TPathStyle style) {
  if (routine == "PathDir") return PathDir(in, style);
  if (routine == "PathName") return PathName(in, style);
  if (routine == "PathExt") return PathExt(in, style);
  if (routine == "PathNameNoExt") return PathNameNoExt(in, style);
  if (routine == "ChangeExt.Ini") return ChangeExt(in, ".Ini", style);
  if (routine == "ChangeExtIni") return ChangeExt(in, "Ini", style);
  if (routine == "ChangeExt") return ChangeExt(in, "", style);
  ADD_FAILURE() << routine;
  return {};
}

TEST(Paths, DeviceStyleTable) {
  for (const TPathCase& c : PathCases) EXPECT_EQ(RunPath(c.Routine, c.Input, psDevice), c.Expected) << c.Routine << " " << c.Input;
}

TEST(Paths, NativeStyleTable) {
  for (const TPathCase& c : PathCases)
    EXPECT_EQ(RunPath(c.Routine, Native(c.Input), psNative), Native(c.Expected)) << c.Routine << " " << c.Input;
}

// In device style a drive colon ends the folder part: "C:\b.txt" keeps "C:\", and "C:b.txt" keeps
// "C:".
TEST(Paths, DrivesInDeviceStyleOnly) {
  EXPECT_EQ(PathDir("C:\\b.txt", psDevice), "C:\\");
  EXPECT_EQ(PathDir("C:b.txt", psDevice), "C:");
  EXPECT_EQ(PathName("C:b.txt", psDevice), "b.txt");
  // Natively ":" and "\" are ordinary characters of a name.
  EXPECT_EQ(PathDir("C:b.txt", psNative), "");
  EXPECT_EQ(PathName("/x/C:b\\c.txt", psNative), "C:b\\c.txt");
  EXPECT_EQ(PathExt("/x/a.b:c", psNative), ".b:c");
  EXPECT_EQ(PathExt("/x/a.b\\c", psNative), ".b\\c");
  EXPECT_EQ(PathNameNoExt("/x/a:b.txt", psNative), "a:b");
  EXPECT_EQ(ChangeExt("/x/a:b", "Ini", psNative), "/x/a:b.Ini");
  EXPECT_EQ(PathDir("/a:b/c\\d", psNative), "/a:b");
}

// UrlScheme keeps its colon. URL-style PathDir drops the scheme, the host and the leading slash.
TEST(Paths, UrlStyle) {
  EXPECT_EQ(UrlScheme("http://host/a/b"), "http:");
  EXPECT_EQ(UrlScheme("plain/a"), "");
  EXPECT_EQ(UrlHost("http://host/a/b"), "host");
  EXPECT_EQ(UrlHost("file:///a/b"), "");
  EXPECT_EQ(PathDir("http://host/a/b.txt", psUrl), "a");
  EXPECT_EQ(PathDir("/a/b.txt", psUrl), "a");
}

// A separator is added only when neither side has one at the join, and both are kept when both
// have one.
TEST(Paths, JoinWithSeparator) {
  EXPECT_EQ(JoinWithSeparator("a", "b", '\\'), "a\\b");
  EXPECT_EQ(JoinWithSeparator("a\\", "b", '\\'), "a\\b");
  EXPECT_EQ(JoinWithSeparator("a", "\\b", '\\'), "a\\b");
  EXPECT_EQ(JoinWithSeparator("a\\", "\\b", '\\'), "a\\\\b");
  EXPECT_EQ(JoinWithSeparator("", "b", '\\'), "b");
  EXPECT_EQ(JoinWithSeparator("a", "", '\\'), "a\\");
  EXPECT_EQ(JoinPath("/a", "b", psNative), "/a/b");
}

// AppPath is the executable's folder with its trailing separator, joined with the given name.
TEST(Paths, AppPathFollowsTheExecutable) {
  const std::string old = ExePath();
  SetExePath("/Storage Card/Tools/prog");
  EXPECT_EQ(AppPath(), "/Storage Card/Tools/");
  EXPECT_EQ(AppPath("Default.Guitar"), "/Storage Card/Tools/Default.Guitar");
  SetExePath("/prog");
  EXPECT_EQ(AppPath("x"), "/x");
  SetExePath(old);
  EXPECT_FALSE(QueryExePath().empty());
}

// Extensions match without regard to case, with or without the dot. Masks in a list are trimmed
// and also compared without regard to case.
TEST(Masks, ExtensionAndMaskLists) {
  const TCharSet semi{';'};
  EXPECT_TRUE(MatchesExtList("/a/Song.MUSIC", "Music;Template", semi));
  EXPECT_FALSE(MatchesExtList("/a/Song.Music2", "Music", semi));
  EXPECT_TRUE(MatchesExtList("/a/Song.Music", ".Music", semi));
  EXPECT_FALSE(MatchesExtList("/a/Song.Music", "", semi));
  EXPECT_EQ(IndexOfExtList("x.Template", {"Music", "Template"}), 1);
  EXPECT_EQ(IndexOfExtList("x.mid", {"Music", "Template"}), -1);
  EXPECT_EQ(IndexOfExtList("x.mid", {}), -1);
  EXPECT_TRUE(MatchesMaskList("/d/a.Music", "*.Track; *.music", semi));
  EXPECT_FALSE(MatchesMaskList("/d/a.Music", "d/*.Music", semi));
  EXPECT_TRUE(MatchesMask("abc", "a?c"));
  EXPECT_TRUE(MatchesMask("", "*"));
  EXPECT_FALSE(MatchesMask("ab", "a?c"));
  EXPECT_TRUE(MatchesMask("a.b.c", "*.c"));
  EXPECT_TRUE(MatchesMask("xaaab", "*a*b"));
  EXPECT_FALSE(MatchesMask("abc", "*d*"));
}

TEST(Texts, PadAndCollapse) {
  EXPECT_EQ(PadText("7", '0', 3, false), "007");
  EXPECT_EQ(PadText("7", ' ', 3, true), "7  ");
  EXPECT_EQ(PadText("1234", '0', 3, false), "1234");
  EXPECT_EQ(CollapseRuns("a  b   c d", ' '), "a b c d");
  EXPECT_EQ(CollapseRuns(" a ", ' '), " a ");
}

// TFakeClock holds the tick count, so both calls use one seed. A null character in the set is
// never drawn.
TEST(Texts, RandomStrings) {
  TFakeClock clock;
  const std::string s = RandomStringFromSet(TCharSet::Range('0', '9'), 4);
  ASSERT_EQ(s.size(), 4u);
  for (char c : s) EXPECT_TRUE(c >= '0' && c <= '9');
  EXPECT_EQ(RandomStringFromSet(TCharSet::Range('0', '9'), 0), "");
  EXPECT_EQ(RandomString("", 3), "");
  // Reseeded from the tick count at every call: the same millisecond gives the same text.
  EXPECT_EQ(RandomString("abcdefgh", 8), RandomString("abcdefgh", 8));
  EXPECT_EQ(RandomStringFromSet(TCharSet{'\0', 'z'}, 3), "zzz");
}

}  // namespace
