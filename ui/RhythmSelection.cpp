/*
 * Lists the rhythms of a part table and hands the F2 to F5 keys to the parts of the chosen rhythm;
 * both loops skip entry 0.
 */
#include "ui/RhythmSelection.h"

#include "common/Utils.h"

std::vector<TRhythmRow> RhythmRows(std::span<const TRhythmPart> parts) {
  std::vector<TRhythmRow> rows;
  for (size_t i = 1; i < parts.size(); ++i)
    if (parts[i].ParentId == -1) rows.push_back({"  " + parts[i].NameText(), parts[i].Id});
  return rows;
}

int32_t RhythmPartKey(int32_t n) {
  switch (n) {
    case 1: return VK_F2;
    case 3: return VK_F3;
    case 4: return VK_F4;
    case 5: return VK_F5;
    default: return 0;
  }
}

bool AssignRhythmKeys(std::span<TRhythmPart> parts, int32_t rhythmId) {
  int32_t n = 0;
  bool changed = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    // n counts only the chosen rhythm's parts, so its second part gets no key, and its sixth and
    // later parts get none either.
    const int32_t key = parts[i].ParentId == rhythmId ? RhythmPartKey(++n) : 0;
    changed = changed || parts[i].FunctionKey != key;
    parts[i].FunctionKey = key;
  }
  return changed;
}

int32_t RhythmListSelection(int32_t remembered, int32_t rows) { return ClampValue(remembered, 0, rows - 1); }
