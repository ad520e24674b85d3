/*
 * Converts JPEG and PNG bytes to and from TRawImage pixel buffers through libjpeg and libpng's
 * simplified API, and samples a picture drawn stretched. Each decode and encode checks the size
 * against MaxPictureSide and MaxPicturePixels and reports every failure as EPictureError. The JPEG
 * paths catch libjpeg's fatal errors with setjmp/longjmp through a TJpegErrors, which must be set
 * up before each call. The PNG paths read the failure from png_image's message. LoadPicture picks
 * the decoder by the leading signature bytes, not by the file name.
 */
#include "platform/Picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "platform/Files.h"

// The byte count is computed in size_t, and every byte starts at zero.
TRawImage::TRawImage(int32_t width, int32_t height, int32_t channels)
    : Width(width), Height(height), Channels(channels),
      Pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels), 0) {}

uint8_t* TRawImage::At(int32_t x, int32_t y) {
  // Rows are packed with no padding, so with Width 10 and Channels 3, pixel (2, 1) starts at byte
  // (1*10+2)*3 = 36. Callers keep x and y inside the picture.
  return Pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)) * static_cast<size_t>(Channels);
}

const uint8_t* TRawImage::At(int32_t x, int32_t y) const {
  return Pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)) * static_cast<size_t>(Channels);
}

namespace {

// The product is taken in int64_t. A picture of 16384 x 16384 passes the side limit, but its 2^28
// pixels exceed MaxPicturePixels (2^26).
void CheckSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > MaxPictureSide || height > MaxPictureSide || width * height > MaxPicturePixels)
    throw EPictureError("Picture too large or empty: " + std::to_string(width) + " x " + std::to_string(height));
}

void CheckImage(const TRawImage& image) {
  CheckSize(image.Width, image.Height);
  // Only 3 or 4 channels are accepted, and Pixels must hold exactly Width*Height*Channels bytes.
  if ((image.Channels != 3 && image.Channels != 4) ||
      image.Pixels.size() != static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height) * static_cast<size_t>(image.Channels))
    throw EPictureError("Picture pixels do not match its size");
}

// libjpeg reports a fatal error by calling error_exit, which must not return: it
// jumps back to the call that set up the decoder or encoder. The jumps only leave
// libjpeg's own C frames; every C++ object lives in the caller's frame.
struct TJpegErrors {
  // Manager must stay the first member: JpegErrorExit and JpegEmitMessage cast info->err back to
  // the whole TJpegErrors.
  jpeg_error_mgr Manager{};
  std::jmp_buf Jump{};
  char Message[JMSG_LENGTH_MAX] = {};
};

void JpegErrorExit(j_common_ptr info) {
  TJpegErrors* errors = reinterpret_cast<TJpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->Message);
  // Does not return. Control resumes at the setjmp in DecodeJpegInto or EncodeJpegInto, with
  // setjmp returning 1.
  std::longjmp(errors->Jump, 1);
}

// Warnings (damaged data that the decoder papers over) are counted, not printed.
void JpegEmitMessage(j_common_ptr info, int level) {
  if (level < 0) {
    TJpegErrors* errors = reinterpret_cast<TJpegErrors*>(info->err);
    // Negative levels are warnings. Only the first warning's text is kept, while every one is
    // counted. Trace messages (level >= 0) are dropped.
    if (info->err->num_warnings++ == 0) (*info->err->format_message)(info, errors->Message);
  }
}

void SetUpJpegErrors(TJpegErrors& errors) {
  jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = JpegErrorExit;
  errors.Manager.emit_message = JpegEmitMessage;
}

// Returns false with the message in errors when the data is damaged or too large.
bool DecodeJpegInto(const std::vector<uint8_t>& bytes, TRawImage* image, TJpegErrors* errors) {
  jpeg_decompress_struct info{};
  info.err = &errors->Manager;
  // Nonzero only after a longjmp from JpegErrorExit; libjpeg's memory is then released and the
  // caller reads errors->Message.
  if (setjmp(errors->Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // The size is checked after the header and before jpeg_start_decompress allocates the buffers
  // for the picture.
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > MaxPictureSide ||
      info.image_height > MaxPictureSide ||
      int64_t{info.image_width} * int64_t{info.image_height} > MaxPicturePixels) {
    std::snprintf(errors->Message, sizeof errors->Message, "Picture too large or empty: %u x %u", info.image_width,
                  info.image_height);
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Forcing RGB makes grayscale and other sources decode to three components, matching the 3 bytes
  // a pixel allocated below.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image->Width = static_cast<int32_t>(info.output_width);
  image->Height = static_cast<int32_t>(info.output_height);
  image->Channels = 3;
  image->Pixels.assign(static_cast<size_t>(image->Width) * static_cast<size_t>(image->Height) * 3, 0);
  while (info.output_scanline < info.output_height) {
    // Each scanline is decoded straight into its row of Pixels.
    JSAMPROW row = image->At(0, static_cast<int32_t>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // A picture that decoded with warnings is still reported as damaged, even though its pixels were
  // filled.
  return errors->Manager.num_warnings == 0;
}

bool EncodeJpegInto(const TRawImage& image, int32_t quality, unsigned char** buffer, unsigned long* size,
                    TJpegErrors* errors) {
  jpeg_compress_struct info{};
  info.err = &errors->Manager;
  // Allocated before setjmp, so no C++ object is created between the jump point and the libjpeg
  // calls that may jump.
  std::vector<uint8_t> row(static_cast<size_t>(image.Width) * 3);
  if (setjmp(errors->Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(image.Width);
  info.image_height = static_cast<JDIMENSION>(image.Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // TRUE limits the quantization tables to baseline values.
  jpeg_set_quality(&info, quality, TRUE);
  info.dct_method = JDCT_ISLOW;
  info.optimize_coding = TRUE;
  // Full colour resolution: keys and glyph edges keep their colours.
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const uint8_t* src = image.At(0, static_cast<int32_t>(info.next_scanline));
    // Only the first 3 bytes of each pixel are copied, so RGBA loses its alpha; with Channels 4,
    // pixel 2 starts at src + 8.
    for (int32_t x = 0; x < image.Width; ++x) std::memcpy(&row[static_cast<size_t>(x) * 3], src + x * image.Channels, 3);
    JSAMPROW rows = row.data();
    jpeg_write_scanlines(&info, &rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

// A JPEG starts with the FF D8 start marker, followed by the FF of the next marker.
bool IsJpeg(const std::vector<uint8_t>& bytes) { return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF; }

bool IsPng(const std::vector<uint8_t>& bytes) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}

}  // namespace

TRawImage DecodeJpeg(const std::vector<uint8_t>& bytes) {
  if (!IsJpeg(bytes)) throw EPictureError("Not a JPEG picture");
  TRawImage image;
  TJpegErrors errors;
  SetUpJpegErrors(errors);
  if (!DecodeJpegInto(bytes, &image, &errors)) throw EPictureError(std::string("Damaged JPEG picture: ") + errors.Message);
  return image;
}

std::vector<uint8_t> EncodeJpeg(const TRawImage& image, int32_t quality) {
  CheckImage(image);
  if (quality < 1 || quality > 100) throw EPictureError("JPEG quality out of range");
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  TJpegErrors errors;
  SetUpJpegErrors(errors);
  const bool done = EncodeJpegInto(image, quality, &buffer, &size, &errors);
  std::vector<uint8_t> bytes;
  // The buffer is freed whether or not encoding succeeded, and before the exception is thrown.
  if (done) bytes.assign(buffer, buffer + size);
  std::free(buffer);
  if (!done) throw EPictureError(std::string("Cannot encode JPEG picture: ") + errors.Message);
  return bytes;
}

TRawImage DecodePng(const std::vector<uint8_t>& bytes) {
  if (!IsPng(bytes)) throw EPictureError("Not a PNG picture");
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Only the header is read here, which fills width, height and format.
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    throw EPictureError(std::string("Damaged PNG picture: ") + png.message);
  try {
    CheckSize(png.width, png.height);
  } catch (...) {
    // begin_read has allocated libpng state, so it is freed before the size error propagates.
    png_image_free(&png);
    throw;
  }
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Asking for 8-bit RGB or RGBA makes libpng convert palette, gray and 16-bit sources; alpha is
  // kept only where the source format has it.
  png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  TRawImage image(static_cast<int32_t>(png.width), static_cast<int32_t>(png.height), alpha ? 4 : 3);
  // A row stride of 0 means tightly packed rows, matching TRawImage.
  if (!png_image_finish_read(&png, nullptr, image.Pixels.data(), 0, nullptr))
    throw EPictureError(std::string("Damaged PNG picture: ") + png.message);
  return image;
}

std::vector<uint8_t> EncodePng(const TRawImage& image) {
  CheckImage(image);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.Width);
  png.height = static_cast<png_uint_32>(image.Height);
  png.format = image.Channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only stores the needed size. The second writes the data,
  // and size is then trimmed to the bytes written.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.Pixels.data(), 0, nullptr))
    throw EPictureError(std::string("Cannot encode PNG picture: ") + png.message);
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.Pixels.data(), 0, nullptr))
    throw EPictureError(std::string("Cannot encode PNG picture: ") + png.message);
  bytes.resize(size);
  return bytes;
}

TRawImage LoadPicture(const std::string& fileName) {
  const std::vector<uint8_t> bytes = ReadWholeFile(fileName);
  if (IsJpeg(bytes)) return DecodeJpeg(bytes);
  if (IsPng(bytes)) return DecodePng(bytes);
  throw EPictureError("\"" + fileName + "\" is no JPEG or PNG picture");
}

TPixel StretchedPixel(const TRawImage& image, int32_t x, int32_t y, int32_t w, int32_t h) {
  // An empty picture or an empty target yields transparent white.
  if (image.Width <= 0 || image.Height <= 0 || w <= 0 || h <= 0 || image.Pixels.empty()) return TPixel{255, 255, 255, 0};
  // The coordinate is clamped, then scaled down: with w 200 and Width 100, x 199 maps to
  // 199*100/200 = 99, and x 250 clamps to 199 first.
  const int64_t px = int64_t{x < 0 ? 0 : (x >= w ? w - 1 : x)} * image.Width / w;
  const int64_t py = int64_t{y < 0 ? 0 : (y >= h ? h - 1 : y)} * image.Height / h;
  const uint8_t* p = image.At(static_cast<int32_t>(px), static_cast<int32_t>(py));
  // An RGB picture gives opaque pixels.
  return TPixel{p[0], p[1], p[2], image.Channels == 4 ? p[3] : uint8_t{255}};
}
