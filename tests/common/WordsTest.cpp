/*
 * Tests word routines that split text at any character of a TCharSet. Words are indexed from 1 at
 * the front, or from -1 at the back, and empty words between separators count. Trimming, replacing
 * and character-set helpers are covered as well.
 */
#include <gtest/gtest.h>

#include "common/Words.h"

namespace {

const TCharSet Comma{','};

struct TWordCase {
  const char* Text;
  int32_t N;  // 0 in the count rows
  bool Count;
  const char* Expected;
};

// "," holds two words and "a,,b" three, the second of them empty. An index of 0, or one past
// either end, gives "".
TEST(Words, CountAndExtractTable) {
  const TWordCase cases[] = {
      {"", 0, true, "0"},      {"a", 0, true, "1"},     {"a,b", 0, true, "2"},  {",", 0, true, "2"},
      {"a,,b", 0, true, "3"},  {"a,,b", 2, false, ""},  {"a,,b", 3, false, "b"}, {",a", 1, false, ""},
      {"a,b", -1, false, "b"}, {"a,b,", -1, false, ""}, {"a,b,", -2, false, "b"}, {"a,b", 3, false, ""},
      {"a,b", -3, false, ""},  {"a,b", 0, false, ""},   {"a,b", 1, false, "a"},  {"a,b", -2, false, "a"},
  };
  for (const TWordCase& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " N=" + std::to_string(c.N));
    if (c.Count) EXPECT_EQ(std::to_string(WordCount(c.Text, Comma)), c.Expected);
    else EXPECT_EQ(ExtractWord(c.Text, c.N, Comma), c.Expected);
  }
}

// Positions are 1-based and stop is inclusive, so "cd" lies at 4..5. The empty word 2 of "a,,b"
// lies between the commas at 2 and 3, giving start 3, one past stop 2.
TEST(Words, PositionOfEmptyWordsAndFromTheEnd) {
  int32_t start = 0, stop = 0;
  ASSERT_TRUE(WordPosition("a,,b", 2, start, stop, Comma));
  EXPECT_EQ(start, 3);
  EXPECT_EQ(stop, 2);
  ASSERT_TRUE(WordPosition("ab,cd", -1, start, stop, Comma));
  EXPECT_EQ(start, 4);
  EXPECT_EQ(stop, 5);
  EXPECT_FALSE(WordPosition("", 1, start, stop, Comma));
  EXPECT_FALSE(WordPosition("a", INT32_MIN, start, stop, Comma));
}

TEST(Words, TrimmingIsOptional) {
  EXPECT_EQ(ExtractWord(" x ,y", 1, Comma, false), " x ");
  EXPECT_EQ(ExtractWord(" x ,y", 1, Comma, true), "x");
  EXPECT_EQ(Trim(std::string("\t\x01 a b\r\n ")), "a b");
}

// Returns the text from word N to the end, separators included. A negative N instead takes the
// words from the front up to that word counted from the back, so -2 of "a,b,c" gives "a,b".
TEST(Words, WordsFromCarriageReturn) {
  const TCharSet cr{'\r'};
  EXPECT_EQ(ExtractWordsFrom("name\rfirst\rsecond", 2, cr), "first\rsecond");
  EXPECT_EQ(ExtractWordsFrom("name\r", 2, cr), "");
  EXPECT_EQ(ExtractWordsFrom("name", 2, cr), "");
  EXPECT_EQ(ExtractWordsFrom("a,b,c", -2, Comma), "a,b");
  EXPECT_EQ(ExtractWordsFrom("a,b,c", 4, Comma), "");
}

TEST(Words, WordIndexComparesTrimmedWords) {
  EXPECT_EQ(WordIndex("B", "a, b ,c", Comma, false), 2);
  EXPECT_EQ(WordIndex("B", "a, b ,c", Comma, true), 0);
  EXPECT_EQ(WordIndex(" b", "a, b ,c", Comma, false), 0);  // the word itself is not trimmed
}

// One pass through the text: inserted text is not searched again, so "--" in place of "-" ends.
TEST(Words, ReplaceAll) {
  EXPECT_EQ(ReplaceAll("x.txt.txt", ".TXT", "", false), "x");
  EXPECT_EQ(RemoveAll("aabb", "ab", true), "");
  EXPECT_EQ(ReplaceAll("abc", "b", "b", true), "abc");
  EXPECT_EQ(ReplaceAll("abc", "", "x", true), "abc");
  EXPECT_EQ(ReplaceAll("aXbx", "x", "y", false), "ayby");
  // A new text that holds the old one is replaced in one pass and ends.
  EXPECT_EQ(ReplaceAll("a-b-c", "-", "--", true), "a--b--c");
  EXPECT_EQ(ReplaceAll("AbAb", "a", "xa", false), "xabxab");
}

TEST(Words, CharacterSets) {
  const TCharSet slashes{'/', '\\'};
  EXPECT_EQ(ReplaceChars("a/b\\c", slashes, "--"), "a--b--c");
  EXPECT_EQ(RemoveChars("a/b\\c", slashes), "abc");
  EXPECT_EQ(CountChars("a/b\\c/", slashes), 3);
  EXPECT_TRUE(ContainsChars("ab/", slashes));
  EXPECT_FALSE(ContainsChars("abc", slashes));
  EXPECT_TRUE(TCharSet::Range('0', '9').Contains('5'));
  EXPECT_TRUE(TCharSet{'\xff'}.Contains('\xff'));
}

TEST(Words, FreeListObjectsKeepsTheTexts) {
  TStringList<int> list;
  list.Add("a", std::make_unique<int>(1));
  list.Add("b");
  FreeListObjects(list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Strings[1], "b");
  EXPECT_EQ(list.Objects[0], nullptr);
  FreeListObjects(list);  // all null: nothing changes
  EXPECT_EQ(list.Count(), 2);
}

}  // namespace
