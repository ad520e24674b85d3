/*
 * Maps each button kind to its caption and modal result, and places a message box by the screen's
 * shorter side s, filling each button slot with the lowest kind still in the set.
 */
#include "common/Dialogs.h"

const std::array<const char*, DialogButtonKinds> ButtonCaptions{
    "&Yes", "&No", "&OK", "&Cancel", "&Abort", "&Retry", "&Ignore", "&All", "No to All", "Yes to All", "&Help", "&Close"};

const std::array<int32_t, DialogButtonKinds> ButtonResults{6, 7, 1, 2, 3, 4, 5, 10, 12, 11, 9, 8};

TMessageDlgLayout MessageDlgLayout(int32_t screenWidth, int32_t screenHeight, TDialogButtons buttons) {
  const int32_t s = MinValue(screenWidth, screenHeight);
  TMessageDlgLayout layout;
  layout.Title = TPoint{s / 10, s / 10};
  layout.Msg = TPoint{s / 10, s / 5};
  for (int32_t i = 0; i < MaxDialogButtons; ++i) {
    TDialogButtonPlace place;
    place.Left = s / 10;
    // With s = 600 the slots start at 300, 430, 560, 690 and 820, each 120 tall.
    place.Top = s / 2 + (s / 20 + s / 6) * i;
    place.Width = screenWidth - s / 5;
    place.Height = s / 5;
    for (int32_t k = 0; k < DialogButtonKinds; ++k) {
      const auto kind = static_cast<TDialogButton>(k);
      if (!buttons.Contains(kind)) continue;
      place.Caption = ButtonCaptions[static_cast<size_t>(k)];
      place.Result = ButtonResults[static_cast<size_t>(k)];
      buttons.Exclude(kind);
      break;
    }
    layout.Buttons.push_back(std::move(place));
    // Stops once every kind is placed; kinds beyond the fifth slot get no button.
    if (buttons.Empty()) break;
  }
  return layout;
}
