// The installation pictures, drawn in code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Picture.h"

// The keyboard pictures: twice the main window's design size of the instrument.
constexpr int32_t KeyboardPictureWidth = 290;
constexpr int32_t KeyboardPictureHeight = 786;
// Black keys reach from the left edge over this part of the width, and this part
// of a white key to each side of the boundary they stand on.
constexpr double BlackKeyLength = 0.6;
constexpr double BlackKeyHalfHeight = 7.0 / 24;

constexpr int32_t OctaveStripWidth = 168;
constexpr int32_t OctaveStripHeight = 696;
constexpr int32_t OctaveSelectSize = 16;

// Twelve white keys A to E from the bottom edge to the top, black keys as dark
// pixels from the left edge.
TRawImage PianoPicture();
TRawImage BlowPicture();
// Six strings from left (low E) to right, eight chord rows.
TRawImage GuitarPicture();
TRawImage AboutPicture();
// Three columns of 56 pixels: the rhythm keys (a cross, then C to B from the
// bottom, thirteen cells), a keyboard of 68 white keys from A at the bottom, and
// the chord groups 1 to 8 from the bottom.
TRawImage OctaveStripPicture();
// A blue marker with alpha.
TRawImage OctaveSelectPicture();
// The glyph strip of a speed button of the main window or the tracks dialog (five
// 24 x 24 states, RGBA).
TRawImage ButtonGlyphs(const std::string& button);
// The file dialog's Up glyph strip (five 32 x 32 states) and list pictures.
TRawImage UpButtonGlyphs();
TRawImage FolderPicture();
TRawImage FilePicture();
// The tracks dialog's switches (solo, mute, record on, the row menu, solo, mute,
// record off) and kinds (music, wave, rhythm): 24 x 24 pictures side by side, RGBA.
TRawImage TrackSwitchesPicture();
TRawImage TrackKindsPicture();
