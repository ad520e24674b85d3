// Drawing a picture with an opacity byte: 0 draws nothing, 255 draws as the
// picture's own alpha says. A picture with an alpha channel is blended pixel by
// pixel with its alpha scaled by the opacity; any other picture, and one for which
// blending changes nothing, is copied opaquely. Sizes that differ stretch.
#pragma once

#include <cstdint>

#include <QColor>
#include <QIcon>

class QImage;
class QLabel;
class QPainter;
class QString;
class QWidget;

// A colour value 0x00BBGGRR as a Qt colour.
QColor ColorOfTColor(uint32_t color);

// The icon of a glyph strip: glyphs of glyphSize x glyphSize side by side in the
// states normal, disabled, down, exclusive and hot. A null strip gives a null icon.
QIcon GlyphStripIcon(const QImage& strip, int32_t glyphSize);

// Draws the rectangle (XSrc, YSrc, SrcWidth, SrcHeight) of Src onto the rectangle
// (X, Y, Width, Height) of Dest. The source rectangle is clipped to the picture,
// and the destination with it. False only when Opacity is 0.
bool OpacityMaskBlt(QPainter& Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, const QImage& Src,
                    int32_t XSrc, int32_t YSrc, int32_t SrcWidth, int32_t SrcHeight, uint8_t Opacity);

bool DrawBitmapRect(const QImage& Image, int32_t SrcX, int32_t SrcY, int32_t SrcW, int32_t SrcH, QPainter& Canvas,
                    int32_t X, int32_t Y, int32_t W, int32_t H, uint8_t Opacity);
// The whole picture.
bool DrawBitmap(const QImage& Image, QPainter& Canvas, int32_t X, int32_t Y, int32_t W, int32_t H, uint8_t Opacity);

// The title line of the forms: white bold text on dark red (colour value 64).
QLabel* NewCaptionLabel(QWidget* parent, const QString& text);
