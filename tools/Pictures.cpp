/*
 * Draws the installation pictures on TCanvas objects from shapes and paints, and returns each one
 * as a TRawImage. The piano, blow and octave-strip keyboards share DrawKeyboard, with one of two
 * palettes. Button glyphs come from two name-to-icon maps, and GlyphStrip turns one icon into five
 * state pictures side by side. Pictures made of several parts draw each part on its own canvas and
 * copy it into its column. The guitar's wood grain comes from a fixed-seed number sequence, so
 * each run gives the same pixels.
 */
#include "tools/Pictures.h"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "tools/Raster.h"
#include "tools/StrokeFont.h"
#include "ui/DataFiles.h"
#include "ui/TracksModel.h"

namespace {

// The background of every picture that is returned with ToImage(4), so that its unpainted pixels
// stay transparent.
const TColour Clear{0, 0, 0, 0};

// ---- keyboards -------------------------------------------------------------

struct TKeyPalette {
  // PianoKeys and BlowKeys set these fields by position, so reordering the fields changes both
  // palettes.
  TColour WhiteBack;   // at the left edge
  TColour WhiteFront;  // at the right edge
  TColour Gap;
  // Half the width of a gap: each gap between white keys is 2 * GapHalf wide, and rounded keys are
  // also inset this much from the column's edges.
  double GapHalf = 1;
  double Round = 0;    // corner radius of the white keys
  TColour Black;
  TColour BlackShine;
  // Drawn under each black key, offset down and to the right.
  TColour Shadow;
};

// White key i (from the bottom) of a keyboard of `whites` keys, height h.
double WhiteTop(int i, int whites, double h) { return h - (i + 1) * h / whites; }

// A vertical keyboard in the columns left..right: white keys from A at the bottom,
// black keys on the boundaries above A, C, D, F and G.
void DrawKeyboard(TCanvas& c, double left, double right, int whites, const TKeyPalette& p) {
  // The keyboard always spans the whole canvas height, and each white key gets a band of h /
  // whites; for the piano picture that is 786 / 12 = 65.5.
  const double h = c.Height();
  const double band = h / whites;
  // One horizontal gradient serves all the white keys, WhiteBack at the left and WhiteFront at the
  // right.
  const TPaint white = LinearGradient({left, 0}, p.WhiteBack, {right, 0}, p.WhiteFront);
  // Rounded keys are laid over a column filled with the gap colour, each inset by GapHalf. Square
  // keys paint the whole column white and draw a gap line on each of the whites - 1 inner
  // boundaries.
  if (p.Round > 0) {
    c.Fill(RectShape(left, 0, right, h), p.Gap);
    for (int i = 0; i < whites; ++i)
      c.Fill(RoundRectShape(left + p.GapHalf, WhiteTop(i, whites, h) + p.GapHalf, right - p.GapHalf,
                            WhiteTop(i, whites, h) + band - p.GapHalf, p.Round),
             white);
  } else {
    c.Fill(RectShape(left, 0, right, h), white);
    for (int j = 1; j < whites; ++j) {
      const double y = h - j * band;
      c.Fill(RectShape(left, y - p.GapHalf, right, y + p.GapHalf), p.Gap);
    }
  }
  // For the piano picture the black keys are 0.6 * 290 = 174 px long and reach 7/24 * 65.5 ≈ 19.1
  // px to each side of their boundary.
  const double length = BlackKeyLength * (right - left);
  const double half = BlackKeyHalfHeight * band;
  for (int j = 1; j < whites; ++j) {
    // Boundary j lies above white key j - 1, and key 0 is A, which is 5 in the C..B count, hence
    // the + 5. With 12 whites, j = 1..11 gives 5,6,0,1,2,3,4,5,6,0,1, so j = 2, 5 and 9 are
    // skipped (above E and B) and eight black keys are drawn.
    const int m = (j - 1 + 5) % 7;  // the white key below the boundary: 0 C .. 6 B
    if (m == 2 || m == 6) continue;
    const double y = h - j * band;
    // This gives 4 for the piano picture and about 1.5 for the octave strip, whose 68 keys make
    // half ≈ 2.99.
    const double r = std::min(4.0, half / 2);
    // The shadow goes first and reaches 3 px further right and down than the key, so it shows only
    // past the key's front end and its lower edge.
    c.Fill(RoundRectShape(left, y - half + 2, left + length + 3, y + half + 3, r), p.Shadow);
    // Starting r left of the column puts the left rounded corners past its edge, which is x 0 in
    // every call here, so the key looks square where it meets the edge.
    c.Fill(RoundRectShape(left - r, y - half, left + length, y + half, r), p.Black);
    // A highlight on the last 28% of the key, inset by at least 1 px, fading from transparent to
    // BlackShine toward the front end.
    const double inset = std::max(1.0, half / 5);
    c.Fill(RoundRectShape(left + length * 0.72, y - half + inset, left + length - inset, y + half - inset, r / 2),
           LinearGradient({left + length * 0.72, 0}, WithAlpha(p.BlackShine, 0), {left + length, 0}, p.BlackShine));
  }
}

// Round is 0, so DrawKeyboard takes the square path and draws 2 px gap lines.
const TKeyPalette PianoKeys{Rgb(226, 224, 217), Rgb(249, 247, 241), Rgb(196, 194, 188), 1.0, 0,
                            Rgb(22, 22, 26),    Rgb(78, 78, 88),    Rgb(120, 118, 112, 0.35)};

// Rounded keys with radius 7 over the Gap colour, leaving gaps 3.2 px wide.
const TKeyPalette BlowKeys{Rgb(214, 228, 242), Rgb(240, 246, 252), Rgb(178, 198, 218), 1.6, 7,
                           Rgb(18, 30, 62),    Rgb(70, 96, 150),   Rgb(90, 110, 140, 0.35)};

// ---- glyphs ----------------------------------------------------------------

using TIcon = std::function<void(TCanvas&)>;

TShape Triangle(TPointF a, TPointF b, TPointF c) { return PolygonShape({a, b, c}); }

// A disc with a lighter top left, the look of the round glyphs.
void Ball(TCanvas& c, double cx, double cy, double r, const TColour& colour) {
  // The gradient runs along the diagonal of the bounding square, from 45% toward white at the top
  // left to 25% toward black at the bottom right.
  c.Fill(EllipseShape(cx, cy, r, r), LinearGradient({cx - r, cy - r}, Mix(colour, Rgb(255, 255, 255), 0.45),
                                                    {cx + r, cy + r}, Mix(colour, Rgb(0, 0, 0), 0.25)));
}

// The label comes from ButtonGlyphs, for example F1 or F10, and is drawn over a translucent white
// key cap.
void FunctionKeyIcon(TCanvas& c, const std::string& label) {
  c.Fill(RoundRectShape(2.5, 4, 21.5, 20, 3), Rgb(255, 255, 255, 0.14));
  // Labels of three characters or more, such as F10, get the smaller size so that they fit the
  // cap.
  const double size = label.size() > 2 ? 7.5 : 9;
  c.Fill(CentredText(label, 12, 12, size, 1.05), Rgb(238, 238, 242));
}

const std::map<std::string, TIcon>& MainIcons() {
  // Built on the first call. The coordinates are for the 24 x 24 glyph given in the header, with
  // its centre at (12, 12).
  static const std::map<std::string, TIcon> icons = {
      {"btnRecord", [](TCanvas& c) { Ball(c, 12, 12, 7, Rgb(225, 32, 32)); }},
      {"btnPlay", [](TCanvas& c) { c.Fill(Triangle({7.5, 5}, {7.5, 19}, {19.5, 12}), Rgb(48, 210, 70)); }},
      {"btnPause",
       [](TCanvas& c) {
         c.Fill(RoundRectShape(6.5, 5, 10.5, 19, 1), Rgb(235, 205, 50));
         c.Fill(RoundRectShape(13.5, 5, 17.5, 19, 1), Rgb(235, 205, 50));
       }},
      {"btnStop", [](TCanvas& c) { c.Fill(RoundRectShape(6.5, 6.5, 17.5, 17.5, 1.5), Rgb(205, 205, 215)); }},
      {"btnEnd",
       [](TCanvas& c) {
         c.Fill(Triangle({5.5, 6}, {5.5, 18}, {15, 12}), Rgb(120, 175, 255));
         c.Fill(RectShape(15.5, 6, 18.5, 18), Rgb(120, 175, 255));
       }},
      {"btnFirst",
       [](TCanvas& c) {
         c.Fill(RectShape(5.5, 6, 8.5, 18), Rgb(120, 175, 255));
         c.Fill(Triangle({18.5, 6}, {18.5, 18}, {9, 12}), Rgb(120, 175, 255));
       }},
      {"btnInstMode",
       [](TCanvas& c) {
         c.Fill(RoundRectShape(4, 5, 20, 19, 1.5), Rgb(250, 250, 245));
         // Three thin lines split the white rectangle into four keys, and two black keys sit on
         // the outer lines, over the upper part only.
         for (double x : {8.0, 12.0, 16.0}) c.Fill(RectShape(x - 0.5, 5, x + 0.5, 19), Rgb(90, 90, 90));
         for (double x : {8.0, 16.0}) c.Fill(RectShape(x - 1.6, 5, x + 1.6, 13), Rgb(20, 20, 24));
       }},
      {"btnTracks",
       [](TCanvas& c) {
         const double lengths[3] = {14, 10, 12};
         for (int i = 0; i < 3; ++i) {
           const double y = 7 + 5 * i;
           c.Fill(EllipseShape(5.5, y, 1.6, 1.6), Rgb(255, 170, 70));
           c.Fill(SegmentShape({9, y}, {9 + lengths[i], y}, 1.1), Rgb(210, 210, 230));
         }
       }},
      {"btnPedal",
       [](TCanvas& c) {
         c.Fill(PolygonShape({{9, 5}, {15, 5}, {17.5, 17}, {6.5, 17}}), LinearGradient({0, 5}, Rgb(250, 215, 110), {0, 17}, Rgb(190, 140, 40)));
         c.Fill(RoundRectShape(4.5, 17, 19.5, 20, 1), Rgb(150, 150, 160));
       }},
      {"btnTempoDown",
       [](TCanvas& c) {
         // Two stacked chevrons pointing down; btnTempoUp draws the same pair pointing up.
         c.Fill(PolylineShape({{7, 7}, {12, 12}, {17, 7}}, 1.3), Rgb(110, 205, 255));
         c.Fill(PolylineShape({{7, 12}, {12, 17}, {17, 12}}, 1.3), Rgb(110, 205, 255));
       }},
      {"btnTempoUp",
       [](TCanvas& c) {
         c.Fill(PolylineShape({{7, 12}, {12, 7}, {17, 12}}, 1.3), Rgb(110, 205, 255));
         c.Fill(PolylineShape({{7, 17}, {12, 12}, {17, 17}}, 1.3), Rgb(110, 205, 255));
       }},
      {"btnRhythmSelect",
       [](TCanvas& c) {
         const TColour body = Rgb(230, 150, 60);
         // The same drum as DrawShape draws at a fixed place: a body with a rounded bottom, a
         // lighter top and two crossed sticks.
         c.Fill(Union({RectShape(5, 10, 19, 17), EllipseShape(12, 17, 7, 2.5)}), body);
         c.Fill(EllipseShape(12, 10, 7, 2.5), Rgb(250, 235, 210));
         c.Fill(SegmentShape({6, 3}, {13, 9}, 0.9), Rgb(220, 200, 170));
         c.Fill(SegmentShape({18, 3}, {11, 9}, 0.9), Rgb(220, 200, 170));
       }},
  };
  return icons;
}

// The pictures of the tracks dialog: a note, a wave and a drum for the track kinds.
void NoteShape(TCanvas& c, double x, double y, const TColour& colour) {
  // A head ellipse at (x, y), a stem on its right side rising 11 px, and a flag from the top of
  // the stem.
  c.Fill(EllipseShape(x, y, 3.6, 2.7), colour);
  c.Fill(RectShape(x + 2.4, y - 11, x + 3.6, y), colour);
  c.Fill(PolygonShape({{x + 3.6, y - 11}, {x + 8, y - 7.5}, {x + 8, y - 5.5}, {x + 3.6, y - 8.5}}), colour);
}

void WaveShape(TCanvas& c, double left, double right, double cy, double amplitude, const TColour& colour) {
  // Points are taken every 0.5 px. With t = (x - left) / (right - left) running from 0 to 1, the
  // sine makes two full periods across the width, and exp(-t) shrinks the amplitude to about 0.37
  // at the right end. From 2.5 to 15.5 this gives 27 points.
  std::vector<TPointF> points;
  for (double x = left; x <= right; x += 0.5)
    points.push_back({x, cy - amplitude * std::sin((x - left) / (right - left) * 2 * 3.14159265358979 * 2) *
                                std::exp(-(x - left) / (right - left))});
  c.Fill(PolylineShape(points, 1.0), colour);
}

void DrumShape(TCanvas& c, double cx, double cy, const TColour& colour) {
  // A rectangle joined to a lower ellipse gives the rounded bottom; the top ellipse is 60% toward
  // white, and two sticks cross above it.
  c.Fill(Union({RectShape(cx - 7, cy - 3, cx + 7, cy + 4), EllipseShape(cx, cy + 4, 7, 2.5)}), colour);
  c.Fill(EllipseShape(cx, cy - 3, 7, 2.5), Mix(colour, Rgb(255, 255, 255), 0.6));
  c.Fill(SegmentShape({cx - 6, cy - 10}, {cx + 1, cy - 4}, 0.9), Rgb(220, 200, 170));
  c.Fill(SegmentShape({cx + 6, cy - 10}, {cx - 1, cy - 4}, 0.9), Rgb(220, 200, 170));
}

// A small plus at the lower right of an add button.
void PlusMark(TCanvas& c) {
  // The dark translucent disc goes first, so that the green plus stands out over whatever the icon
  // drew in that corner.
  c.Fill(EllipseShape(18.5, 18.5, 5, 5), Rgb(30, 30, 30, 0.6));
  c.Fill(Union({RectShape(15.5, 17.8, 21.5, 19.2), RectShape(17.8, 15.5, 19.2, 21.5)}), Rgb(120, 235, 120));
}

const std::map<std::string, TIcon>& TracksIcons() {
  static const std::map<std::string, TIcon> icons = {
      {"btnTrackMusic",
       [](TCanvas& c) {
         NoteShape(c, 8, 17, Rgb(80, 200, 200));
         PlusMark(c);
       }},
      {"btnTrackWave",
       [](TCanvas& c) {
         WaveShape(c, 2.5, 15.5, 10, 6, Rgb(90, 215, 90));
         PlusMark(c);
       }},
      {"btnTrackRhythm",
       [](TCanvas& c) {
         DrumShape(c, 9.5, 11.5, Rgb(200, 190, 60));
         PlusMark(c);
       }},
      {"btnTrackDuplicate",
       [](TCanvas& c) {
         // The back card is drawn first, then a dark square 1 px larger than the front card, which
         // gives the front card its outline.
         c.Fill(RoundRectShape(4, 4, 15, 15, 1.5), Rgb(150, 170, 210));
         c.Fill(RoundRectShape(8.5, 8.5, 20.5, 20.5, 1.5), Rgb(30, 30, 40));
         c.Fill(RoundRectShape(9.5, 9.5, 19.5, 19.5, 1.5), Rgb(210, 220, 245));
       }},
      {"btnTrackRemove",
       [](TCanvas& c) {
         c.Fill(Union({SegmentShape({7, 7}, {17, 17}, 1.8), SegmentShape({17, 7}, {7, 17}, 1.8)}), Rgb(230, 70, 60));
       }},
      {"btnSystem",
       [](TCanvas& c) {
         // A tuning fork.
         const TColour metal = Rgb(215, 215, 228);
         // The inner cut starts above the outer shape's top, so the top is opened and two prongs
         // 2.5 px wide are left, joined below y 12.5.
         c.Fill(Difference(RoundRectShape(7, 3, 17, 15, 4.5), RoundRectShape(9.5, 1, 14.5, 12.5, 2.5)), metal);
         c.Fill(RectShape(11, 14, 13, 21), metal);
         c.Fill(EllipseShape(12, 21, 1.8, 1.2), metal);
       }},
      {"btnProperties",
       [](TCanvas& c) {
         const double knobs[3] = {9, 15, 7};
         for (int i = 0; i < 3; ++i) {
           const double x = 6 + 6 * i;
           c.Fill(RectShape(x - 0.6, 4, x + 0.6, 20), Rgb(170, 170, 185));
           c.Fill(RoundRectShape(x - 2.5, knobs[i] - 1.8, x + 2.5, knobs[i] + 1.8, 0.8), Rgb(250, 200, 80));
         }
       }},
  };
  return icons;
}

// The colour is replaced by its weighted luminance, 0.3 R + 0.59 G + 0.11 B, and the alpha drops
// to 45%, so the disabled state is also fainter.
TColour Grey(const TColour& c) {
  const double l = 0.3 * c.R + 0.59 * c.G + 0.11 * c.B;
  return TColour{l, l, l, c.A * 0.45};
}

// Normal, disabled, down, exclusive and hot, side by side.
TRawImage GlyphStrip(int32_t size, const TIcon& icon) {
  // The icon is drawn once, and every other state is made from the pixels of this normal state.
  TCanvas normal(size, size, Clear);
  icon(normal);
  TCanvas disabled = normal;
  disabled.Map(Grey);
  TCanvas down(size, size, Clear);
  // The down state moves the normal picture 1 px right and down, then darkens each pixel 15%
  // toward black. The target takes the pixel's own alpha, so the blend leaves the alpha as it was.
  down.Draw(normal, 1, 1);
  down.Map([](const TColour& c) { return Mix(c, TColour{0, 0, 0, c.A}, 0.15); });
  TCanvas hot = normal;
  hot.Map([](const TColour& c) { return Mix(c, TColour{255, 255, 255, c.A}, 0.3); });
  TCanvas strip(size * 5, size, Clear);
  // The down picture is used twice, for both the down and the exclusive state. For size 24 the
  // strip is 120 px wide, and state i starts at x 24 * i.
  const TCanvas* states[5] = {&normal, &disabled, &down, &down, &hot};
  for (int i = 0; i < 5; ++i) strip.Draw(*states[i], i * size, 0);
  return strip.ToImage(4);
}

// ---- guitar ----------------------------------------------------------------

// A fixed sequence of numbers in 0..1, the same on every run.
class TSequence {
public:
  double Next() {
    // A 64-bit linear congruential step; unsigned overflow wraps modulo 2^64, and the sequence
    // depends on that.
    FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits divided by 2^53 give a double in [0, 1), and every such value is exactly
    // representable.
    return static_cast<double>(FState >> 11) / static_cast<double>(1ULL << 53);
  }

private:
  // With a fixed seed, GuitarPicture's grain comes out the same on every run.
  uint64_t FState = 0x7A12C0DEULL;
};

}  // namespace

TRawImage PianoPicture() {
  TCanvas c(KeyboardPictureWidth, KeyboardPictureHeight, Rgb(240, 238, 232));
  DrawKeyboard(c, 0, KeyboardPictureWidth, 12, PianoKeys);
  // The front edge of the keys.
  c.Fill(RectShape(KeyboardPictureWidth - 5, 0, KeyboardPictureWidth, KeyboardPictureHeight),
         LinearGradient({KeyboardPictureWidth - 5.0, 0}, Rgb(232, 230, 224), {double(KeyboardPictureWidth), 0}, Rgb(206, 204, 198)));
  // Like every picture here that is returned with ToImage(3), this one has an opaque background
  // and is encoded by InstallationData as JPEG.
  return c.ToImage(3);
}

TRawImage BlowPicture() {
  TCanvas c(KeyboardPictureWidth, KeyboardPictureHeight, Rgb(178, 198, 218));
  // The keys take 92% of the width, 266.8 of 290 px; the rest is the body of the instrument.
  const double casing = KeyboardPictureWidth * 0.92;
  DrawKeyboard(c, 0, casing, 12, BlowKeys);
  // The body of the instrument along the front, with its air holes.
  c.Fill(RoundRectShape(casing, 0, KeyboardPictureWidth, KeyboardPictureHeight, 4),
         LinearGradient({casing, 0}, Rgb(70, 150, 160), {double(KeyboardPictureWidth), 0}, Rgb(30, 95, 110)));
  const double cx = (casing + KeyboardPictureWidth) / 2;
  for (int i = 0; i < 12; ++i) {
    // Each hole is centred in its key's band: the top of key i plus half a band, h / 24. For i = 0
    // that is 720.5 + 32.75 = 753.25.
    const double y = WhiteTop(i, 12, KeyboardPictureHeight) + KeyboardPictureHeight / 24.0;
    c.Fill(EllipseShape(cx, y, 4, 4), Rgb(15, 50, 60));
  }
  return c.ToImage(3);
}

TRawImage GuitarPicture() {
  const double w = KeyboardPictureWidth, h = KeyboardPictureHeight;
  TCanvas c(KeyboardPictureWidth, KeyboardPictureHeight, Rgb(74, 44, 28));
  c.Fill(RectShape(0, 0, w, h), LinearGradient({0, 0}, Rgb(66, 38, 24), {w, 0}, Rgb(96, 60, 36)));
  // Grain of the wood.
  TSequence random;
  // Each line draws three values, in the order x0, phase, width; declarators run left to right.
  // Changing the order or the number of draws changes every later line.
  for (int i = 0; i < 60; ++i) {
    const double x0 = random.Next() * w, phase = random.Next() * 6.28, width = 0.4 + random.Next();
    std::vector<TPointF> line;
    // Points are placed every 24 px, from 20 above the top to 20 below the bottom, so that each
    // line crosses both edges while wobbling by 3 px.
    for (double y = -20; y <= h + 20; y += 24) line.push_back({x0 + 3 * std::sin(y / 110 + phase), y});
    c.Fill(PolylineShape(line, width), Rgb(40, 22, 12, 0.22));
  }
  // Inlays in rows 2, 4 and 6 from the bottom, a double one in row 7.
  const double row = h / 8;
  // Row r from the bottom is centred at h - (r + 0.5) * row, with row = 98.25; r = 2 gives
  // 540.375.
  for (int r : {2, 4, 6}) c.Fill(EllipseShape(w / 2, h - (r + 0.5) * row, 9, 9), Rgb(232, 226, 206));
  // The double inlay sits at 786 - 7.5 * 98.25 ≈ 49.1, a third and two thirds of the way across.
  for (double x : {w / 3, 2 * w / 3}) c.Fill(EllipseShape(x, h - 7.5 * row, 9, 9), Rgb(232, 226, 206));
  // Frets between the rows, and a darker edge at the top and the bottom.
  for (int k = 1; k < 8; ++k) {
    const double y = k * row;
    // The shadow is 1 px deeper than the fret and goes first, so a dark line shows just below each
    // of the seven frets.
    c.Fill(RectShape(0, y - 3, w, y + 4), Rgb(20, 10, 5, 0.35));
    c.Fill(RectShape(0, y - 3, w, y + 3), LinearGradient({0, y - 3}, Rgb(235, 235, 240), {0, y + 3}, Rgb(140, 140, 148)));
  }
  c.Fill(RectShape(0, 0, w, 6), Rgb(235, 228, 208));
  c.Fill(RectShape(0, h - 4, w, h), Rgb(40, 22, 12));
  // Strings: low E at the left, thicker and wound.
  const double halves[6] = {2.6, 2.2, 1.9, 1.6, 1.3, 1.1};
  for (int s = 0; s < 6; ++s) {
    // String s is centred in the s-th sixth of the width; s = 0 sits at about 24.2 px.
    const double x = (s + 0.5) * w / 6, hw = halves[s];
    // The four strings from the left are bronze and get wound ridges; the last two are plain
    // steel.
    const TColour metal = s < 4 ? Rgb(206, 170, 110) : Rgb(218, 218, 224);
    // The shadow is offset 2 px to the right. Then comes the string body, whose gradient is darker
    // on the left, and a highlight stripe on its left part.
    c.Fill(RectShape(x - hw + 2, 0, x + hw + 3, h), Rgb(0, 0, 0, 0.35));
    c.Fill(RectShape(x - hw, 0, x + hw, h), LinearGradient({x - hw, 0}, Mix(metal, Rgb(0, 0, 0), 0.35), {x + hw, 0}, metal));
    c.Fill(RectShape(x - hw * 0.6, 0, x - hw * 0.1, h), Mix(metal, Rgb(255, 255, 255), 0.5));
    if (s < 4)
      for (double y = 0; y < h; y += 3) c.Fill(RectShape(x - hw, y, x + hw, y + 1), Rgb(90, 60, 30, 0.3));
  }
  return c.ToImage(3);
}

TRawImage AboutPicture() {
  // Fixed at 480 x 600 and not sized from the header's constants.
  const double w = 480, h = 600;
  TCanvas c(480, 600, Rgb(0, 0, 0));
  c.Fill(RectShape(0, 0, w, h), LinearGradient({0, 0}, Rgb(72, 6, 4), {0, h}, Rgb(8, 0, 0)));
  // The name, with a soft shadow.
  const TShape title = CentredText("tarnavelle", w / 2, 110, 54, 4.5);
  c.Fill(Translate(title, 3, 4), Rgb(0, 0, 0, 0.5));
  c.Fill(title, LinearGradient({0, 95}, Rgb(255, 226, 150), {0, 140}, Rgb(226, 150, 50)));
  c.Fill(SegmentShape({90, 168}, {390, 168}, 1.2), Rgb(176, 255, 13, 0.8));
  // Notes over a keyboard.
  const TColour ink = Rgb(250, 245, 235);
  const double heads[3][2] = {{170, 335}, {240, 315}, {310, 297}};
  for (const auto& head : heads) {
    c.Fill(EllipseShape(head[0], head[1], 17, 12), ink);
    c.Fill(RectShape(head[0] + 13, head[1] - 92, head[0] + 17.5, head[1]), ink);
  }
  // The beam joins the tops of the stems. It runs from the first stem's left edge (170 + 13 = 183,
  // 335 - 92 = 243) to the last stem's right edge (310 + 17.5 = 327.5, 297 - 92 = 205), and is 16
  // px thick.
  c.Fill(PolygonShape({{183, 243}, {327.5, 205}, {327.5, 221}, {183, 259}}), ink);
  const double kx = 40, ky = 380, kw = 400, kh = 130;
  const int whites = 14;
  const double key = kw / whites;
  c.Fill(RectShape(kx - 6, ky - 6, kx + kw + 6, ky + kh + 6), Rgb(30, 8, 6));
  for (int i = 0; i < whites; ++i)
    c.Fill(RoundRectShape(kx + i * key + 1, ky, kx + (i + 1) * key - 1, ky + kh, 3),
           LinearGradient({0, ky}, Rgb(228, 226, 220), {0, ky + kh}, Rgb(252, 250, 245)));
  for (int i = 1; i < whites; ++i) {
    // This keyboard runs from C at the left, so no offset is needed as in DrawKeyboard. Boundaries
    // after E and B are skipped, which leaves ten black keys over the 14 white keys.
    const int m = (i - 1) % 7;  // the white key to the left: 0 C .. 6 B
    if (m == 2 || m == 6) continue;
    const double x = kx + i * key;
    c.Fill(RoundRectShape(x - key * 0.3, ky, x + key * 0.3, ky + kh * 0.6, 2), Rgb(20, 20, 24));
  }
  // Six strings along the bottom.
  for (int s = 0; s < 6; ++s) {
    const double y = 540 + s * 8;
    // The strings get thinner going down, with half-thickness 1.3 - 0.15 s, from 1.3 to 0.55.
    c.Fill(RectShape(0, y - 1.3 + s * 0.15, w, y + 1.3 - s * 0.15), s < 4 ? Rgb(206, 170, 110, 0.8) : Rgb(218, 218, 224, 0.8));
  }
  return c.ToImage(3);
}

TRawImage OctaveStripPicture() {
  const double h = OctaveStripHeight;
  TCanvas c(OctaveStripWidth, OctaveStripHeight, Rgb(0, 0, 0));
  // The window shows columns 0..55, 57..112 and 113..168 of the picture.
  const double left = 56, middle = 57, right = 113, end = OctaveStripWidth;

  // Rhythm keys: a cross (none), then C to B.
  static const char* const keys[13] = {"", "C", "C#", "D", "E&", "E", "F", "F#", "G", "A&", "A", "B&", "B"};
  // Thirteen cells of about 53.5 px each, counted from the bottom: cell 0 holds the cross, and
  // cells 1 to 12 hold the labels.
  const double cell = h / 13;
  for (int i = 0; i < 13; ++i) {
    const double top = h - (i + 1) * cell;
    c.Fill(RectShape(0, top, left, top + cell), i % 2 ? Rgb(46, 22, 20) : Rgb(34, 16, 16));
    c.Fill(RectShape(0, top, left, top + 1), Rgb(110, 52, 40));
    const double cy = top + cell / 2;
    // keys[0] is never drawn; its empty entry only keeps the array index equal to the cell number.
    if (i == 0) {
      c.Fill(Union({SegmentShape({18, cy - 10}, {38, cy + 10}, 2.6), SegmentShape({38, cy - 10}, {18, cy + 10}, 2.6)}),
             Rgb(215, 72, 60));
    } else {
      c.Fill(CentredText(keys[i], left / 2, cy, 20, 2.1), Rgb(246, 228, 204));
    }
  }

  // The keyboard: 68 white keys from A at the bottom.
  TCanvas keyboard(static_cast<int32_t>(right - middle), OctaveStripHeight, Rgb(240, 238, 232));
  // 68 white keys give bands of about 10.2 px. DrawKeyboard fills its whole canvas starting from x
  // 0, so drawing on a separate 56 px canvas keeps its shapes inside this column, and column 56
  // stays black.
  DrawKeyboard(keyboard, 0, keyboard.Width(), 68, PianoKeys);
  c.Draw(keyboard, static_cast<int32_t>(middle), 0);

  // Chord groups 1 to 8; the chord names are written over the middle of a cell.
  const double group = h / 8;
  // Eight groups of 87 px each, counted from the bottom, in alternating shades. Each has a top
  // line and its number near its top left.
  for (int g = 0; g < 8; ++g) {
    const double top = h - (g + 1) * group;
    c.Fill(RectShape(right, top, end, top + group), g % 2 ? Rgb(30, 36, 56) : Rgb(22, 27, 42));
    c.Fill(RectShape(right, top, end, top + 1), Rgb(64, 84, 118));
    c.Fill(TextShape(std::to_string(g + 1), right + 4, top + 6, 13, 1.5), Rgb(200, 212, 232));
  }
  return c.ToImage(3);
}

TRawImage OctaveSelectPicture() {
  const double s = OctaveSelectSize;
  TCanvas c(OctaveSelectSize, OctaveSelectSize, Clear);
  // The outer rounded square minus this inner one leaves a 1.5 px ring. The inside is then filled
  // with a translucent gradient.
  const TShape inner = RoundRectShape(1.5, 1.5, s - 1.5, s - 1.5, 2.5);
  c.Fill(Difference(RoundRectShape(0, 0, s, s, 3.5), inner), Rgb(120, 190, 255));
  c.Fill(inner, LinearGradient({0, 0}, Rgb(70, 140, 255, 0.7), {0, s}, Rgb(20, 70, 230, 0.5)));
  return c.ToImage(4);
}

TRawImage ButtonGlyphs(const std::string& button) {
  // Names such as btnF1 or btnF10 become the labels F1 and F10. The digit test keeps btnFirst,
  // which also starts with btnF, out of this branch and sends it to the icon maps.
  if (button.size() > 4 && button.rfind("btnF", 0) == 0 && button[4] >= '0' && button[4] <= '9') {
    const std::string label = button.substr(3);
    return GlyphStrip(MainGlyphSize, [label](TCanvas& c) { FunctionKeyIcon(c, label); });
  }
  // MainIcons is searched first, so a name found in both maps gets the main icon. A name in
  // neither map throws, which stops WriteInstallationData at that file.
  for (const auto* icons : {&MainIcons(), &TracksIcons()}) {
    const auto it = icons->find(button);
    if (it != icons->end()) return GlyphStrip(MainGlyphSize, it->second);
  }
  throw std::invalid_argument("no glyph for " + button);
}

TRawImage UpButtonGlyphs() {
  return GlyphStrip(FileDialogGlyphSize, [](TCanvas& c) {
    const TColour arrow = Rgb(250, 214, 90);
    c.Fill(PolygonShape({{16, 4}, {27, 15}, {20.5, 15}, {20.5, 27}, {11.5, 27}, {11.5, 15}, {5, 15}}),
           LinearGradient({0, 4}, Mix(arrow, Rgb(255, 255, 255), 0.4), {0, 27}, Mix(arrow, Rgb(0, 0, 0), 0.2)));
    // The outline is the larger arrow minus the filled arrow, so only a border about 1 px wide is
    // painted around the fill.
    c.Fill(Difference(PolygonShape({{16, 2.5}, {29, 15.8}, {21.5, 15.8}, {21.5, 28}, {10.5, 28}, {10.5, 15.8}, {3, 15.8}}),
                      PolygonShape({{16, 4}, {27, 15}, {20.5, 15}, {20.5, 27}, {11.5, 27}, {11.5, 15}, {5, 15}})),
           Rgb(120, 80, 10));
  });
}

TRawImage FolderPicture() {
  TCanvas c(32, 32, Clear);
  const TColour outline = Rgb(150, 100, 20);
  // The outline shapes go first, and the fills, 1 px smaller on each side, go over them, which
  // leaves a 1 px brown border around the tab and the body.
  c.Fill(RoundRectShape(2, 5, 14, 11, 2), outline);
  c.Fill(RoundRectShape(2, 8, 30, 28, 2.5), outline);
  c.Fill(RoundRectShape(3, 6, 13, 10, 1.5), Rgb(236, 186, 70));
  c.Fill(RoundRectShape(3, 9, 29, 27, 2), LinearGradient({0, 9}, Rgb(255, 222, 120), {0, 27}, Rgb(232, 170, 50)));
  c.Fill(RectShape(3, 12, 29, 13), Rgb(255, 240, 190, 0.8));
  return c.ToImage(4);
}

TRawImage FilePicture() {
  TCanvas c(32, 32, Clear);
  const std::vector<TPointF> page = {{6, 2}, {20, 2}, {27, 9}, {27, 30}, {6, 30}};
  // An outline 1 px larger than the page on each side. The page's cut corner is then filled
  // darker.
  c.Fill(PolygonShape({{5, 1}, {20.5, 1}, {28, 8.5}, {28, 31}, {5, 31}}), Rgb(110, 110, 120));
  c.Fill(PolygonShape(page), LinearGradient({0, 2}, Rgb(255, 255, 255), {0, 30}, Rgb(226, 230, 238)));
  c.Fill(PolygonShape({{20, 2}, {20, 9}, {27, 9}}), Rgb(190, 194, 206));
  for (int i = 0; i < 5; ++i) c.Fill(RectShape(9, 13 + 3.5 * i, i == 4 ? 18 : 24, 14.2 + 3.5 * i), Rgb(150, 156, 172));
  return c.ToImage(4);
}

TRawImage TrackSwitchesPicture() {
  const double size = TrackPictureSize;
  TCanvas c(TrackSwitchPictures * TrackPictureSize, TrackPictureSize, Clear);
  const TColour off = Rgb(95, 95, 105);
  // Each picture is drawn on its own canvas and copied to x = picture * size, so no shape can
  // spill into a neighbour. Each picture's column comes from the value of its tp constant.
  const auto at = [&](int32_t picture, const std::function<void(TCanvas&)>& draw) {
    TCanvas one(TrackPictureSize, TrackPictureSize, Clear);
    draw(one);
    c.Draw(one, picture * TrackPictureSize, 0);
  };
  // Solo: a headphone; mute: a speaker crossed out, off a speaker that sounds; record:
  // a red ball.
  const auto solo = [size](TCanvas& p, const TColour& colour) {
    p.Fill(PolylineShape(ArcPoints(size / 2, 13, 7, 7, 180, 0), 1.3), colour);
    p.Fill(RoundRectShape(3.5, 12, 7.5, 19, 1.5), colour);
    p.Fill(RoundRectShape(16.5, 12, 20.5, 19, 1.5), colour);
  };
  const auto speaker = [](TCanvas& p, const TColour& colour) {
    p.Fill(PolygonShape({{4, 9}, {8, 9}, {13, 5}, {13, 19}, {8, 15}, {4, 15}}), colour);
  };
  at(tpSoloOn, [&](TCanvas& p) { solo(p, Rgb(250, 210, 60)); });
  at(tpMuteOn, [&](TCanvas& p) {
    speaker(p, Rgb(235, 120, 60));
    p.Fill(Union({SegmentShape({15, 9}, {20, 15}, 1.1), SegmentShape({20, 9}, {15, 15}, 1.1)}), Rgb(240, 60, 50));
  });
  at(tpRecordOn, [&](TCanvas& p) { Ball(p, 12, 12, 7, Rgb(225, 32, 32)); });
  at(tpRowMenu, [&](TCanvas& p) {
    for (int i = 0; i < 3; ++i) p.Fill(EllipseShape(12, 6 + 6 * i, 2, 2), Rgb(220, 220, 230));
  });
  at(tpSoloOff, [&](TCanvas& p) { solo(p, off); });
  at(tpMuteOff, [&](TCanvas& p) {
    speaker(p, off);
    p.Fill(PolylineShape(ArcPoints(13, 12, 3.5, 4, -50, 50), 0.9), off);
    p.Fill(PolylineShape(ArcPoints(13, 12, 7, 7.5, -50, 50), 0.9), off);
  });
  at(tpRecordOff, [&](TCanvas& p) {
    // Record off is a ring: a disc of radius 7 minus a disc of radius 5.5.
    p.Fill(Difference(EllipseShape(12, 12, 7, 7), EllipseShape(12, 12, 5.5, 5.5)), off);
  });
  return c.ToImage(4);
}

TRawImage TrackKindsPicture() {
  TCanvas c(TrackKindPictures * TrackPictureSize, TrackPictureSize, Clear);
  TCanvas music(TrackPictureSize, TrackPictureSize, Clear);
  NoteShape(music, 9, 18, Rgb(80, 200, 200));
  TCanvas wave(TrackPictureSize, TrackPictureSize, Clear);
  WaveShape(wave, 2.5, 21.5, 12, 8, Rgb(90, 215, 90));
  TCanvas rhythm(TrackPictureSize, TrackPictureSize, Clear);
  DrumShape(rhythm, 12, 14, Rgb(200, 190, 60));
  // Each picture is copied into column i, in the order music, wave, rhythm of this array.
  const TCanvas* pictures[TrackKindPictures] = {&music, &wave, &rhythm};
  for (int32_t i = 0; i < TrackKindPictures; ++i) c.Draw(*pictures[i], i * TrackPictureSize, 0);
  return c.ToImage(4);
}
