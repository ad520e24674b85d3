// The notification LEDs; the last one is the vibrator.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t LedOff = 0;
inline constexpr int32_t LedOn = 1;
inline constexpr int32_t LedBlink = 2;

class TNotificationLeds {
public:
  virtual ~TNotificationLeds() = default;
  // Number of LEDs, numbered 0 .. count - 1; 0 when there are none or the count cannot be read.
  virtual int32_t LedCount() = 0;
  // Sets one LED to off, on or blinking; false for an unknown LED or state.
  virtual bool SetLedState(int32_t led, int32_t state) = 0;
};

// Emulated LEDs whose states can be read back; all start off.
class TEmulatedLeds : public TNotificationLeds {
public:
  // A notification light and the vibrator.
  TEmulatedLeds() : TEmulatedLeds(2) {}
  explicit TEmulatedLeds(int32_t count);
  int32_t LedCount() override;
  bool SetLedState(int32_t led, int32_t state) override;
  // State of an LED; -1 for an unknown one.
  int32_t LedState(int32_t led) const;

private:
  std::vector<int32_t> FStates;
};

TNotificationLeds& NotificationLeds();
// Installs LEDs (not owned); nullptr restores the emulated ones.
void SetNotificationLeds(TNotificationLeds* leds);
