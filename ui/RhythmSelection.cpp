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

void AssignRhythmKeys(std::span<TRhythmPart> parts, int32_t rhythmId) {
  int32_t n = 0;
  for (size_t i = 1; i < parts.size(); ++i) {
    parts[i].FunctionKey = 0;
    if (parts[i].ParentId == rhythmId) parts[i].FunctionKey = RhythmPartKey(++n);
  }
}

int32_t RhythmListSelection(int32_t remembered, int32_t rows) { return ClampValue(remembered, 0, rows - 1); }
