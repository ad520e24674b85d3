// The generator's own stroke font: each character is a few lines drawn with round
// ends. It has the digits, the letters A to G, a e l n r t v, "-", and the
// accidentals "#" (sharp) and "&" (flat).
#pragma once

#include <string>

#include "tools/Raster.h"

// Width of a text whose capitals are size pixels high.
double TextWidth(const std::string& text, double size);
// The text with its top left corner at (x, top); strokes halfWidth to each side.
// Throws std::invalid_argument for a character the font does not have.
TShape TextShape(const std::string& text, double x, double top, double size, double halfWidth);
// The text centred on (cx, cy).
TShape CentredText(const std::string& text, double cx, double cy, double size, double halfWidth);
