// Message dialog kinds, buttons and the layout of a message box on a screen.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/Utils.h"

// Button kinds, in the order in which they are placed.
enum TDialogButton : uint8_t {
  dbYes,
  dbNo,
  dbOK,
  dbCancel,
  dbAbort,
  dbRetry,
  dbIgnore,
  dbAll,
  dbNoToAll,
  dbYesToAll,
  dbHelp,
  dbClose
};
inline constexpr int32_t DialogButtonKinds = 12;

// Callers name the kind of message; it does not change the box.
enum TDialogType : uint8_t { dtWarning, dtError, dtInformation, dtConfirmation };

// A set of button kinds, bit n for kind n.
class TDialogButtons {
public:
  constexpr TDialogButtons() = default;
  constexpr TDialogButtons(std::initializer_list<TDialogButton> kinds) {
    for (TDialogButton k : kinds) Include(k);
  }
  constexpr void Include(TDialogButton k) { FBits = static_cast<uint16_t>(FBits | (1u << k)); }
  constexpr void Exclude(TDialogButton k) { FBits = static_cast<uint16_t>(FBits & ~(1u << k)); }
  constexpr bool Contains(TDialogButton k) const { return (FBits >> k) & 1u; }
  constexpr bool Empty() const { return FBits == 0; }

private:
  uint16_t FBits = 0;
};

// Captions ("&" marks the access key) and the modal results the buttons give.
extern const std::array<const char*, DialogButtonKinds> ButtonCaptions;
extern const std::array<int32_t, DialogButtonKinds> ButtonResults;

inline constexpr int32_t MaxDialogButtons = 5;

struct TDialogButtonPlace {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Caption;
  int32_t Result = 0;
};

struct TMessageDlgLayout {
  TPoint Title;  // top left of the title line
  TPoint Msg;    // top left of the message line
  std::vector<TDialogButtonPlace> Buttons;
};

// Places the title, the message and at most five buttons (lowest kinds first) on
// a screen of the given size. No kind at all still gives one button without a
// caption and with result 0.
TMessageDlgLayout MessageDlgLayout(int32_t screenWidth, int32_t screenHeight, TDialogButtons buttons);
