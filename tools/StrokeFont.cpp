/*
 * Turns text into one filled shape. Each character's strokes are looked up in a fixed table,
 * scaled from capital-height units to pixels, and widened with PolylineShape; all the pieces are
 * then joined with one Union. TextWidth and TextShape use the same layout, each glyph's advance
 * plus a shared gap, so a width measured first matches the shape drawn, and CentredText relies on
 * that to place text about a point. The glyph table is built once, on first use. An unknown
 * character throws before anything is drawn.
 */
#include "tools/StrokeFont.h"

#include <map>
#include <stdexcept>
#include <vector>

namespace {

using TStroke = std::vector<TPointF>;

// A character in units of the capital height: y 0 at the top, 1 on the baseline.
struct TGlyph {
  // Horizontal room the glyph takes, in capital heights, not counting the gap in Spacing that
  // follows it.
  double Advance = 0;
  // Each stroke is drawn as its own open polyline, so a glyph with two strokes, such as 'A', lifts
  // the pen between them.
  std::vector<TStroke> Strokes;
};

// Keeps the glyph table short: an arc is used as a stroke, or as the start or end of one, through
// Then.
TStroke Arc(double cx, double cy, double rx, double ry, double a0, double a1) { return ArcPoints(cx, cy, rx, ry, a0, a1); }

// Joins b onto a without lifting the pen, so a straight segment is drawn from a's last point to
// b's first; '2' uses this to run from its arc down to (0.04, 1) and along the baseline.
TStroke Then(TStroke a, const TStroke& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A function-local static, so the table is built on the first call and then shared by every later
// call.
const std::map<char, TGlyph>& Glyphs() {
  static const std::map<char, TGlyph> glyphs = {
      {'0', {0.72, {Arc(0.34, 0.5, 0.3, 0.5, 0, 360)}}},
      {'1', {0.72, {{{0.12, 0.22}, {0.4, 0}, {0.4, 1}}}}},
      {'2', {0.72, {Then(Arc(0.34, 0.29, 0.29, 0.29, 160, -35), {{0.04, 1}, {0.66, 1}})}}},
      {'3', {0.72, {Arc(0.32, 0.26, 0.26, 0.26, 150, -90), Arc(0.32, 0.74, 0.3, 0.26, 90, -155)}}},
      {'4', {0.72, {{{0.5, 1}, {0.5, 0}, {0.02, 0.7}, {0.7, 0.7}}}}},
      {'5', {0.72, {Then({{0.62, 0}, {0.14, 0}, {0.09, 0.45}}, Arc(0.34, 0.68, 0.3, 0.32, 130, -155))}}},
      {'6', {0.72, {Arc(0.36, 0.5, 0.3, 0.5, 65, 195), Arc(0.36, 0.69, 0.3, 0.31, 0, 360)}}},
      {'7', {0.72, {{{0.04, 0}, {0.66, 0}, {0.24, 1}}}}},
      {'8', {0.72, {Arc(0.35, 0.25, 0.25, 0.25, 0, 360), Arc(0.35, 0.73, 0.3, 0.27, 0, 360)}}},
      {'9', {0.72, {Arc(0.34, 0.31, 0.3, 0.31, 0, 360), Arc(0.34, 0.5, 0.3, 0.5, 15, -115)}}},
      {'A', {0.8, {{{0, 1}, {0.38, 0}, {0.76, 1}}, {{0.14, 0.64}, {0.62, 0.64}}}}},
      {'B', {0.72, {{{0.08, 0}, {0.08, 1}},
                    Then(Then({{0.08, 0}, {0.36, 0}}, Arc(0.36, 0.24, 0.24, 0.24, 90, -90)), {{0.08, 0.48}}),
                    Then(Then({{0.08, 0.48}, {0.38, 0.48}}, Arc(0.38, 0.74, 0.27, 0.26, 90, -90)), {{0.08, 1}})}}},
      {'C', {0.76, {Arc(0.4, 0.5, 0.36, 0.5, 45, 315)}}},
      {'D', {0.78, {{{0.08, 0}, {0.08, 1}}, Then(Then({{0.08, 0}, {0.3, 0}}, Arc(0.3, 0.5, 0.4, 0.5, 90, -90)), {{0.08, 1}})}}},
      {'E', {0.66, {{{0.62, 0}, {0.08, 0}, {0.08, 1}, {0.62, 1}}, {{0.08, 0.5}, {0.52, 0.5}}}}},
      {'F', {0.64, {{{0.62, 0}, {0.08, 0}, {0.08, 1}}, {{0.08, 0.5}, {0.52, 0.5}}}}},
      {'G', {0.8, {Then(Arc(0.4, 0.5, 0.36, 0.5, 45, 360), {{0.46, 0.5}})}}},
      {'a', {0.64, {Arc(0.3, 0.71, 0.25, 0.29, 0, 360), {{0.55, 0.42}, {0.55, 1}}}}},
      {'e', {0.62, {Then({{0.05, 0.7}, {0.55, 0.7}}, Arc(0.3, 0.71, 0.25, 0.29, 0, 315))}}},
      {'l', {0.3, {{{0.1, 0}, {0.1, 1}}}}},
      {'n', {0.64, {{{0.07, 0.42}, {0.07, 1}}, Then(Arc(0.3, 0.66, 0.23, 0.24, 180, 0), {{0.53, 1}})}}},
      {'r', {0.48, {{{0.07, 0.42}, {0.07, 1}}, Arc(0.32, 0.7, 0.25, 0.28, 180, 70)}}},
      {'t', {0.46, {Then({{0.18, 0.1}, {0.18, 0.85}}, Arc(0.36, 0.85, 0.18, 0.15, 180, 300)), {{0.02, 0.42}, {0.4, 0.42}}}}},
      {'v', {0.6, {{{0.02, 0.42}, {0.28, 1}, {0.54, 0.42}}}}},
      {'-', {0.5, {{{0.06, 0.55}, {0.44, 0.55}}}}},
      // Accidentals stand a little higher than the letter they follow.
      {'#', {0.58, {{{0.2, -0.08}, {0.2, 0.78}}, {{0.4, -0.14}, {0.4, 0.72}}, {{0.04, 0.24}, {0.56, 0.14}},
                    {{0.04, 0.5}, {0.56, 0.4}}}}},
      {'&', {0.5, {{{0.1, -0.12}, {0.1, 0.78}}, {{0.1, 0.45}, {0.25, 0.34}, {0.4, 0.36}, {0.43, 0.48}, {0.3, 0.64}, {0.1, 0.78}}}}},
  };
  return glyphs;
}

// The message carries the offending character, so a caller can tell which character is missing
// from the font.
const TGlyph& GlyphOf(char c) {
  const auto it = Glyphs().find(c);
  if (it == Glyphs().end()) throw std::invalid_argument(std::string("stroke font has no character ") + c);
  return it->second;
}

// The gap between neighbouring characters, in capital heights: 0.16 of size.
constexpr double Spacing = 0.16;

}  // namespace

double TextWidth(const std::string& text, double size) {
  double width = 0;
  for (char c : text) width += GlyphOf(c).Advance;
  // n characters have n - 1 gaps, so no trailing gap is counted; an empty text is 0 wide.
  if (!text.empty()) width += Spacing * static_cast<double>(text.size() - 1);
  return width * size;
}

// Glyph y runs from 0 at the top to 1 on the baseline, so top is where capitals begin; accidentals
// reach above it because their y goes below 0.
TShape TextShape(const std::string& text, double x, double top, double size, double halfWidth) {
  std::vector<TShape> strokes;
  double pen = x;
  for (char c : text) {
    const TGlyph& glyph = GlyphOf(c);
    for (const TStroke& stroke : glyph.Strokes) {
      TStroke placed;
      // Scales each glyph point by size and shifts it to the pen position; x and y are scaled
      // alike, so glyphs keep their proportions.
      for (const TPointF& p : stroke) placed.push_back(TPointF{pen + p.X * size, top + p.Y * size});
      strokes.push_back(PolylineShape(placed, halfWidth));
    }
    // The pen moves by the advance plus the gap, which is the same step TextWidth sums, so both
    // give the same layout.
    pen += (glyph.Advance + Spacing) * size;
  }
  // An empty text has no strokes, so it gets an empty rectangle and Union is never called on an
  // empty list.
  if (strokes.empty()) return RectShape(0, 0, 0, 0);
  return Union(strokes);
}

// Only the capital height, 0 to 1, is centred on cy: cy - size / 2 puts the top half a size above
// it, and accidentals that rise higher are not counted.
TShape CentredText(const std::string& text, double cx, double cy, double size, double halfWidth) {
  return TextShape(text, cx - TextWidth(text, size) / 2, cy - size / 2, size, halfWidth);
}
