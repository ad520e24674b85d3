/*
 * Tests MessageDlgLayout, which places a message box's title, message and buttons for a screen
 * size and a set of button kinds. One test checks coordinates against tables for three screens;
 * the other checks which buttons appear, with their captions and results, and in what order.
 */
#include <gtest/gtest.h>

#include "common/Dialogs.h"

namespace {

struct TPlace {
  int32_t Left, Top, Width, Height;
};

// Margins follow the shorter side, so 240x320 and 320x240 both give 24 with the message at 48, and
// 480x640 doubles both. Button width is the screen width less two margins (240 - 2*24 = 192). The
// first top is five margins (120), and each later button starts 52 lower at a 24 margin and 104
// lower at 48.
TEST(MessageDlgLayout, PlacesFollowTheShorterSide) {
  struct TCase {
    int32_t W, H;
    int32_t Title, Msg;
    std::vector<TPlace> Buttons;
  };
  const TCase cases[] = {
      {240, 320, 24, 48, {{24, 120, 192, 48}, {24, 172, 192, 48}, {24, 224, 192, 48}, {24, 276, 192, 48}, {24, 328, 192, 48}}},
      {320, 240, 24, 48, {{24, 120, 272, 48}, {24, 172, 272, 48}, {24, 224, 272, 48}, {24, 276, 272, 48}, {24, 328, 272, 48}}},
      {480, 640, 48, 96, {{48, 240, 384, 96}, {48, 344, 384, 96}, {48, 448, 384, 96}, {48, 552, 384, 96}, {48, 656, 384, 96}}},
  };
  const TDialogButtons all{dbYes, dbNo, dbOK, dbCancel, dbAbort, dbRetry, dbIgnore, dbAll, dbNoToAll, dbYesToAll, dbHelp, dbClose};
  for (const TCase& c : cases) {
    const TMessageDlgLayout layout = MessageDlgLayout(c.W, c.H, all);
    EXPECT_EQ(layout.Title.X, c.Title);
    EXPECT_EQ(layout.Title.Y, c.Title);
    EXPECT_EQ(layout.Msg.X, c.Title);
    EXPECT_EQ(layout.Msg.Y, c.Msg);
    ASSERT_EQ(layout.Buttons.size(), c.Buttons.size());
    for (size_t i = 0; i < c.Buttons.size(); ++i) {
      const TDialogButtonPlace& b = layout.Buttons[i];
      EXPECT_EQ(b.Left, c.Buttons[i].Left) << c.W << "x" << c.H << " " << i;
      EXPECT_EQ(b.Top, c.Buttons[i].Top) << c.W << "x" << c.H << " " << i;
      EXPECT_EQ(b.Width, c.Buttons[i].Width) << c.W << "x" << c.H << " " << i;
      EXPECT_EQ(b.Height, c.Buttons[i].Height) << c.W << "x" << c.H << " " << i;
    }
  }
}

// Buttons come in a fixed kind order rather than the order given, and only the first five kinds
// are kept. Each number is the result that button returns.
TEST(MessageDlgLayout, ButtonsInKindOrderAtMostFive) {
  using TButtons = std::vector<std::pair<std::string, int32_t>>;
  struct TCase {
    TDialogButtons Kinds;
    TButtons Expected;
  };
  const TCase cases[] = {
      {{dbYes, dbNo, dbCancel}, {{"&Yes", 6}, {"&No", 7}, {"&Cancel", 2}}},
      {{dbCancel, dbYes}, {{"&Yes", 6}, {"&Cancel", 2}}},
      {{dbClose}, {{"&Close", 8}}},
      {{dbOK}, {{"&OK", 1}}},
      {{dbAll, dbNoToAll, dbYesToAll, dbHelp}, {{"&All", 10}, {"No to All", 12}, {"Yes to All", 11}, {"&Help", 9}}},
      {{dbAbort, dbRetry, dbIgnore}, {{"&Abort", 3}, {"&Retry", 4}, {"&Ignore", 5}}},
      {{dbYes, dbNo, dbOK, dbCancel, dbAbort, dbRetry, dbIgnore, dbAll, dbNoToAll, dbYesToAll, dbHelp, dbClose},
       {{"&Yes", 6}, {"&No", 7}, {"&OK", 1}, {"&Cancel", 2}, {"&Abort", 3}}},
      // No kind still gives one button, without caption and result.
      {{}, {{"", 0}}},
  };
  for (const TCase& c : cases) {
    TButtons got;
    for (const TDialogButtonPlace& b : MessageDlgLayout(240, 320, c.Kinds).Buttons) got.emplace_back(b.Caption, b.Result);
    EXPECT_EQ(got, c.Expected);
  }
}

}  // namespace
