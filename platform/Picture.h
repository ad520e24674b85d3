// Pictures as plain pixels: JPEG and PNG decoding and encoding.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A picture that cannot be decoded or encoded; the text says why.
class EPictureError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Pixels from the top row down, each row tightly packed; 3 bytes a pixel (R, G, B)
// or 4 (R, G, B, A, alpha not premultiplied).
struct TRawImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Channels = 3;
  std::vector<uint8_t> Pixels;

  TRawImage() = default;
  TRawImage(int32_t width, int32_t height, int32_t channels);
  uint8_t* At(int32_t x, int32_t y);
  const uint8_t* At(int32_t x, int32_t y) const;
  bool operator==(const TRawImage&) const = default;
};

struct TPixel {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 255;
};

// Largest picture accepted, in pixels a side and in all.
constexpr int32_t MaxPictureSide = 16384;
constexpr int64_t MaxPicturePixels = int64_t{1} << 26;

// Decoding raises EPictureError for damaged or oversized data; a JPEG becomes
// RGB, a PNG RGB or RGBA as it carries alpha.
TRawImage DecodeJpeg(const std::vector<uint8_t>& bytes);
TRawImage DecodePng(const std::vector<uint8_t>& bytes);
// By the file's contents (JPEG or PNG); EFileError when it cannot be read.
TRawImage LoadPicture(const std::string& fileName);

// Baseline JPEG of an RGB picture (the alpha of RGBA is dropped), quality 1..100,
// full colour resolution. The same picture gives the same bytes.
std::vector<uint8_t> EncodeJpeg(const TRawImage& image, int32_t quality);
// PNG of an RGB or RGBA picture, 8 bits a channel, marked sRGB; no time or text.
std::vector<uint8_t> EncodePng(const TRawImage& image);

// The pixel under (x, y) of the picture drawn stretched to w x h; (x, y) is taken
// into the picture at its nearest edge when it lies outside.
TPixel StretchedPixel(const TRawImage& image, int32_t x, int32_t y, int32_t w, int32_t h);
