// A small anti-aliased rasteriser for the installation pictures: shapes are
// inside-tests sampled 4 x 4 times a pixel, painted over the canvas (source over).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Picture.h"

// Colour channels 0..255, alpha 0..1.
struct TColour {
  double R = 0;
  double G = 0;
  double B = 0;
  double A = 1;
};

TColour Rgb(int r, int g, int b, double a = 1);
// Linear mix: t = 0 gives a, t = 1 gives b.
TColour Mix(const TColour& a, const TColour& b, double t);
TColour WithAlpha(const TColour& c, double a);

struct TPointF {
  double X = 0;
  double Y = 0;
};

struct TBox {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

// An area: a bounding box and whether a point lies inside.
struct TShape {
  TBox Box;
  std::function<bool(double, double)> Inside;
};

TShape RectShape(double left, double top, double right, double bottom);
TShape RoundRectShape(double left, double top, double right, double bottom, double radius);
TShape EllipseShape(double cx, double cy, double rx, double ry);
// Points within halfWidth of the segment (round ends).
TShape SegmentShape(TPointF a, TPointF b, double halfWidth);
// A line through the points, halfWidth to each side.
TShape PolylineShape(const std::vector<TPointF>& points, double halfWidth);
// Even-odd filled polygon.
TShape PolygonShape(const std::vector<TPointF>& points);
TShape Union(const std::vector<TShape>& shapes);
TShape Difference(const TShape& shape, const TShape& cut);
TShape Translate(const TShape& shape, double dx, double dy);

// Points of an elliptic arc from angle a0 to a1 (degrees, counter-clockwise, 0 to
// the right, y growing downwards).
std::vector<TPointF> ArcPoints(double cx, double cy, double rx, double ry, double a0, double a1);

using TPaint = std::function<TColour(double, double)>;
TPaint Solid(const TColour& c);
// From c0 at p0 to c1 at p1, constant beyond the ends.
TPaint LinearGradient(TPointF p0, const TColour& c0, TPointF p1, const TColour& c1);

class TCanvas {
public:
  TCanvas(int32_t width, int32_t height, const TColour& background);

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }

  void Fill(const TShape& shape, const TPaint& paint);
  void Fill(const TShape& shape, const TColour& colour) { Fill(shape, Solid(colour)); }
  // Paints another canvas over this one with its top left corner at (x, y).
  void Draw(const TCanvas& source, int32_t x, int32_t y);
  // Applies f to every pixel.
  void Map(const std::function<TColour(const TColour&)>& f);

  TColour Pixel(int32_t x, int32_t y) const { return FPixels[Index(x, y)]; }
  // 3 channels drop the alpha, 4 keep it.
  TRawImage ToImage(int32_t channels) const;

private:
  size_t Index(int32_t x, int32_t y) const { return static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x); }
  void Blend(int32_t x, int32_t y, const TColour& c);

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  std::vector<TColour> FPixels;
};
