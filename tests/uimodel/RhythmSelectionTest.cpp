#include <gtest/gtest.h>

#include <vector>

#include "ui/RhythmSelection.h"

namespace {

TRhythmPart Part(int32_t id, int32_t parent, const char* name, int32_t key) {
  TRhythmPart p;
  p.Id = id;
  p.ParentId = parent;
  p.SetName(name);
  p.FunctionKey = key;
  return p;
}

// Entry 0 is a rhythm by its ParentId but never counts; rhythms A (10) and B (20) with
// their parts mixed in table order, every part holding some key before.
std::vector<TRhythmPart> Table() {
  return {
      Part(0, -1, "Song", 120),     // 0
      Part(10, -1, "Rock", 113),    // 1
      Part(11, 10, "Intro", 0),     // 2: A1
      Part(21, 20, "B intro", 113), // 3
      Part(12, 10, "Loop", 114),    // 4: A2
      Part(20, -1, "Waltz", 0),     // 5
      Part(13, 10, "Fill", 0),      // 6: A3
      Part(14, 10, "Break", 116),   // 7: A4
      Part(22, 20, "B loop", 114),  // 8
      Part(15, 10, "Ending", 0),    // 9: A5
      Part(16, 10, "Extra", 115),   // 10: A6
      Part(17, 99, "Orphan", 115),  // 11: a part of no listed rhythm
  };
}

TEST(RhythmSelection, RowsAreTheRhythmsAfterEntryZero) {
  const std::vector<TRhythmPart> parts = Table();
  EXPECT_EQ(RhythmRows(parts), (std::vector<TRhythmRow>{{"  Rock", 10}, {"  Waltz", 20}}));
  // Only the counted entries are looked at.
  EXPECT_EQ(RhythmRows(std::span(parts).first(5)), (std::vector<TRhythmRow>{{"  Rock", 10}}));
  EXPECT_TRUE(RhythmRows(std::span(parts).first(1)).empty());
  EXPECT_TRUE(RhythmRows({}).empty());
}

TEST(RhythmSelection, KeysGoToTheChosenRhythmsPartsInTableOrder) {
  const struct {
    int32_t Rhythm;
    std::vector<int32_t> Keys;  // entries 0 .. 11 afterwards
  } cases[] = {
      // P1 F2, P2 none, P3 F3, P4 F4, P5 F5, P6 none; all else loses its key but entry 0.
      {10, {120, 0, VK_F2, 0, 0, 0, VK_F3, VK_F4, 0, VK_F5, 0, 0}},
      {20, {120, 0, 0, VK_F2, 0, 0, 0, 0, 0, 0, 0, 0}},
      // An id that no rhythm has takes every key away.
      {55, {120, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rhythm);
    std::vector<TRhythmPart> parts = Table();
    EXPECT_TRUE(AssignRhythmKeys(parts, c.Rhythm));
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i].FunctionKey, c.Keys[i]) << "entry " << i;
    // The same choice again changes nothing.
    EXPECT_FALSE(AssignRhythmKeys(parts, c.Rhythm));
  }
  // Entries past the counted ones keep their keys.
  std::vector<TRhythmPart> parts = Table();
  AssignRhythmKeys(std::span(parts).first(3), 10);
  EXPECT_EQ(parts[2].FunctionKey, VK_F2);
  EXPECT_EQ(parts[3].FunctionKey, 113);
}

TEST(RhythmSelection, RememberedRowKeptWithinTheList) {
  const struct {
    int32_t Remembered, Rows, Selected;
  } cases[] = {
      {-1, 3, 0},  // the first showing selects the first rhythm
      {1, 3, 1},   // the same position again
      {2, 1, 0},   // the table shrank: the last row
      {0, 0, -1},  // no rhythm: no row
      {-1, 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RhythmListSelection(c.Remembered, c.Rows), c.Selected) << c.Remembered << " of " << c.Rows;
}

}  // namespace
