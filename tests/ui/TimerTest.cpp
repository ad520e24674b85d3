#include <QAction>

#include "common/qt/Drawing.h"
#include "engine/Track.h"
#include "tests/ui/MainWindowFixture.h"

namespace {

// Input blocks of one level on the right channel, the left one silent.
std::vector<uint8_t> RightLevel(int16_t level) {
  std::vector<uint8_t> bytes(static_cast<size_t>(FramesPerBlock) * 4);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    bytes[i + 2] = static_cast<uint8_t>(static_cast<uint16_t>(level) & 0xFF);
    bytes[i + 3] = static_cast<uint8_t>(static_cast<uint16_t>(level) >> 8);
  }
  return bytes;
}

class TimerTest : public MainWindowTest {
protected:
  // Every input block of the ring holds the level.
  void Input(int16_t level) {
    for (int32_t i = 0; i < BufferCount; ++i) ASSERT_TRUE(Wave.DeliverInput(RightLevel(level)));
  }
  TTracks& Tracks() { return *Main->Music().Tracks; }
  TMusicState State() {
    const auto lock = Main->Music().Lock();
    return Main->Music().State();
  }
  // The loudness of the newest voice of track 0 (the armed piano).
  int32_t NewestAmp() {
    const TPlayer& player = Tracks().GetTrack(0)->Player;
    return player.VoiceCount > 0 ? player.Voices[static_cast<size_t>(player.VoiceCount - 1)].AmpL : -1;
  }
  void PressKey() {
    const int32_t x = Main->imgKeyboard->width() - 2;
    Main->imgKeyboardMouseDown(nullptr, Qt::LeftButton, ssLeft, x, Main->imgKeyboard->height() / 2);
  }
};

TEST_F(TimerTest, BreathFollowsTheInputInBlowMode) {
  Start();
  Main->actLinkModeToFunc->setChecked(false);
  Main->SetMode(2);
  Input(32767);
  std::vector<int32_t> levels;
  for (int i = 0; i < 9; ++i) {
    Tick();
    levels.push_back(Main->Velocity());
  }
  EXPECT_EQ(levels, (std::vector<int32_t>{81, 122, 142, 152, 157, 160, 161, 162, 162}));
  Input(0);
  levels.clear();
  for (int i = 0; i < 8; ++i) {
    Tick();
    levels.push_back(Main->Velocity());
  }
  EXPECT_EQ(levels, (std::vector<int32_t>{81, 40, 20, 10, 5, 2, 1, 1}));
}

TEST_F(TimerTest, BreathReachesTheNewestNoteWhileStoppedOrRecording) {
  Start();
  Main->actLinkModeToFunc->setChecked(false);
  Main->SetMode(2);
  PressKey();
  const int32_t start = NewestAmp();
  ASSERT_GE(start, 0);
  Input(32767);
  Tick(3);
  const int32_t stopped = NewestAmp();
  EXPECT_NE(stopped, start);
  // Playing or paused: the breath goes nowhere.
  Main->actNavPlay->trigger();
  PressKey();
  const int32_t playing = NewestAmp();
  Input(8000);
  Tick(3);
  EXPECT_EQ(NewestAmp(), playing);
  Main->actNavPause->trigger();
  ASSERT_EQ(State(), msPausedPlay);
  Main->imgKeyboardMouseUp(nullptr, Qt::LeftButton, 0, 0, 0);
  PressKey();
  const int32_t paused = NewestAmp();
  Tick(3);
  EXPECT_EQ(NewestAmp(), paused);
  // At the level of 1 nothing is sent: a new note keeps its own loudness.
  Main->actNavStop->trigger();
  Input(0);
  Tick(12);
  ASSERT_EQ(Main->Velocity(), 1);
  Main->imgKeyboardMouseUp(nullptr, Qt::LeftButton, 0, 0, 0);
  Input(32767);
  Tick();
  PressKey();
  const int32_t fresh = NewestAmp();
  Input(0);
  for (int i = 0; i < 12 && Main->Velocity() > 2; ++i) Tick();
  ASSERT_EQ(Main->Velocity(), 2);
  const int32_t last = NewestAmp();
  EXPECT_LT(last, fresh) << "the loudness falls with the breath";
  Tick(3);
  ASSERT_EQ(Main->Velocity(), 1);
  EXPECT_EQ(NewestAmp(), last);
}

TEST_F(TimerTest, TheSeekBar) {
  Start();
  const int32_t hs = Main->pnlSeek->height();
  const auto song = [&](int32_t length) {
    const auto lock = Main->Music().Lock();
    Tracks().GetTrack(0)->ClearEvents();
    if (length > 0) Tracks().GetTrack(0)->AddEvent(evNoteOn, 1, 60, 100, length, 0);
  };
  const auto at = [&](int32_t position) {
    const auto lock = Main->Music().Lock();
    Tracks().Seek(position);
  };
  // An empty song shows nothing.
  Tick(5);
  EXPECT_EQ(Main->SeekShown(), 0);
  EXPECT_EQ(Main->pnlSeekPos->height(), 0);
  song(10000);
  at(5000);
  Tick(5);
  EXPECT_EQ(Main->SeekShown(), hs / 2);
  EXPECT_EQ(Main->pnlSeekPos->geometry(), QRect(1, hs - hs / 2, Main->pnlSeek->width() - 2, hs / 2));
  // The end fills it, also for a song longer than 2^31 / height milliseconds.
  for (const int32_t length : {10000, 20000000, 2000000000}) {
    song(length);
    at(length);
    Tick(5);
    EXPECT_EQ(Main->SeekShown(), hs) << length;
  }
  // Recording shows 0.
  Main->actNavRecord->trigger();
  Tick(5);
  EXPECT_EQ(Main->SeekShown(), 0);
  Main->actNavStop->trigger();

  // The touch: the bottom is the start, the top the end, in every state.
  song(2000000000);
  Main->pnlSeekMouseDown(nullptr, Qt::LeftButton, ssLeft, 2, hs / 4);
  EXPECT_EQ(Tracks().Position, static_cast<int32_t>((int64_t{hs} - hs / 4) * 2000000000 / hs));
  Main->pnlSeekMouseMove(nullptr, 0, 2, hs);  // no button: nothing
  EXPECT_NE(Tracks().Position, 0);
  Main->actNavPlay->trigger();
  Main->pnlSeekMouseMove(nullptr, ssLeft, 2, hs);
  EXPECT_EQ(Tracks().Position, 0);
  Main->pnlSeekMouseMove(nullptr, ssLeft, 2, -hs);  // dragged far above the bar
  EXPECT_EQ(Tracks().Position, 2000000000);
  // On the position bar, in the seek bar's coordinates.
  Tick(5);
  const int32_t bar = Main->pnlSeekPos->height();
  Main->pnlSeekPosMouseDown(nullptr, Qt::LeftButton, ssLeft, 2, bar);
  EXPECT_EQ(Tracks().Position, 0);
}

TEST_F(TimerTest, TheModeIconBlinksWhilePaused) {
  Start();
  Main->actNavPlay->trigger();
  Main->actNavPause->trigger();
  ASSERT_EQ(State(), msPausedPlay);
  std::vector<bool> shown;
  for (int i = 0; i < 4; ++i) {
    Tick(7);
    shown.push_back(Main->imgMode->isVisibleTo(Main.get()));
  }
  EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true}));
  Tick(6);
  Main->actNavStop->trigger();
  Tick(1);
  Main->imgMode->hide();
  Tick(7);
  EXPECT_TRUE(Main->imgMode->isVisibleTo(Main.get()));
}

TEST_F(TimerTest, TheRhythmChordAndItsReset) {
  Start();
  const int32_t h = Main->imgOctave->height();
  const auto chord = [&] {
    const auto lock = Main->Music().Lock();
    return Tracks().Queues[0].Chord;
  };
  // Key 1 is the set of C, key 12 the set of B.
  for (const auto& [key, set] : {std::pair{1, 1}, std::pair{12, 2048}}) {
    Main->imgOctaveMouseDown(nullptr, Qt::LeftButton, ssLeft, 0, h - (key * h / 13 + h / 26));
    ASSERT_EQ(Main->RhythmKey(), key);
    Tick();
    EXPECT_EQ(Main->RhythmKeyDrawn(), key);
    EXPECT_EQ(chord(), set);
  }
  // No part is queued: within a second the key goes back to none and 0 is sent.
  Tick(10);
  EXPECT_EQ(Main->RhythmKey(), 0);
  EXPECT_EQ(Main->RhythmKeyDrawn(), 0);
  EXPECT_EQ(chord(), 0);
  // While a part is queued the key stays.
  Main->actF[2]->trigger();  // F3: Main B
  Main->imgOctaveMouseDown(nullptr, Qt::LeftButton, ssLeft, 0, h - (5 * h / 13 + h / 26));
  Tick(10);
  EXPECT_EQ(Main->RhythmKey(), 5);
}

TEST_F(TimerTest, TheStripIsDrawnInHalves) {
  Start();
  Tick();
  const QImage& strip = Main->imgOctave->Picture();
  const int32_t w = Main->imgOctave->width();
  const int32_t h = Main->imgOctave->height();
  ASSERT_EQ(strip.size(), QSize(w, h));
  EXPECT_EQ(Main->OctaveDrawn(), 5);
  // The keyboard column on the right half: white keys, never the black of an empty canvas.
  EXPECT_GT(strip.pixelColor(w - 2, h / 3).lightness(), 150);
  // In guitar mode the chord names are written over the cells.
  Main->actLinkModeToFunc->setChecked(false);
  Main->SetMode(3);
  Tick();
  EXPECT_EQ(Main->ChordGroupDrawn(), 1);
  Main->RedrawChordNames();
  Tick();
  EXPECT_EQ(Main->ChordGroupDrawn(), 1);
}

TEST_F(TimerTest, NothingRunsInTheBackground) {
  Start();
  Main->actNavPlay->trigger();
  App->FormDeactivated(Main.get());
  ASSERT_FALSE(App->Active());
  Main->actNavPlay->trigger();
  Main->imgOctaveMouseDown(nullptr, Qt::LeftButton, ssLeft, 0, 0);
  Tick(100);
  EXPECT_EQ(Main->Tick(), 100);
  EXPECT_EQ(Main->RhythmKeyDrawn(), 255);
  EXPECT_EQ(Awake.Count, 0);
  // In front again, playing: one keystroke every ten seconds.
  App->FormActivated(Main.get());
  Tick();
  EXPECT_EQ(Main->RhythmKeyDrawn(), 12);
  Tick(99);
  EXPECT_EQ(Awake.Count, 1);
  Main->actNavStop->trigger();
  Tick(100);
  EXPECT_EQ(Awake.Count, 1);
}

}  // namespace

namespace {

TEST_F(TimerTest, TinyWindowsDrawNothingAndDivideByNothing) {
  Start();
  Main->actLinkModeToFunc->setChecked(false);
  Input(32767);
  for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(12, 12), QSize(30, 400)}) {
    ResizeClient(size.width(), size.height());
    for (int32_t mode = 1; mode <= 3; ++mode) {
      Main->SetMode(mode);
      Tick(10);
      Main->imgOctaveMouseDown(nullptr, Qt::LeftButton, ssLeft, 0, 0);
      Main->imgKeyboardMouseDown(nullptr, Qt::LeftButton, ssLeft, 0, 0);
      Main->imgKeyboardMouseUp(nullptr, Qt::LeftButton, 0, 0, 0);
      Main->pnlSeekMouseDown(nullptr, Qt::LeftButton, ssLeft, 0, 0);
    }
  }
  EXPECT_TRUE(Errors.Texts.empty());
}

}  // namespace
