// The display's orientation. The device screen is emulated: the desktop's own
// rotation is never touched. The registry's rotation "Angle" (degrees) follows it.
#pragma once

#include <cstdint>

// Orientation codes of the display settings.
inline constexpr int32_t DMDO_0 = 0;
inline constexpr int32_t DMDO_90 = 1;
inline constexpr int32_t DMDO_180 = 2;
inline constexpr int32_t DMDO_270 = 4;

// Where the registry keeps the display rotation, in degrees.
inline constexpr const char* RotationKey = "System\\GDI\\Rotation";
inline constexpr const char* RotationAngle = "Angle";

// 0, 90, 180, 270 degrees give their orientation code; any other value -1.
int32_t OrientationOfAngle(int32_t degrees);
// An orientation code gives its angle in degrees; any other value -1.
int32_t AngleOfOrientation(int32_t orientation);

class TDisplayService {
public:
  virtual ~TDisplayService() = default;
  // Sets the display orientation; false for a code that is no orientation.
  virtual bool ChangeOrientation(int32_t orientation) = 0;
};

// The emulated device screen. It starts in the orientation of the registry's
// "Angle" (upright without one) and writes each change back to that value when
// it exists.
class TEmulatedDisplay final : public TDisplayService {
public:
  TEmulatedDisplay();
  bool ChangeOrientation(int32_t orientation) override;
  int32_t Orientation() const { return FOrientation; }
  // Number of accepted changes, repeated ones included.
  int32_t ChangeCount() const { return FChangeCount; }

private:
  int32_t FOrientation = DMDO_0;
  int32_t FChangeCount = 0;
};

TDisplayService& DisplayService();
// Installs a display (not owned); nullptr restores the emulated one.
void SetDisplayService(TDisplayService* display);
