#include <gtest/gtest.h>

#include "ui/GuitarDialogModel.h"

namespace {

constexpr int32_t x = NoFret;

TEST(GuitarDialogModel, LayoutAtTwoSizes) {
  const TGuitarDialogLayout design = GuitarDialogLayout(240, 380);
  EXPECT_EQ(design.RowHeight, 24);
  EXPECT_EQ(design.Caption, (TRect{0, 0, 240, 14}));
  EXPECT_EQ(design.Separator, (TRect{0, 14, 240, 15}));
  EXPECT_EQ(design.Edit, (TRect{0, 15, 240, 39}));
  EXPECT_EQ(design.Cat, (TRect{0, 0, 24, 24}));
  // (4h div 5) x 6 - h div 5 + 1 - 24: the name ends at the rows' first fret line.
  EXPECT_EQ(design.Name, (TRect{24, 0, 111, 24}));
  EXPECT_EQ(design.Data, (TRect{111, 0, 240, 24}));
  EXPECT_EQ(design.List, (TRect{0, 39, 240, 380}));
  EXPECT_EQ(design.Name.Right, ChordRowGeometry(design.RowHeight).LineX[0]);

  // The smaller side scales: a landscape 640 x 480 gives rows of 48.
  const TGuitarDialogLayout large = GuitarDialogLayout(640, 480);
  EXPECT_EQ(large.RowHeight, 48);
  EXPECT_EQ(large.Edit, (TRect{0, 15, 640, 63}));
  EXPECT_EQ(large.Cat, (TRect{0, 0, 48, 48}));
  EXPECT_EQ(large.Name, (TRect{48, 0, 220, 48}));
  EXPECT_EQ(large.Name.Right, ChordRowGeometry(48).LineX[0]);
  EXPECT_EQ(large.List, (TRect{0, 63, 640, 480}));

  // Nothing is laid out with a negative size.
  const TGuitarDialogLayout tiny = GuitarDialogLayout(5, 0);
  EXPECT_EQ(tiny.RowHeight, 0);
  EXPECT_GE(tiny.Data.Right, tiny.Data.Left);
  EXPECT_GE(tiny.List.Bottom, tiny.List.Top);
}

TEST(GuitarDialogModel, RowGeometry) {
  const TChordRowGeometry g = ChordRowGeometry(24);
  EXPECT_EQ(g.Square, 24);
  EXPECT_EQ(g.NameX, 28);
  EXPECT_EQ(g.FretX, (std::array<int32_t, 6>{114, 133, 152, 171, 190, 209}));
  EXPECT_EQ(g.LineX, (std::array<int32_t, 6>{111, 130, 149, 168, 187, 206}));
  const TChordRowGeometry big = ChordRowGeometry(48);
  EXPECT_EQ(big.FretX[5], 11 * 38);
  EXPECT_EQ(big.LineX[0], 6 * 38 - 9 + 1);
}

TEST(GuitarDialogModel, FretsField) {
  EXPECT_EQ(FretsField({x, 0, 2, 2, 1, 0}), "x  0  2  2  1  0");
  const struct {
    const char* Text;
    TGuitarFrets Frets;
  } cases[] = {
      {"x  0  2  2  1  0", {x, 0, 2, 2, 1, 0}},  // as the field shows a chord
      {"0  2", {0, 2, x, x, x, x}},              // runs of spaces make one separator
      {"x", {x, x, x, x, x, x}},
      {"  3 2   0 0 0 3  ", {3, 2, 0, 0, 0, 3}},
      {"", {x, x, x, x, x, x}},
      {"1 a 3", {1, x, 3, x, x, x}},
  };
  for (const auto& c : cases) EXPECT_EQ(FretsOfField(c.Text), c.Frets) << c.Text;
}

}  // namespace
