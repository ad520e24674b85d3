// Replays the fuzz targets compiled into a test program (fuzz/FuzzTarget.h) on their
// seeds and on the inputs of tests/fixtures/fuzz/<target>/, each of which once broke a
// promise or crashed and was mended.
#pragma once

#include <gtest/gtest.h>

#include "fuzz/FuzzTarget.h"
#include "tests/support/TestSupport.h"

inline void ReplayFuzzTargets() {
  ASSERT_FALSE(FuzzTargets().empty()) << "no fuzz target was compiled into this test program";
  for (const TFuzzTarget& target : FuzzTargets()) {
    std::vector<std::pair<std::string, TBytes>> inputs = SeedInputs(target);
    ASSERT_FALSE(inputs.empty()) << target.Name << " has no seeds";
    for (auto& file : FolderFiles(FixturePath("fuzz/" + target.Name))) inputs.push_back(std::move(file));
    for (const auto& [name, bytes] : inputs) {
      SCOPED_TRACE(target.Name + ": " + name);
      std::string broken;
      EXPECT_NO_THROW(broken = target.Check(bytes));
      EXPECT_EQ(broken, "");
    }
  }
}
