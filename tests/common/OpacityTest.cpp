/*
 * Tests PremultiplyAlpha on four-byte pixels with alpha last. Alpha is scaled by the opacity,
 * colours end up scaled to the new alpha, and the return says whether the result needs blending.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/Opacity.h"

namespace {

using TPixels = std::vector<uint8_t>;

TEST(PremultiplyAlpha, ByteForByte) {
  struct TCase {
    const char* Name;
    TPixels In;
    uint8_t Opacity;
    TPixels Out;
    bool Blend;
  };
  // Fractions are dropped. For example, 100 at opacity 150 gives 100*150/255 = 58.8, so 58. An
  // alpha of 1 at 254 scales to 0, which clears the whole pixel.
  const TCase cases[] = {
      {"opaque at 255 stays", {10, 20, 255, 255, 1, 2, 3, 255}, 255, {10, 20, 255, 255, 1, 2, 3, 255}, false},
      {"opaque at 150", {255, 0, 100, 255}, 150, {150, 0, 58, 150}, true},
      {"partial at 255", {200, 100, 50, 128}, 255, {100, 50, 25, 128}, true},
      {"partial scaled", {255, 255, 255, 200}, 128, {100, 100, 100, 100}, true},
      {"all transparent", {9, 8, 7, 0, 6, 5, 4, 0}, 200, {0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"transparent and opaque", {9, 8, 7, 0, 6, 5, 4, 255}, 255, {0, 0, 0, 0, 6, 5, 4, 255}, true},
      {"alpha scaled to zero", {9, 8, 7, 1}, 254, {0, 0, 0, 0}, false},
      {"alpha one at full", {255, 128, 0, 1}, 255, {1, 0, 0, 1}, true},
      {"no pixels", {}, 100, {}, false},
  };
  for (const TCase& c : cases) {
    TPixels p = c.In;
    EXPECT_EQ(PremultiplyAlpha(p, c.Opacity), c.Blend) << c.Name;
    EXPECT_EQ(p, c.Out) << c.Name;
  }
}

}  // namespace
