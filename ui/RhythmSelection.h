// Choosing the rhythm that the function keys F2 to F5 drive: the rhythms of a part
// table, and the keys handed to the parts of the chosen one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/RhythmPart.h"

// Virtual-key codes of F2 .. F5 as the part table stores them.
inline constexpr int32_t VK_F2 = 113;
inline constexpr int32_t VK_F3 = 114;
inline constexpr int32_t VK_F4 = 115;
inline constexpr int32_t VK_F5 = 116;

// One line of the rhythm list: two spaces and the rhythm's name, and its id.
struct TRhythmRow {
  std::string Text;
  int32_t Id = 0;
  bool operator==(const TRhythmRow&) const = default;
};

// The rhythms among the counted entries of a part table, in table order: every entry
// but the first whose ParentId is -1.
std::vector<TRhythmRow> RhythmRows(std::span<const TRhythmPart> parts);

// The key of the n-th part (from 1) of a rhythm: F2, none, F3, F4, F5, then none.
int32_t RhythmPartKey(int32_t n);

// Every counted entry but the first loses its key; the parts of the rhythm rhythmId
// get theirs by their order in the table. True when any key changed.
bool AssignRhythmKeys(std::span<TRhythmPart> parts, int32_t rhythmId);

// The row selected again at a showing: the remembered index kept within the rows, the
// upper bound winning, so that an empty list has none (-1).
int32_t RhythmListSelection(int32_t remembered, int32_t rows);
