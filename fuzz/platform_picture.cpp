// Pictures: a JPEG or PNG decodes to pixels that fill its size, within the size limits,
// or raises EPictureError; a decoded PNG encodes and decodes again to the same pixels.
#include "fuzz/FuzzTarget.h"
#include "platform/Picture.h"

namespace {

std::string CheckImage(const TRawImage& image, int32_t channels) {
  if (image.Width <= 0 || image.Height <= 0 || image.Width > MaxPictureSide || image.Height > MaxPictureSide ||
      int64_t{image.Width} * image.Height > MaxPicturePixels)
    return "a picture beyond the size limits was decoded";
  if (channels != 0 && image.Channels != channels) return "a picture has other channels than its format gives";
  if (image.Pixels.size() != static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * static_cast<size_t>(image.Channels))
    return "the pixels do not fill the picture";
  return {};
}

std::string CheckPicture(const TBytes& input) {
  try {
    const TRawImage image = DecodeJpeg(input);
    std::string broken = CheckImage(image, 3);
    if (!broken.empty()) return broken;
  } catch (const EPictureError&) {
  }
  try {
    const TRawImage image = DecodePng(input);
    std::string broken = CheckImage(image, 0);
    if (!broken.empty()) return broken;
    if (DecodePng(EncodePng(image)) != image) return "a decoded PNG does not come back from its own encoding";
  } catch (const EPictureError&) {
  }
  return {};
}

// Small pictures of both formats, with and without alpha.
std::vector<TBytes> PictureSeeds() {
  std::vector<TBytes> seeds;
  for (int32_t channels : {3, 4}) {
    TRawImage image(7, 5, channels);
    for (size_t i = 0; i < image.Pixels.size(); ++i) image.Pixels[i] = static_cast<uint8_t>(i * 37);
    seeds.push_back(EncodePng(image));
    seeds.push_back(EncodeJpeg(image, 75));
  }
  seeds.push_back(EncodeJpeg(TRawImage(1, 1, 3), 1));
  return seeds;
}

}  // namespace

TARNAVELLE_FUZZ_TARGET({.Name = "platform_picture",
                        .Dictionary = "picture",
                        .MaxLength = 8192,
                        .Seeds = PictureSeeds,
                        .Check = CheckPicture})
