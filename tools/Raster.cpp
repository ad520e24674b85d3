/*
 * Rasterises shapes onto a canvas of floating-point colours with anti-aliasing. A TShape pairs a
 * bounding box with an inside-test closure. The builders here make such closures and combine them
 * by union, difference and translation. TCanvas::Fill walks the pixels under the box and counts
 * how many of 16 sub-pixel points pass the test. It scales the paint's alpha by that share and
 * blends the colour over the pixel, and ToImage later rounds and clamps the stored doubles into
 * bytes.
 */
#include "tools/Raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

TColour Rgb(int r, int g, int b, double a) { return TColour{double(r), double(g), double(b), a}; }

TColour Mix(const TColour& a, const TColour& b, double t) {
  return TColour{a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t, a.A + (b.A - a.A) * t};
}

TColour WithAlpha(const TColour& c, double a) { return TColour{c.R, c.G, c.B, a}; }

namespace {

TBox Grow(TBox box, double by) { return TBox{box.Left - by, box.Top - by, box.Right + by, box.Bottom + by}; }

// Needs at least one point, because front() seeds the box and so no sentinel values are needed.
TBox BoxOf(const std::vector<TPointF>& points) {
  TBox box{points.front().X, points.front().Y, points.front().X, points.front().Y};
  for (const TPointF& p : points) {
    box.Left = std::min(box.Left, p.X);
    box.Top = std::min(box.Top, p.Y);
    box.Right = std::max(box.Right, p.X);
    box.Bottom = std::max(box.Bottom, p.Y);
  }
  return box;
}

// Squared distance from (x, y) to segment ab. The point is projected onto the line, and the
// parameter t is clamped to 0..1 so the ends act as round caps; a zero-length segment falls back
// to the distance to a. Example: a (0,0), b (10,0) and point (15,3) give t 1.5, clamped to 1, so
// the nearest point is (10,0) and the result is 25 + 9 = 34.
double SegmentDistance2(TPointF a, TPointF b, double x, double y) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((x - a.X) * dx + (y - a.Y) * dy) / len2 : 0;
  t = std::min(1.0, std::max(0.0, t));
  const double px = a.X + t * dx - x, py = a.Y + t * dy - y;
  return px * px + py * py;
}

// Rounds to the nearest integer, then clamps to 0..255, so out-of-range channels saturate instead
// of wrapping.
uint8_t Channel(double v) {
  const double r = std::nearbyint(v);
  return static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// Sub-samples per axis: Fill tests 4 x 4 = 16 points a pixel, so coverage moves in steps of 1/16.
constexpr int Samples = 4;

}  // namespace

// Half-open test: the left and top edges are inside and the right and bottom are not, so
// rectangles that abut share no sample point.
TShape RectShape(double left, double top, double right, double bottom) {
  return TShape{TBox{left, top, right, bottom},
                [=](double x, double y) { return x >= left && x < right && y >= top && y < bottom; }};
}

TShape RoundRectShape(double left, double top, double right, double bottom, double radius) {
  // The radius is capped at half the smaller side, so the inner rectangle left + r .. right - r
  // never turns inside out.
  const double r = std::min(radius, std::min(right - left, bottom - top) / 2);
  return TShape{TBox{left, top, right, bottom}, [=](double x, double y) {
                  if (x < left || x >= right || y < top || y >= bottom) return false;
                  // Clamps the point into the rectangle shrunk by r. Along the straight parts this
                  // leaves it unchanged (distance 0); near a corner it lands on that corner
                  // circle's centre. Example: box 0..10, r 2 and point (0.2, 0.2) clamp to (2, 2),
                  // giving a distance squared of 6.48 > 4, so the corner is cut away.
                  const double cx = std::min(std::max(x, left + r), right - r);
                  const double cy = std::min(std::max(y, top + r), bottom - r);
                  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
                }};
}

TShape EllipseShape(double cx, double cy, double rx, double ry) {
  return TShape{TBox{cx - rx, cy - ry, cx + rx, cy + ry}, [=](double x, double y) {
                  // Normalises to a unit circle; the box is the centre plus and minus each radius.
                  const double u = (x - cx) / rx, v = (y - cy) / ry;
                  return u * u + v * v <= 1;
                }};
}

TShape SegmentShape(TPointF a, TPointF b, double halfWidth) {
  return PolylineShape({a, b}, halfWidth);
}

TShape PolylineShape(const std::vector<TPointF>& points, double halfWidth) {
  const double h2 = halfWidth * halfWidth;
  // The box grows by halfWidth on every side, so Fill reaches every pixel the stroke's width
  // covers; the points are copied into the closure.
  return TShape{Grow(BoxOf(points), halfWidth), [points, h2](double x, double y) {
                  // A single point gives a disc of radius halfWidth.
                  if (points.size() == 1) return SegmentDistance2(points[0], points[0], x, y) <= h2;
                  for (size_t i = 0; i + 1 < points.size(); ++i)
                    if (SegmentDistance2(points[i], points[i + 1], x, y) <= h2) return true;
                  return false;
                }};
}

TShape PolygonShape(const std::vector<TPointF>& points) {
  return TShape{BoxOf(points), [points](double x, double y) {
                  bool inside = false;
                  // j trails i and starts at the last point, so the closing edge from last to
                  // first is tested too. Each edge whose Y span straddles y and that crosses to
                  // the right of x flips the parity. The straddle test excludes horizontal edges,
                  // so the division never meets equal Y values.
                  for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                    const TPointF& a = points[i];
                    const TPointF& b = points[j];
                    if ((a.Y > y) != (b.Y > y) && x < (b.X - a.X) * (y - a.Y) / (b.Y - a.Y) + a.X) inside = !inside;
                  }
                  return inside;
                }};
}

TShape Union(const std::vector<TShape>& shapes) {
  // Needs at least one shape; the box becomes the union of all the boxes.
  TBox box = shapes.front().Box;
  for (const TShape& s : shapes) {
    box.Left = std::min(box.Left, s.Box.Left);
    box.Top = std::min(box.Top, s.Box.Top);
    box.Right = std::max(box.Right, s.Box.Right);
    box.Bottom = std::max(box.Bottom, s.Box.Bottom);
  }
  // The shapes are copied into the closure and tested in order until one contains the point.
  return TShape{box, [shapes](double x, double y) {
                  for (const TShape& s : shapes)
                    if (s.Inside(x, y)) return true;
                  return false;
                }};
}

TShape Difference(const TShape& shape, const TShape& cut) {
  // Keeps the shape's own box, since cutting area away never enlarges it.
  return TShape{shape.Box, [shape, cut](double x, double y) { return shape.Inside(x, y) && !cut.Inside(x, y); }};
}

TShape Translate(const TShape& shape, double dx, double dy) {
  // Moves the box, and tests the point shifted back by the offset against the original shape.
  return TShape{TBox{shape.Box.Left + dx, shape.Box.Top + dy, shape.Box.Right + dx, shape.Box.Bottom + dy},
                [shape, dx, dy](double x, double y) { return shape.Inside(x - dx, y - dy); }};
}

std::vector<TPointF> ArcPoints(double cx, double cy, double rx, double ry, double a0, double a1) {
  // About one segment per 6 degrees and never fewer than 4. The points include both ends, so there
  // are steps + 1 of them. Example: 0 to 90 degrees gives 15 steps and 16 points; 0 to 10 gives 1
  // step, raised to 4.
  const int steps = std::max(4, static_cast<int>(std::fabs(a1 - a0) / 6));
  std::vector<TPointF> points;
  for (int i = 0; i <= steps; ++i) {
    const double a = (a0 + (a1 - a0) * i / steps) * std::numbers::pi / 180;
    // Y is subtracted so that positive angles run counter-clockwise on a downward-growing Y axis.
    points.push_back(TPointF{cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return points;
}

TPaint Solid(const TColour& c) {
  return [c](double, double) { return c; };
}

TPaint LinearGradient(TPointF p0, const TColour& c0, TPointF p1, const TColour& c1) {
  const double dx = p1.X - p0.X, dy = p1.Y - p0.Y;
  const double len2 = dx * dx + dy * dy;
  return [=](double x, double y) {
    // Projects the point onto p0..p1 as SegmentDistance2 does; when the ends coincide, every point
    // gets c0.
    const double t = len2 > 0 ? ((x - p0.X) * dx + (y - p0.Y) * dy) / len2 : 0;
    return Mix(c0, c1, std::min(1.0, std::max(0.0, t)));
  };
}

TCanvas::TCanvas(int32_t width, int32_t height, const TColour& background)
    : FWidth(width), FHeight(height), FPixels(static_cast<size_t>(width) * static_cast<size_t>(height), background) {}

// Source-over on colours that are not premultiplied. The result alpha is c.A plus what shows
// through of d, and each channel is the alpha-weighted sum divided by that alpha. Example: red at
// alpha 0.5 over opaque white gives alpha 1, R 255 and G (0 + 255 x 0.5) / 1 = 127.5.
void TCanvas::Blend(int32_t x, int32_t y, const TColour& c) {
  TColour& d = FPixels[Index(x, y)];
  const double a = c.A + d.A * (1 - c.A);
  // When both colours are fully transparent, stores transparent black rather than dividing by
  // zero.
  if (a <= 0) {
    d = TColour{0, 0, 0, 0};
    return;
  }
  const double wd = d.A * (1 - c.A);
  d = TColour{(c.R * c.A + d.R * wd) / a, (c.G * c.A + d.G * wd) / a, (c.B * c.A + d.B * wd) / a, a};
}

void TCanvas::Fill(const TShape& shape, const TPaint& paint) {
  // Pixel range runs from the floor of the box start to one past its ceiling, clamped to the
  // canvas, so pixels touched by a fractional edge are included.
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(shape.Box.Left)));
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(shape.Box.Top)));
  const int32_t x1 = std::min(FWidth, static_cast<int32_t>(std::ceil(shape.Box.Right)) + 1);
  const int32_t y1 = std::min(FHeight, static_cast<int32_t>(std::ceil(shape.Box.Bottom)) + 1);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      // Samples the centres of a 4 x 4 grid inside the pixel.
      int hits = 0;
      for (int j = 0; j < Samples; ++j)
        for (int i = 0; i < Samples; ++i)
          hits += shape.Inside(x + (i + 0.5) / Samples, y + (j + 0.5) / Samples) ? 1 : 0;
      // Uncovered pixels stay untouched rather than being blended at zero alpha.
      if (hits == 0) continue;
      // The paint is sampled once, at the pixel centre; coverage only scales alpha, so for example
      // 8 hits out of 16 halve it.
      TColour c = paint(x + 0.5, y + 0.5);
      c.A *= static_cast<double>(hits) / (Samples * Samples);
      Blend(x, y, c);
    }
}

void TCanvas::Draw(const TCanvas& source, int32_t x, int32_t y) {
  // Source pixels that fall outside this canvas are skipped; each remaining one is blended using
  // its own alpha.
  for (int32_t sy = 0; sy < source.FHeight; ++sy)
    for (int32_t sx = 0; sx < source.FWidth; ++sx) {
      const int32_t dx = x + sx, dy = y + sy;
      if (dx >= 0 && dy >= 0 && dx < FWidth && dy < FHeight) Blend(dx, dy, source.Pixel(sx, sy));
    }
}

void TCanvas::Map(const std::function<TColour(const TColour&)>& f) {
  for (TColour& c : FPixels) c = f(c);
}

TRawImage TCanvas::ToImage(int32_t channels) const {
  TRawImage image(FWidth, FHeight, channels);
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x) {
      const TColour& c = FPixels[Index(x, y)];
      uint8_t* p = image.At(x, y);
      p[0] = Channel(c.R);
      p[1] = Channel(c.G);
      p[2] = Channel(c.B);
      // The alpha, kept as 0..1, is scaled to 0..255 for the fourth byte.
      if (channels == 4) p[3] = Channel(c.A * 255);
    }
  return image;
}
