/*
 * These tests cover the picture code: lossless PNG and near-lossless JPEG round trips, and
 * encoders that give the same bytes each time. They check that damaged, cut, mislabelled or
 * oversized input throws EPictureError, that LoadPicture picks the format from a file's contents,
 * and how StretchedPixel maps a small image over a larger area. Gradient builds the test images.
 * The two Patch helpers edit the stored width and height in encoded bytes so that the decoders see
 * huge sizes.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <zlib.h>

#include "platform/Files.h"
#include "platform/Picture.h"
#include "tests/support/TestSupport.h"

namespace {

// Red climbs from 0 to 255 across the image and green climbs down it, so w and h must each be at
// least 2 (the divisions by w - 1 and h - 1). Alpha, when present, changes along each diagonal.
TRawImage Gradient(int32_t w, int32_t h, int32_t channels) {
  TRawImage image(w, h, channels);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = image.At(x, y);
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[2] = static_cast<uint8_t>(128);
      if (channels == 4) p[3] = static_cast<uint8_t>((x + y) * 17);
    }
  return image;
}

TEST(Picture, PngKeepsEveryByteWithAndWithoutAlpha) {
  for (const int32_t channels : {3, 4}) {
    const TRawImage image = Gradient(16, 12, channels);
    const std::vector<uint8_t> png = EncodePng(image);
    EXPECT_EQ(png, EncodePng(image));
    EXPECT_EQ(DecodePng(png), image) << channels;
  }
}

TEST(Picture, JpegIsCloseAndTheSameBytesEachTime) {
  const TRawImage image = Gradient(40, 30, 3);
  const std::vector<uint8_t> jpeg = EncodeJpeg(image, 95);
  EXPECT_EQ(jpeg, EncodeJpeg(image, 95));
  const TRawImage back = DecodeJpeg(jpeg);
  ASSERT_EQ(back.Width, 40);
  ASSERT_EQ(back.Height, 30);
  ASSERT_EQ(back.Channels, 3);
  int maxError = 0;
  // The bytes are promoted to int before subtracting, so std::abs sees the real difference and not
  // a wrapped unsigned one.
  for (size_t i = 0; i < image.Pixels.size(); ++i) maxError = std::max(maxError, std::abs(image.Pixels[i] - back.Pixels[i]));
  EXPECT_LE(maxError, 8);
  // RGBA gives the same JPEG as its RGB part.
  TRawImage rgba = Gradient(40, 30, 4);
  EXPECT_EQ(EncodeJpeg(rgba, 95), jpeg);
}

// After the 8-byte signature come IHDR's length (8..11), type (12..15), 13 data bytes (16..28) and
// the CRC (29..32). That CRC is computed again over the 17 bytes of type and data, so only the
// size is wrong, not the checksum.
void PatchPngSize(std::vector<uint8_t>& png, uint32_t w, uint32_t h) {
  // IHDR data begins at byte 16; its CRC covers the type and the data (bytes 12..28).
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
  }
  const uLong crc = crc32(0, png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// The scan starts past the 2-byte start marker and looks for a baseline or extended frame header
// (FF C0 or FF C1). After the marker come a 2-byte length and a precision byte, then the
// big-endian height at +5 and the width at +7; i + 9 < size keeps all of these inside the buffer.
void PatchJpegSize(std::vector<uint8_t>& jpeg, uint16_t w, uint16_t h) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1)) {
      jpeg[i + 5] = static_cast<uint8_t>(h >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(h);
      jpeg[i + 7] = static_cast<uint8_t>(w >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(w);
      return;
    }
  FAIL() << "no frame header";
}

TEST(Picture, DamagedAndOversizedPicturesAreRefused) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(Gradient(40, 30, 3), 90);
  const std::vector<uint8_t> png = EncodePng(Gradient(40, 30, 4));
  std::vector<uint8_t> hugeJpeg = jpeg;
  PatchJpegSize(hugeJpeg, 60000, 60000);
  std::vector<uint8_t> hugePng = png;
  PatchPngSize(hugePng, 100000, 100000);
  std::vector<uint8_t> badCrc = png;
  // One byte after the header chunk is flipped, so the chunk no longer matches its stored CRC.
  badCrc[40] ^= 0x55;

  const struct {
    const char* What;
    std::vector<uint8_t> Bytes;
    bool Png;
  } cases[] = {
      {"empty jpeg", {}, false},
      {"empty png", {}, true},
      {"jpeg cut", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)), false},
      {"jpeg header only", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20), false},
      {"png cut", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)), true},
      {"png bad crc", badCrc, true},
      {"png as jpeg", png, false},
      {"jpeg as png", jpeg, true},
      {"huge jpeg", hugeJpeg, false},
      {"huge png", hugePng, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Png) EXPECT_THROW(DecodePng(c.Bytes), EPictureError);
    else EXPECT_THROW(DecodeJpeg(c.Bytes), EPictureError);
  }
  EXPECT_THROW(EncodePng(TRawImage()), EPictureError);
  // A quality of 0 is outside what the encoder accepts.
  EXPECT_THROW(EncodeJpeg(Gradient(4, 4, 3), 0), EPictureError);
}

TEST(Picture, LoadByContents) {
  TTempDir dir;
  // The names lie on purpose, so loading must go by the bytes: a PNG with alpha gives 4 channels
  // whatever its name.
  dir.Write("a.jpg", EncodePng(Gradient(8, 8, 4)));  // a PNG whatever its name
  dir.Write("b.png", EncodeJpeg(Gradient(8, 8, 3), 90));
  dir.Write("c.txt", std::string("hello"));
  EXPECT_EQ(LoadPicture(dir.File("a.jpg")).Channels, 4);
  EXPECT_EQ(LoadPicture(dir.File("b.png")).Channels, 3);
  EXPECT_THROW(LoadPicture(dir.File("c.txt")), EPictureError);
  EXPECT_THROW(LoadPicture(dir.File("none.jpg")), EFileError);
}

TEST(Picture, StretchedPixel) {
  TRawImage image(2, 2, 3);
  const uint8_t colours[4] = {10, 20, 30, 40};
  for (int32_t i = 0; i < 4; ++i) image.At(i % 2, i / 2)[0] = colours[i];
  const struct {
    int32_t X, Y;
    uint8_t R;
  } cases[] = {{0, 0, 10}, {3, 0, 10}, {4, 0, 20}, {7, 2, 20}, {0, 5, 30}, {7, 5, 40}, {-9, -9, 10}, {99, 99, 40}};
  for (const auto& c : cases) EXPECT_EQ(StretchedPixel(image, c.X, c.Y, 8, 6).R, c.R) << c.X << "," << c.Y;
  // A 3-channel image has no alpha, so the pixel comes out opaque.
  EXPECT_EQ(StretchedPixel(image, 0, 0, 8, 6).A, 255);
  // An empty image gives a fully transparent pixel rather than throwing.
  EXPECT_EQ(StretchedPixel(TRawImage(), 0, 0, 8, 6).A, 0);
}

}  // namespace
