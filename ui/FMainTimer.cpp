// The main window's 100 ms timer: level meter, breath, seek bar, mode icon, the rhythm
// chord and the octave strip, keep-awake, the message of a start without sound; and the seek
// bar's touch handlers.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "common/Utils.h"
#include "common/qt/App.h"
#include "common/qt/Drawing.h"
#include "engine/AudioSettings.h"
#include "engine/Track.h"
#include "platform/System.h"
#include "ui/FMain.h"
#include "ui/GuitarChords.h"
#include "ui/OptionsModel.h"

namespace {

constexpr TColor clGreen = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWhite = 0xFFFFFF;
// Opacities on the 0 to 255 scale, where 255, as passed for the backgrounds, covers fully.
constexpr uint8_t RhythmMarkerOpacity = 150;
constexpr uint8_t RightMarkerOpacity = 120;

// Widened before abs, so -32768 gives 32768 instead of overflowing int16_t.
int32_t Magnitude(int16_t sample) { return std::abs(static_cast<int32_t>(sample)); }

// Rounds with the current rounding mode, by default to nearest with halves to even: 2.5 gives 2
// and 3.5 gives 4.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

void TfrmMain::IdleTimerTimer(QObject* /*Sender*/) {
  ++FTick;
  // The tick always counts, but the work is done only while the app is active and this window is
  // on top. The counter spaces the tasks out: the seek bar every 5th tick, the mode icon every
  // 7th, the idle check every 10th and the keep-awake every 100th.
  if (!App || !App->Active() || App->TopForm() != this) return;
  int32_t peak = 0;
  DrawLevelMeter(peak);
  if (FMode == imBlow) Breathe(peak);
  if (FTick % 5 == 0) ShowSeekPosition();
  if (FTick % 7 == 0) BlinkModeIcon();
  if (FTick % 10 == 0) {
    const auto lock = FMusic->Lock();
    // Once the track queues are idle, the rhythm key returns to 0, which DrawRhythmKey turns into
    // an empty chord mask.
    if (FMusic->Tracks->QueuesIdle()) FRhythmKey = 0;
  }
  // Each part of the strip is redrawn only when its value differs from the one last drawn.
  if (FRhythmKey != FRhythmKeyDrawn) DrawRhythmKey();
  if (FMode == imPiano || FMode == imBlow) {
    if (FOctave != FOctaveDrawn) DrawOctave();
  } else if (FMode == imGuitar) {
    if (FChordGroup != FChordGroupDrawn) DrawChordGroup();
  }
  if (FTick % 100 == 0) {
    TMusicState state = msStopped;
    {
      const auto lock = FMusic->Lock();
      state = FMusic->State();
    }
    if (state == msPlaying || state == msRecording) App->KeepAwake();
  }
  if (FStartOpened) SayStartWithoutSound();
}

void TfrmMain::SayStartWithoutSound() {
  const TWaveFallback cause = FMusic->WaveOut().Fallback();
  // A device whose sound server has not answered yet takes up its stream as soon as it
  // does: PortAudio's start waits 2 s for it and an open then 0.5 s.
  constexpr uint32_t StartWait = 3000;
  // Example: with the start at 10000 ms and no answer yet, a tick at 12500 returns, and one at
  // 13000 or later decides whether to show the message.
  if (cause == wfNoAnswer && GetTickCount() - *FStartOpened < StartWait) return;
  // Reset before any further return, so the message is considered just once per start.
  FStartOpened.reset();
  if (cause == wfNone) return;
  std::vector<std::string> outputs, inputs;
  FMusic->WaveOut().ListDevices(outputs);
  FMusic->WaveIn().ListDevices(inputs);
  // Shown from the timer, the window stands and the music plays on meanwhile.
  App->MessageDlg("Sound",
                  DeviceFallbackText(cause, FMusic->WaveIn().Fallback(), SampleRate, !outputs.empty(), !inputs.empty()),
                  dtWarning, {dbOK});
}

void TfrmMain::DrawLevelMeter(int32_t& Peak) {
  // The blocks are copied at one moment, under the engine mutex.
  TRingBlock output{};
  TRingBlock input{};
  {
    const auto lock = FMusic->Lock();
    FMusic->CopyOutputBlock(output);
    FMusic->CopyInputBlock(input);
  }
  const int32_t w = imgWave->width();
  // Row numbers index frames of the copied blocks, so the height used is capped at
  // MaxFramesPerBlock.
  const int32_t h = MinValue(imgWave->height(), MaxFramesPerBlock);
  QImage& canvas = imgWave->Canvas();
  // A meter of one pixel or none shows nothing; the input still gives the breath level.
  const bool draw = w > 1 && !canvas.isNull();
  // k scales a magnitude of 24000 to half the width: with w = 240, k is 100, so a sample of 12000
  // reaches 120 pixels from the centre, the meter's edge.
  const int32_t k = w > 1 ? 24000 / w : 1;
  const int32_t centre = w / 2;
  if (draw) canvas.fill(ColorOfTColor(pnlTop->Color()));
  QPainter painter;
  if (draw) {
    painter.begin(&canvas);
    painter.setPen(ColorOfTColor(clGreen));
  }
  // Output rows run from 1 to h/2 - 2 and input rows from h/2 + 1 to h - 2, each row using the
  // frame of the same index: with h = 100, frames 1 to 48 and 51 to 98.
  for (int32_t i = 1; i <= h / 2 - 2; ++i) {
    const TStereoFrame frame = output[static_cast<size_t>(i)];
    if (draw) painter.drawLine(centre - Magnitude(FrameLeft(frame)) / k, i, centre + Magnitude(FrameRight(frame)) / k, i);
  }
  if (draw) painter.setPen(ColorOfTColor(clYellow));
  // The input's right-channel peak is taken even when nothing is drawn, since Breathe depends on
  // it.
  Peak = 0;
  for (int32_t i = h / 2 + 1; i <= h - 2; ++i) {
    const int32_t r = Magnitude(FrameRight(input[static_cast<size_t>(i)]));
    Peak = MaxValue(Peak, r);
    if (draw) painter.drawLine(centre - r / k, i, centre + r / k, i);
  }
  if (draw) {
    painter.end();
    imgWave->Changed();
  }
}

void TfrmMain::Breathe(int32_t Peak) {
  // The velocity rises by 1/200 of the peak while below it, then halves, never below 1: from 10
  // with a peak of 32000 it becomes 170, then 85.
  if (FVelocity < Peak) FVelocity += Peak / 200;
  FVelocity = MaxValue(FVelocity / 2, 1);
  const auto lock = FMusic->Lock();
  // The breath sets the note volume only while stopped or recording, and only above the floor of
  // 1.
  if ((FMusic->State() == msStopped || FMusic->State() == msRecording) && FVelocity > 1)
    FMusic->Tracks->KeyEvent(evNoteVolume, 0, 0, 0, FVelocity);
}

void TfrmMain::ShowSeekPosition() {
  const int32_t hs = pnlSeek->height();
  int64_t p = 0;
  {
    const auto lock = FMusic->Lock();
    const int32_t length = FMusic->Tracks->SongLength(-1);
    const TMusicState state = FMusic->State();
    // The bar stays empty for an empty song, and while recording or paused in recording.
    if (length > 0 && (state == msStopped || state == msPausedPlay || state == msPlaying))
      p = int64_t{FMusic->Tracks->Position} * hs / length;
  }
  const int32_t shown = static_cast<int32_t>(ClampValue<int64_t>(p, 0, hs));
  if (shown == FSeekShown) return;
  pnlSeekPos->setGeometry(1, hs - shown, MaxValue(pnlSeek->width() - 2, 0), shown);
  FSeekShown = shown;
}

void TfrmMain::BlinkModeIcon() {
  TMusicState state = msStopped;
  {
    const auto lock = FMusic->Lock();
    state = FMusic->State();
  }
  // Any state but a pause shows the icon, so the blinking never leaves it hidden.
  if (state == msPausedPlay || state == msPausedRecord) imgMode->setVisible(!imgMode->isVisible());
  else imgMode->setVisible(true);
}

void TfrmMain::DrawRhythmKey() {
  {
    const auto lock = FMusic->Lock();
    // Rhythm key n selects bit n - 1: key 3 gives mask 4, and key 0 gives no chord.
    FMusic->Tracks->RhythmChord(FRhythmKey == 0 ? 0 : 1 << (FRhythmKey - 1));
  }
  FRhythmKeyDrawn = FRhythmKey;
  QImage& canvas = imgOctave->Canvas();
  const int32_t w = imgOctave->width();
  const int32_t h = imgOctave->height();
  // The strip has 13 rows; below 13 pixels a row would be 0 high.
  if (canvas.isNull() || w < 2 || h < 13) return;
  const int32_t pw = imgOctaveImage.width();
  const int32_t ph = imgOctaveImage.height();
  QPainter painter(&canvas);
  DrawBitmapRect(imgOctaveImage, 0, 0, pw / 3, ph, painter, 0, 0, w / 2, h, 255);
  // The rows count from the bottom: with h = 130, key 0 sits at y = 120 and key 2 at y = 100.
  DrawBitmap(imgOctaveSelect, painter, 0, h - (FRhythmKey + 1) * h / 13, w / 2, h / 13, RhythmMarkerOpacity);
  painter.end();
  imgOctave->Changed();
}

void TfrmMain::DrawOctave() {
  FOctaveDrawn = FOctave;
  QImage& canvas = imgOctave->Canvas();
  const int32_t w = imgOctave->width();
  const int32_t h = imgOctave->height();
  if (canvas.isNull() || w < 2 || h < 1) return;
  const int32_t pw = imgOctaveImage.width();
  const int32_t ph = imgOctaveImage.height();
  // The height is split into 68 units; octave n's marker, 12 units tall, starts at h - (5 + 7n)
  // units: with h = 680, octave 3 is drawn at y = 420, 120 high.
  const double u = h / 68.0;
  QPainter painter(&canvas);
  // The middle third of the strip picture is stretched over the right half; the guitar mode uses
  // the last third.
  DrawBitmapRect(imgOctaveImage, pw / 3 + 1, 0, pw / 3, ph, painter, w / 2 + 1, 0, w / 2, h, 255);
  DrawBitmap(imgOctaveSelect, painter, w / 2 + 1, Round(h - (5 * u + 7 * u * FOctave)), w / 2, Round(12 * u),
             RightMarkerOpacity);
  painter.end();
  imgOctave->Changed();
}

void TfrmMain::DrawChordGroup() {
  FChordGroupDrawn = FChordGroup;
  QImage& canvas = imgOctave->Canvas();
  const int32_t w = imgOctave->width();
  const int32_t h = imgOctave->height();
  // The chord groups fill 8 cells; a group outside 1 to GuitarGroupCount draws nothing.
  if (canvas.isNull() || w < 2 || h < 8 || FChordGroup < 1 || FChordGroup > GuitarGroupCount) return;
  const int32_t pw = imgOctaveImage.width();
  const int32_t ph = imgOctaveImage.height();
  QPainter painter(&canvas);
  DrawBitmapRect(imgOctaveImage, 2 * (pw / 3) + 1, 0, pw / 3, ph, painter, w / 2 + 1, 0, w / 2, h, 255);
  // Group 1 is the bottom cell: with h = 160, group 3 starts at y = 100 and is 20 high.
  DrawBitmap(imgOctaveSelect, painter, w / 2 + 1, h - FChordGroup * h / 8, w / 2, h / 8, RightMarkerOpacity);
  // The names read upwards, one in each cell, the top cell naming chord 7.
  painter.setRenderHint(QPainter::TextAntialiasing);
  const int32_t x0 = 3 * w / 4;
  QFont font = painter.font();
  // Scales with the width, at least 8 px: w = 112 gives 20.
  font.setPixelSize(MaxValue(8, w * 10 / 56));
  for (int32_t i = 0; i < GuitarChordsPerGroup; ++i) {
    const std::string& name =
        GuitarChords[static_cast<size_t>(FChordGroup - 1)][static_cast<size_t>(GuitarChordsPerGroup - 1 - i)].Name();
    const QString text = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    // Names shorter than five characters are set in bold.
    font.setBold(name.size() < 5);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // After the rotation by -90 degrees the text runs upwards from y, so adding half its advance
    // to the cell's middle centres it in cell i.
    const int32_t y = i * h / 8 + h / 16 + metrics.horizontalAdvance(text) / 2;
    // A maroon copy one pixel down and right is drawn first as a shadow, then the white text over
    // it.
    for (const auto& [dx, colour] : {std::pair{1, clMaroon}, std::pair{0, clWhite}}) {
      painter.save();
      painter.translate(x0 + dx, y + dx);
      painter.rotate(-90);
      painter.setPen(ColorOfTColor(colour));
      painter.drawText(QPoint(0, metrics.ascent()), text);
      painter.restore();
    }
  }
  painter.end();
  imgOctave->Changed();
}

void TfrmMain::SeekTo(int32_t Y) {
  const int32_t hs = pnlSeek->height();
  if (hs <= 0) return;
  const auto lock = FMusic->Lock();
  // The top of the bar is the song's end and the bottom its start: with hs = 200 and a length of
  // 60000, Y = 50 seeks to 45000. A Y below the bar gives a negative position, and only the int32
  // range is enforced here.
  const int64_t p = (int64_t{hs} - Y) * FMusic->Tracks->SongLength(-1) / hs;
  FMusic->Tracks->Seek(static_cast<int32_t>(
      ClampValue<int64_t>(p, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
}

void TfrmMain::pnlSeekMouseMove(QObject* /*Sender*/, TShiftState Shift, int32_t /*X*/, int32_t Y) {
  if (Shift & ssLeft) SeekTo(Y);
}

void TfrmMain::pnlSeekMouseDown(QObject* Sender, Qt::MouseButton /*Button*/, TShiftState Shift, int32_t X, int32_t Y) {
  pnlSeekMouseMove(Sender, Shift, X, Y);
}

void TfrmMain::pnlSeekPosMouseMove(QObject* Sender, TShiftState Shift, int32_t X, int32_t Y) {
  // In the seek bar's coordinates.
  pnlSeekMouseMove(Sender, Shift, X, Y + pnlSeek->height() - pnlSeekPos->height());
}

// The marker panel sits at the bottom of the bar, so adding the bar's height minus the panel's
// height maps the panel's Y to the bar's Y.
void TfrmMain::pnlSeekPosMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  pnlSeekMouseDown(Sender, Button, Shift, X, Y + pnlSeek->height() - pnlSeekPos->height());
}
