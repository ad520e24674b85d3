/*
 * Keeps the process-wide LED object in a service slot whose default is TEmulatedLeds, and
 * implements those emulated LEDs as a vector of states that each access checks against its range.
 */
#include "platform/NotificationLed.h"

#include "platform/Service.h"

namespace {

TServiceSlot<TNotificationLeds, TEmulatedLeds>& Slot() {
  static TServiceSlot<TNotificationLeds, TEmulatedLeds> slot;
  return slot;
}

}  // namespace

// A zero or negative count gives no LEDs, not a huge vector.
TEmulatedLeds::TEmulatedLeds(int32_t count) : FStates(static_cast<size_t>(count > 0 ? count : 0), LedOff) {}

int32_t TEmulatedLeds::LedCount() { return static_cast<int32_t>(FStates.size()); }

bool TEmulatedLeds::SetLedState(int32_t led, int32_t state) {
  if (led < 0 || led >= LedCount() || state < LedOff || state > LedBlink) return false;
  FStates[static_cast<size_t>(led)] = state;
  return true;
}

int32_t TEmulatedLeds::LedState(int32_t led) const {
  if (led < 0 || static_cast<size_t>(led) >= FStates.size()) return -1;
  return FStates[static_cast<size_t>(led)];
}

TNotificationLeds& NotificationLeds() { return Slot().Get(); }

void SetNotificationLeds(TNotificationLeds* leds) { Slot().Set(leds); }
