// The on-screen instrument and the octave strip of the main window.
#include <string>

#include <QAction>

#include "common/Utils.h"
#include "engine/Track.h"
#include "platform/ErrorBox.h"
#include "ui/DataFiles.h"
#include "ui/FMain.h"

void TfrmMain::LoadKeyboardPicture(const std::string& fileName) {
  try {
    // On any exception the pixel buffer is emptied, so KeyAt takes the white colour.
    FKeyboardPixels = LoadPicture(AppPath(fileName));
    imgKeyboard->SetPicture(ToQImage(FKeyboardPixels));
  } catch (const std::exception& e) {
    // The instrument goes on without a picture: every touch is then a white key.
    FKeyboardPixels = TRawImage();
    imgKeyboard->ClearPicture();
    // The error box appears only the first time a given file fails, because insert's second member
    // is false for a name already in FMissingPictures.
    if (FMissingPictures.insert(fileName).second) ShowErrorBox(e.what());
  }
}

void TfrmMain::SetMode(int32_t Mode) {
  if (Mode == FMode) return;
  // Entering or leaving guitar mode resets the drawn value of the strip's right half to 255, so
  // that the idle timer's comparison of drawn and current values can redraw it.
  if (FMode != imGuitar && Mode == imGuitar) FChordGroupDrawn = 255;
  if (FMode == imGuitar && Mode != imGuitar) FOctaveDrawn = 255;
  // A mode above imGuitar falls back to imPiano.
  FMode = Mode > imGuitar ? imPiano : Mode;
  // A mode below 1 (a settings file edited by hand) has no picture and no key.
  if (FMode < imPiano) return;
  LoadKeyboardPicture(ModePictureFile(FMode));
  // With the link option checked, the mode also triggers its function action, the entry FMode + 4
  // of actF.
  if (actLinkModeToFunc->isChecked()) actF1Execute(actF[static_cast<size_t>(FMode + 4)]);
}

// Packs the touch state, samples the stretched keyboard picture at the point for a key colour, and
// calls the free ::KeyAt. It then writes back the velocity and last x, which that call may change.
// With no picture or a zero-sized widget, the colour is white.
int32_t TfrmMain::KeyAt(int32_t X, int32_t Y) {
  TTouchState state;
  state.Mode = FMode;
  state.Touch = FTouch;
  state.Octave = FOctave;
  state.ChordGroup = FChordGroup;
  state.Velocity = FVelocity;
  state.LastX = FLastX;
  const int32_t w = imgKeyboard->width();
  const int32_t h = imgKeyboard->height();
  TKeyColour colour;
  if (FKeyboardPixels.Width > 0 && FKeyboardPixels.Height > 0 && w > 0 && h > 0) {
    const TPixel pixel = StretchedPixel(FKeyboardPixels, X, Y, w, h);
    colour = TKeyColour{pixel.R, pixel.G, pixel.B};
  } else {
    colour = TKeyColour{255, 255, 255};
  }
  const int32_t key = ::KeyAt(state, FKeyboardLayout, GuitarChords, X, Y, w, h, colour);
  FVelocity = state.Velocity;
  FLastX = state.LastX;
  return key;
}

void TfrmMain::imgKeyboardMouseDown(QObject* /*Sender*/, Qt::MouseButton Button, TShiftState /*Shift*/, int32_t X,
                                    int32_t Y) {
  if (Button != Qt::LeftButton) return;
  // Set before KeyAt, so that a new press starts from its own x.
  FLastX = X;
  FCurrentKey = KeyAt(X, Y);
  if (FCurrentKey == NoKey) return;
  const auto lock = FMusic->Lock();
  // The octave passed is one less than FOctave, as in every KeyEvent of this file.
  FMusic->Tracks->KeyEvent(evNoteOn, FCurrentKey, FCurrentKey, FOctave - 1, FVelocity);
}

void TfrmMain::imgKeyboardMouseMove(QObject* /*Sender*/, TShiftState Shift, int32_t X, int32_t Y) {
  if (!(Shift & ssLeft)) return;
  const int32_t key = KeyAt(X, Y);
  // Staying on the same key, or on no key, sends nothing; a move to another key ends the old note
  // before the new one starts.
  if (key == FCurrentKey) return;
  const auto lock = FMusic->Lock();
  if (FCurrentKey != NoKey) FMusic->Tracks->KeyEvent(evNoteOff, FCurrentKey, FCurrentKey, FOctave - 1, -1);
  FCurrentKey = key;
  if (key != NoKey) FMusic->Tracks->KeyEvent(evNoteOn, key, key, FOctave - 1, FVelocity);
}

void TfrmMain::imgKeyboardMouseUp(QObject* /*Sender*/, Qt::MouseButton /*Button*/, TShiftState /*Shift*/,
                                  int32_t /*X*/, int32_t /*Y*/) {
  // The note that sounds ends, wherever the stylus is lifted.
  const int32_t key = FCurrentKey;
  // Cleared first, so a move after the lift starts from no key.
  FCurrentKey = NoKey;
  if (key == NoKey) return;
  const auto lock = FMusic->Lock();
  FMusic->Tracks->KeyEvent(evNoteOff, key, key, FOctave - 1, -1);
}

void TfrmMain::imgOctaveMouseMove(QObject* /*Sender*/, TShiftState Shift, int32_t X, int32_t Y) {
  if (!(Shift & ssLeft)) return;
  const int32_t w = imgOctave->width();
  const int32_t h = imgOctave->height();
  // The right half sets the octave or the chord group from the height, depending on the mode; the
  // left half sets the rhythm key.
  if (X > w / 2) {
    if (FMode == imPiano || FMode == imBlow) FOctave = static_cast<uint8_t>(StripOctave(Y, h, FOctave));
    else if (FMode == imGuitar) FChordGroup = static_cast<uint8_t>(StripChordGroup(Y, h, FChordGroup));
  } else {
    FRhythmKey = static_cast<uint8_t>(StripRhythmKey(Y, h, FRhythmKey));
  }
}

void TfrmMain::imgOctaveMouseDown(QObject* Sender, Qt::MouseButton /*Button*/, TShiftState Shift, int32_t X,
                                  int32_t Y) {
  // The values at the press are kept so that imgOctaveMouseUp can put them back.
  FOctavePressed = FOctave;
  FRhythmKeyPressed = FRhythmKey;
  FChordGroupPressed = FChordGroup;
  imgOctaveMouseMove(Sender, Shift, X, Y);
}

void TfrmMain::imgOctaveMouseUp(QObject* /*Sender*/, Qt::MouseButton /*Button*/, TShiftState /*Shift*/, int32_t X,
                                int32_t Y) {
  // A drag that ends off the strip changes nothing.
  if (PointInBox(TPoint{X, Y}, TRect{0, 0, imgOctave->width(), imgOctave->height()})) return;
  // Reached only when the release lies outside the strip: all three values return to those saved
  // at the press, including the ones the drag did not change.
  FRhythmKey = FRhythmKeyPressed;
  FOctave = FOctavePressed;
  FChordGroup = FChordGroupPressed;
}
