/*
 * Maps display orientation codes to angles and keeps the emulated screen's orientation in step
 * with the registry rotation angle. DisplayService hands out whichever display is installed in the
 * slot, the emulated one by default.
 */
#include "platform/Display.h"

#include "platform/Registry.h"
#include "platform/Service.h"

namespace {

TServiceSlot<TDisplayService, TEmulatedDisplay>& Slot() {
  static TServiceSlot<TDisplayService, TEmulatedDisplay> slot;
  return slot;
}

}  // namespace

int32_t OrientationOfAngle(int32_t degrees) {
  switch (degrees) {
    case 0: return DMDO_0;
    case 90: return DMDO_90;
    case 180: return DMDO_180;
    case 270: return DMDO_270;
    default: return -1;
  }
}

int32_t AngleOfOrientation(int32_t orientation) {
  switch (orientation) {
    case DMDO_0: return 0;
    case DMDO_90: return 90;
    case DMDO_180: return 180;
    case DMDO_270: return 270;
    default: return -1;
  }
}

TEmulatedDisplay::TEmulatedDisplay() {
  int32_t degrees = 0;
  // An angle other than 0, 90, 180 or 270 in the registry leaves the screen upright.
  if (RegistryStore().ReadInteger(rkLocalMachine, RotationKey, RotationAngle, degrees)) {
    const int32_t orientation = OrientationOfAngle(degrees);
    if (orientation >= 0) FOrientation = orientation;
  }
}

bool TEmulatedDisplay::ChangeOrientation(int32_t orientation) {
  const int32_t degrees = AngleOfOrientation(orientation);
  if (degrees < 0) return false;
  FOrientation = orientation;
  ++FChangeCount;
  // The registry is written after the orientation changes, and its outcome does not affect the
  // return value.
  RegistryStore().WriteInteger(rkLocalMachine, RotationKey, RotationAngle, degrees);
  return true;
}

TDisplayService& DisplayService() { return Slot().Get(); }

void SetDisplayService(TDisplayService* display) { Slot().Set(display); }
