// The on-screen input panel, through Qt's input method.
#pragma once

#include <cstdint>

inline constexpr uint32_t SIPF_OFF = 0;
inline constexpr uint32_t SIPF_ON = 1;

class TInputPanel {
public:
  virtual ~TInputPanel() = default;
  // Shows the panel when flags hold SIPF_ON, else hides it. False when there is
  // no input method to ask.
  virtual bool ShowSip(uint32_t flags) = 0;
};

class TQtInputPanel final : public TInputPanel {
public:
  bool ShowSip(uint32_t flags) override;
};

TInputPanel& InputPanel();
// Installs a panel (not owned); nullptr restores Qt's input method.
void SetInputPanel(TInputPanel* panel);
