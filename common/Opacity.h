// The pixel step of drawing with an opacity byte.
#pragma once

#include <cstdint>
#include <span>

// Pixels are four bytes: blue, green, red, alpha. Scales every alpha by
// opacity / 255 (truncating) and premultiplies the colours of partial pixels;
// transparent pixels become all zero, opaque ones keep their colours. True when
// blending is needed: some pixel is partial, or there are both transparent and
// opaque pixels; otherwise the picture is to be copied opaquely.
bool PremultiplyAlpha(std::span<uint8_t> pixels, uint8_t opacity);
