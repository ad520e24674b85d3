/*
 * Draws a rectangle of a picture, stretched onto a destination rectangle with an opacity byte, and
 * adds small Qt helpers for colours, glyph-strip icons and caption labels. OpacityMaskBlt clips
 * the source rectangle to the picture and maps the clipped part onto the matching part of the
 * destination with MapSpan. For pictures with alpha it then turns straight ARGB pixels into bytes
 * with PixelBytes, scales them with PremultiplyAlpha and rebuilds an image with ImageOfBytes.
 * DrawBitmapRect and DrawBitmap only forward to it with their own argument order.
 */
#include "common/qt/Drawing.h"

#include <vector>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "common/Opacity.h"
#include "common/Utils.h"

namespace {

// Bytes blue, green, red, alpha of a rectangle that lies inside the picture.
std::vector<uint8_t> PixelBytes(const QImage& straight, const QRect& r) {
  // Four bytes per pixel. The size_t factors keep a large rectangle from overflowing int. QRect's
  // right and bottom are inclusive, so the loops cover exactly width x height pixels.
  std::vector<uint8_t> bytes(static_cast<size_t>(r.width()) * static_cast<size_t>(r.height()) * 4u);
  size_t i = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    // The caller passes Format_ARGB32, so each scan line can be read as an array of QRgb.
    const auto* line = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = line[x];
      bytes[i++] = static_cast<uint8_t>(qBlue(p));
      bytes[i++] = static_cast<uint8_t>(qGreen(p));
      bytes[i++] = static_cast<uint8_t>(qRed(p));
      bytes[i++] = static_cast<uint8_t>(qAlpha(p));
    }
  }
  return bytes;
}

QImage ImageOfBytes(const std::vector<uint8_t>& bytes, int width, int height, QImage::Format format, bool opaque) {
  QImage image(width, height, format);
  size_t i = 0;
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Reads the same blue, green, red, alpha order that PixelBytes writes. With opaque set, alpha
    // is forced to 255, as RGB32 pixels require.
    for (int x = 0; x < width; ++x, i += 4)
      line[x] = qRgba(bytes[i + 2], bytes[i + 1], bytes[i], opaque ? 255 : bytes[i + 3]);
  }
  return image;
}

// Part of the destination span [pos, pos + size) that shows [clipFrom, clipTo) of
// the source span [from, from + count).
void MapSpan(int32_t pos, int32_t size, int32_t from, int32_t count, int32_t clipFrom, int32_t clipTo,
             int32_t& outPos, int32_t& outSize) {
  // The 64-bit product keeps offset times size from overflowing, and the division rounds toward
  // zero. Example: pos 10, size 200, from 0, count 100 and clip 20..60 give first 50 and last 130,
  // so the result is position 50, size 80.
  const int64_t first = pos + static_cast<int64_t>(clipFrom - from) * size / count;
  const int64_t last = pos + static_cast<int64_t>(clipTo - from) * size / count;
  outPos = static_cast<int32_t>(first);
  outSize = static_cast<int32_t>(last - first);
}

}  // namespace

bool OpacityMaskBlt(QPainter& Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, const QImage& Src,
                    int32_t XSrc, int32_t YSrc, int32_t SrcWidth, int32_t SrcHeight, uint8_t Opacity) {
  // Opacity 0 is the one case that reports false. Degenerate sizes and a null picture draw nothing
  // but still count as done.
  if (Opacity == 0) return false;
  if (Width <= 0 || Height <= 0 || SrcWidth <= 0 || SrcHeight <= 0 || Src.isNull()) return true;
  const QRect wanted(XSrc, YSrc, SrcWidth, SrcHeight);
  // A source rectangle reaching past the picture is cut to it. The destination shrinks in
  // proportion through MapSpan, so the stretch factor stays the same.
  const QRect source = wanted.intersected(Src.rect());
  if (source.isEmpty()) return true;
  QRect target;
  {
    int32_t x = 0, w = 0, y = 0, h = 0;
    MapSpan(X, Width, XSrc, SrcWidth, source.left(), source.left() + source.width(), x, w);
    MapSpan(Y, Height, YSrc, SrcHeight, source.top(), source.top() + source.height(), y, h);
    // A clipped part narrower than one destination pixel rounds down to zero size and is skipped.
    if (w <= 0 || h <= 0) return true;
    target = QRect(x, y, w, h);
  }

  QImage picture;
  if (Src.hasAlphaChannel()) {
    // Straight (not premultiplied) alpha, so PixelBytes reads each channel as stored.
    const QImage straight = Src.convertToFormat(QImage::Format_ARGB32);
    std::vector<uint8_t> bytes = PixelBytes(straight, source);
    const bool blend = PremultiplyAlpha(bytes, Opacity);
    // Without blending the pixels are copied with their own colours.
    if (!blend) bytes = PixelBytes(straight, source);
    picture = ImageOfBytes(bytes, source.width(), source.height(),
                           blend ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32, !blend);
  } else {
    picture = Src.copy(source);
  }
  Dest.save();
  // Smoothing is off so stretched pixels stay sharp. Save and restore give the caller back its own
  // hints and composition mode.
  Dest.setRenderHint(QPainter::SmoothPixmapTransform, false);
  Dest.setCompositionMode(QPainter::CompositionMode_SourceOver);
  Dest.drawImage(target, picture);
  Dest.restore();
  return true;
}

bool DrawBitmapRect(const QImage& Image, int32_t SrcX, int32_t SrcY, int32_t SrcW, int32_t SrcH, QPainter& Canvas,
                    int32_t X, int32_t Y, int32_t W, int32_t H, uint8_t Opacity) {
  return OpacityMaskBlt(Canvas, X, Y, W, H, Image, SrcX, SrcY, SrcW, SrcH, Opacity);
}

bool DrawBitmap(const QImage& Image, QPainter& Canvas, int32_t X, int32_t Y, int32_t W, int32_t H, uint8_t Opacity) {
  return OpacityMaskBlt(Canvas, X, Y, W, H, Image, 0, 0, Image.width(), Image.height(), Opacity);
}

QColor ColorOfTColor(uint32_t color) {
  // Example: 64 (0x000040) gives red 64, green 0, blue 0.
  return QColor(static_cast<int>(color & 0xFFu), static_cast<int>((color >> 8) & 0xFFu),
                static_cast<int>((color >> 16) & 0xFFu));
}

QIcon GlyphStripIcon(const QImage& strip, int32_t glyphSize) {
  QIcon icon;
  if (strip.isNull() || glyphSize <= 0) return icon;
  const auto glyph = [&](int32_t index) {
    // Example: a 48-pixel-wide strip with glyphSize 16 holds three glyphs, so indices 3 and 4 fall
    // back to glyph 0.
    const int32_t available = strip.width() / glyphSize;
    // A strip with fewer glyphs shows its first one in the missing states.
    const int32_t i = index < available ? index : 0;
    // The height is capped at the strip's height, so a strip shorter than glyphSize yields shorter
    // pixmaps.
    return QPixmap::fromImage(strip.copy(i * glyphSize, 0, glyphSize, MinValue(glyphSize, strip.height())));
  };
  icon.addPixmap(glyph(0), QIcon::Normal);
  icon.addPixmap(glyph(1), QIcon::Disabled);
  icon.addPixmap(glyph(2), QIcon::Selected);
  icon.addPixmap(glyph(4), QIcon::Active);
  // A checked button shows the exclusive glyph.
  icon.addPixmap(glyph(3), QIcon::Normal, QIcon::On);
  icon.addPixmap(glyph(3), QIcon::Active, QIcon::On);
  icon.addPixmap(glyph(1), QIcon::Disabled, QIcon::On);
  return icon;
}

QLabel* NewCaptionLabel(QWidget* parent, const QString& text) {
  constexpr uint32_t CaptionColor = 64;
  auto* label = new QLabel(text, parent);
  // Plain text keeps the caption from being parsed as rich text. Auto-fill is needed for the
  // Window colour to paint the background.
  label->setTextFormat(Qt::PlainText);
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, ColorOfTColor(CaptionColor));
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  QFont font = label->font();
  font.setBold(true);
  font.setPixelSize(11);
  label->setFont(font);
  return label;
}
