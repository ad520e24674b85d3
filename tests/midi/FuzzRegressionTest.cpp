#include "tests/support/FuzzReplay.h"

// The fuzz targets of this library on their seeds and on the inputs they once failed.
TEST(FuzzRegression, MidiTargets) { ReplayFuzzTargets(); }
