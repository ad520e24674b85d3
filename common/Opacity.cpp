/*
 * Scales each RGBA pixel's alpha by opacity and premultiplies its colour, zeroing fully clear
 * pixels; returns true if any alpha is partial or clear and opaque pixels both occur.
 */
#include "common/Opacity.h"

bool PremultiplyAlpha(std::span<uint8_t> pixels, uint8_t opacity) {
  bool partial = false;
  bool transparent = false;
  bool opaque = false;
  for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    uint8_t* p = &pixels[i];
    // Alpha 200 at opacity 128 gives 200 * 128 / 255 = 100.
    const uint32_t alpha = static_cast<uint32_t>(p[3]) * opacity / 255u;
    p[3] = static_cast<uint8_t>(alpha);
    if (alpha == 255u) {
      opaque = true;
    } else if (alpha == 0u) {
      p[0] = p[1] = p[2] = 0;
      transparent = true;
    } else {
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(static_cast<uint32_t>(p[c]) * alpha / 255u);
      partial = true;
    }
  }
  return partial || (transparent && opaque);
}
