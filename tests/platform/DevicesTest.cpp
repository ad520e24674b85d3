/*
 * Tests the device layer: conversion between display angles and DMDO orientation codes, and an
 * emulated display whose orientation is read from and written back to a file-backed registry. It
 * also covers emulated notification LEDs and the mapping of thread priority levels onto nice
 * values. The display tests install a TFileRegistry in a temporary directory as the global
 * registry store and remove it when the fixture ends.
 */
#include <gtest/gtest.h>

#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/NotificationLed.h"
#include "platform/Registry.h"
#include "platform/ThreadPriority.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(Display, AnglesAndOrientationCodes) {
  // Only the four right angles have codes; any other angle, including 360 and -90, and any other
  // code map to -1.
  const std::pair<int32_t, int32_t> known[] = {{0, DMDO_0}, {90, DMDO_90}, {180, DMDO_180}, {270, DMDO_270}};
  for (const auto& [degrees, code] : known) {
    EXPECT_EQ(OrientationOfAngle(degrees), code);
    EXPECT_EQ(AngleOfOrientation(code), degrees);
  }
  for (int32_t degrees : {-1, 1, 2, 4, 45, 360, -90}) EXPECT_EQ(OrientationOfAngle(degrees), -1) << degrees;
  for (int32_t code : {-1, 3, 5, 90}) EXPECT_EQ(AngleOfOrientation(code), -1) << code;
}

// The emulated screen within a registry file of the given text.
class EmulatedDisplay : public ::testing::Test {
protected:
  // An empty text writes no file, so the display starts with no stored angle; the store is
  // installed in either case.
  void Use(const std::string& text) {
    if (!text.empty()) Dir.Write("registry.ini", text);
    SetRegistryStore(&Store);
  }
  // The destructor body runs before the members are destroyed, so the global store is cleared
  // while Store still exists.
  ~EmulatedDisplay() override { SetRegistryStore(nullptr); }
  TTempDir Dir;
  // Declared after Dir, so Dir is built first and its path exists when Store is constructed.
  TFileRegistry Store{Dir.File("registry.ini")};
};

// The change is written back as Angle=90, and rejected codes leave both the orientation and the
// change count as they were.
TEST_F(EmulatedDisplay, StartsAsTheRegistrySaysAndTheAngleFollows) {
  Use("[HKEY_LOCAL_MACHINE\\System\\GDI\\Rotation]\nAngle=270\n");
  TEmulatedDisplay display;
  EXPECT_EQ(display.Orientation(), DMDO_270);
  EXPECT_TRUE(display.ChangeOrientation(DMDO_90));
  EXPECT_EQ(display.Orientation(), DMDO_90);
  EXPECT_NE(Dir.ReadText("registry.ini").find("Angle=90"), std::string::npos);
  for (int32_t bad : {3, 90, -1}) EXPECT_FALSE(display.ChangeOrientation(bad)) << bad;
  EXPECT_EQ(display.Orientation(), DMDO_90);
  EXPECT_EQ(display.ChangeCount(), 1);
}

// A change to the orientation already held still counts, giving 2, and no registry file is created
// by these changes.
TEST_F(EmulatedDisplay, WithoutAnAngleStartsUprightAndCreatesNone) {
  Use("");
  TEmulatedDisplay display;
  EXPECT_EQ(display.Orientation(), DMDO_0);
  EXPECT_TRUE(display.ChangeOrientation(DMDO_180));
  EXPECT_TRUE(display.ChangeOrientation(DMDO_180));
  EXPECT_EQ(display.Orientation(), DMDO_180);
  EXPECT_EQ(display.ChangeCount(), 2);
  EXPECT_FALSE(FileExists(Dir.File("registry.ini")));
}

TEST_F(EmulatedDisplay, AnUnknownAngleStartsUpright) {
  Use("[HKEY_LOCAL_MACHINE\\System\\GDI\\Rotation]\nAngle=45\n");
  EXPECT_EQ(TEmulatedDisplay().Orientation(), DMDO_0);
}

// Indexes run from 0 to LedCount - 1. A state of 3 or an index outside that range is refused, and
// an unknown index reads -1. A negative count gives no LEDs, and the default is two.
TEST(NotificationLeds, EmulatedStatesCanBeRead) {
  TEmulatedLeds leds(3);
  EXPECT_EQ(leds.LedCount(), 3);
  EXPECT_EQ(leds.LedState(2), LedOff);
  EXPECT_TRUE(leds.SetLedState(2, LedOn));
  EXPECT_TRUE(leds.SetLedState(0, LedBlink));
  EXPECT_EQ(leds.LedState(2), LedOn);
  EXPECT_EQ(leds.LedState(0), LedBlink);
  EXPECT_FALSE(leds.SetLedState(3, LedOn));
  EXPECT_FALSE(leds.SetLedState(-1, LedOn));
  EXPECT_FALSE(leds.SetLedState(1, 3));
  EXPECT_EQ(leds.LedState(3), -1);
  EXPECT_EQ(TEmulatedLeds(-2).LedCount(), 0);
  EXPECT_EQ(TEmulatedLeds().LedCount(), 2);
}

// In this table level 3 maps to Base, 2 to Base - 5, 0 to Base - 15 and 7 to 19, and a value below
// Floor is raised to it. Wherever Floor lies above Base - 5, or the level is outside 0 to 7,
// nothing is applied.
TEST(ThreadPriority, PlannedNiceValues) {
  struct TCase {
    int32_t Level, Base, Floor;
    bool Applied;
    int32_t Nice;
  };
  const TCase cases[] = {
      {2, 0, -20, true, -5},   {7, 0, -20, true, 19},  {3, 0, -20, true, 0},  {0, 0, -20, true, -15},
      {0, 0, -8, true, -8},    {7, 10, -20, true, 19}, {2, 10, 5, true, 5},
      // A process that could not come back above normal changes nothing.
      {7, 0, 20, false, 0},    {7, 0, 0, false, 0},    {2, 0, -4, false, 0},
      {8, 0, -20, false, 0},   {-1, 0, -20, false, 0},
  };
  for (const TCase& c : cases) {
    int32_t nice = 0;
    const bool applied = PlanNice(c.Level, c.Base, c.Floor, nice);
    EXPECT_EQ(applied, c.Applied) << c.Level << " " << c.Base << " " << c.Floor;
    // The planned value is only checked for applied plans.
    if (applied) {
      EXPECT_EQ(nice, c.Nice) << c.Level << " " << c.Base << " " << c.Floor;
    }
  }
}

// The rejected level 8 leaves the level recorded before it.
TEST(ThreadPriority, LevelsAreRecorded) {
  TNiceThreadPriority priority;
  EXPECT_EQ(priority.ThreadPriority(), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(priority.SetThreadPriority(THREAD_PRIORITY_IDLE));
  EXPECT_EQ(priority.ThreadPriority(), THREAD_PRIORITY_IDLE);
  EXPECT_TRUE(priority.SetThreadPriority(THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(priority.ThreadPriority(), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_FALSE(priority.SetThreadPriority(8));
  EXPECT_EQ(priority.ThreadPriority(), THREAD_PRIORITY_ABOVE_NORMAL);
}

}  // namespace
