/*
 * Checks DrawBitmapRect and DrawBitmap pixel by pixel. Each table case draws a 2 x 2 picture of
 * four known colours into a 6 x 6 destination filled with Background. The picture is built in a
 * chosen pixel format with chosen alphas, and each case gives a source rectangle, a destination
 * rectangle and an opacity. A per-case function gives the expected colour at every destination
 * pixel, with Blended modelling source-over mixing. A pixel passes when each channel is within 1
 * of the expected value and alpha is 255.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>

#include <QImage>
#include <QPainter>

#include "common/qt/Drawing.h"
#include "tests/support/qt/QtTestApp.h"

namespace {

const QRgb Background = qRgb(10, 20, 30);

// Colours of the four pixels of the test picture.
QRgb Colour(int i) {
  const QRgb colours[] = {qRgb(200, 100, 50), qRgb(0, 255, 128), qRgb(255, 255, 255), qRgb(40, 80, 160)};
  return colours[i];
}

// A 2 x 2 picture of those colours with the given alphas.
QImage Picture(QImage::Format format, std::array<int, 4> alphas) {
  // Pixels are set in unpremultiplied ARGB32 and only then converted, so a premultiplied target
  // stores colours already scaled by alpha. Pixel i sits at (i % 2, i / 2): 0 top left, 1 top
  // right, 2 bottom left, 3 bottom right.
  QImage image(2, 2, QImage::Format_ARGB32);
  for (int i = 0; i < 4; ++i)
    image.setPixel(i % 2, i / 2, qRgba(qRed(Colour(i)), qGreen(Colour(i)), qBlue(Colour(i)), alphas[static_cast<size_t>(i)]));
  return image.convertToFormat(format);
}

// Source over the background, the colour scaled by alpha first.
QRgb Blended(QRgb colour, int alpha) {
  // Integer division truncates each term. For red 200 over Background red 10 at alpha 150:
  // 200*150/255 = 117, plus 10*105/255 = 4, gives 121.
  const auto mix = [alpha](int c, int d) { return c * alpha / 255 + d * (255 - alpha) / 255; };
  return qRgb(mix(qRed(colour), qRed(Background)), mix(qGreen(colour), qGreen(Background)),
              mix(qBlue(colour), qBlue(Background)));
}

struct TCase {
  const char* Name;
  QImage Source;
  QRect From;  // source rectangle
  QRect To;    // destination rectangle
  uint8_t Opacity;
  bool Result;
  // Expected colour at a destination pixel; Background where nothing is drawn.
  std::function<QRgb(int x, int y)> Expected;
};

TEST(DrawBitmapRect, OpacityTable) {
  TestApplication();
  const QImage opaque = Picture(QImage::Format_ARGB32, {255, 255, 255, 255});
  const auto inside = [](int x, int y, QRect r) { return r.contains(x, y); };
  // The picture drawn 1:1 at (1, 1), each pixel through f.
  const auto at11 = [=](std::function<QRgb(int)> f) {
    // A destination pixel inside the block at (1, 1) maps back to source index (y-1)*2 + (x-1);
    // for example, (2, 2) gives index 3.
    return [=](int x, int y) { return inside(x, y, QRect(1, 1, 2, 2)) ? f((y - 1) * 2 + (x - 1)) : Background; };
  };
  // The table expects no drawing and a false result at opacity 0, and plain copies for RGB32
  // pictures or all-zero alphas. With source (1,1,3,3) only pixel 3 lands at (0,0). Source
  // (-1,0,2,1) into (2,2,4,2) doubles both axes, so pixel 0 fills x 4..5, y 2..3. A source wholly
  // outside the picture draws nothing.
  const TCase cases[] = {
      {"opacity 0", opaque, QRect(0, 0, 2, 2), QRect(1, 1, 2, 2), 0, false, at11([](int) { return Background; })},
      {"rgb picture copies", Picture(QImage::Format_RGB32, {255, 255, 255, 255}), QRect(0, 0, 2, 2), QRect(1, 1, 2, 2), 120,
       true, at11(Colour)},
      {"opaque at 255 copies", opaque, QRect(0, 0, 2, 2), QRect(1, 1, 2, 2), 255, true, at11(Colour)},
      {"opaque at 150 blends", opaque, QRect(0, 0, 2, 2), QRect(1, 1, 2, 2), 150, true,
       at11([](int i) { return Blended(Colour(i), 150); })},
      {"partial alpha", Picture(QImage::Format_ARGB32, {128, 64, 255, 0}), QRect(0, 0, 2, 2), QRect(1, 1, 2, 2), 255, true,
       at11([](int i) {
         const int alphas[] = {128, 64, 255, 0};
         return i == 3 ? Background : Blended(Colour(i), alphas[i]);
       })},
      {"premultiplied source", Picture(QImage::Format_ARGB32_Premultiplied, {255, 255, 128, 255}), QRect(0, 0, 2, 2),
       QRect(1, 1, 2, 2), 255, true, at11([](int i) { return i == 2 ? Blended(Colour(i), 128) : Colour(i); })},
      {"zero alpha copies its colours", Picture(QImage::Format_ARGB32, {0, 0, 0, 0}), QRect(0, 0, 2, 2), QRect(1, 1, 2, 2),
       200, true, at11(Colour)},
      {"source past the edge", opaque, QRect(1, 1, 3, 3), QRect(0, 0, 3, 3), 255, true,
       [](int x, int y) { return x == 0 && y == 0 ? Colour(3) : Background; }},
      {"source before the edge", opaque, QRect(-1, 0, 2, 1), QRect(2, 2, 4, 2), 255, true,
       [](int x, int y) { return (x == 4 || x == 5) && (y == 2 || y == 3) ? Colour(0) : Background; }},
      {"source outside", opaque, QRect(5, 5, 2, 2), QRect(0, 0, 2, 2), 255, true, [](int, int) { return Background; }},
      {"stretched", opaque, QRect(0, 0, 2, 2), QRect(0, 0, 4, 4), 255, true,
       [](int x, int y) { return x < 4 && y < 4 ? Colour((y / 2) * 2 + x / 2) : Background; }},
      {"stretched and blended", Picture(QImage::Format_ARGB32, {0, 255, 0, 255}), QRect(0, 0, 2, 2), QRect(0, 0, 4, 2), 255,
       true, [](int x, int y) { return y < 2 && x < 4 && x / 2 == 1 ? Colour(y * 2 + 1) : Background; }},
  };
  for (const TCase& c : cases) {
    // The destination starts opaque, so every pixel must keep alpha 255 whatever is drawn.
    QImage dest(6, 6, QImage::Format_ARGB32_Premultiplied);
    dest.fill(Background);
    bool result = false;
    {
      // The painter lives in its own block so that it ends, and finishes drawing, before the
      // pixels are read.
      QPainter painter(&dest);
      result = DrawBitmapRect(c.Source, c.From.x(), c.From.y(), c.From.width(), c.From.height(), painter, c.To.x(), c.To.y(),
                              c.To.width(), c.To.height(), c.Opacity);
    }
    EXPECT_EQ(result, c.Result) << c.Name;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        const QRgb got = dest.pixel(x, y);
        const QRgb want = c.Expected(x, y);
        // A tolerance of 1 per channel absorbs rounding differences between Blended and the
        // painter.
        const bool close = std::abs(qRed(got) - qRed(want)) <= 1 && std::abs(qGreen(got) - qGreen(want)) <= 1 &&
                           std::abs(qBlue(got) - qBlue(want)) <= 1 && qAlpha(got) == 255;
        EXPECT_TRUE(close) << c.Name << " at " << x << "," << y << ": got " << std::hex << got << " want " << want;
      }
  }
}

TEST(DrawBitmap, DrawsTheWholePicture) {
  TestApplication();
  const QImage picture = Picture(QImage::Format_RGB32, {255, 255, 255, 255});
  QImage dest(4, 4, QImage::Format_RGB32);
  dest.fill(Background);
  QPainter painter(&dest);
  EXPECT_TRUE(DrawBitmap(picture, painter, 2, 2, 2, 2, 255));
  // Opacity 0 returns false and draws nothing, so (0, 0) must still be Background.
  EXPECT_FALSE(DrawBitmap(picture, painter, 0, 0, 2, 2, 0));
  // Ending the painter finishes drawing before the pixels are read back.
  painter.end();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dest.pixel(2 + i % 2, 2 + i / 2), Colour(i)) << i;
  EXPECT_EQ(dest.pixel(0, 0), Background);
}

}  // namespace
