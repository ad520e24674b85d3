#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <thread>

#include <QAction>
#include <QtTest/QTest>

#include "common/qt/Drawing.h"
#include "engine/Track.h"
#include "platform/Files.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/DataFiles.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(MainWindowTest, FirstStartWithoutSettings) {
  Start();
  EXPECT_EQ(Main->Mode(), 1);
  EXPECT_EQ(Main->Touch(), 250);
  EXPECT_EQ(Main->Vibrate(), 35);
  EXPECT_TRUE(Main->actLinkModeToFunc->isChecked());
  EXPECT_EQ(Main->Octave(), 5);
  EXPECT_EQ(Main->ChordGroup(), 1);
  EXPECT_EQ(Main->RhythmKey(), 0);
  EXPECT_TRUE(Main->Pedal());
  EXPECT_EQ(Main->Caption(), "[Default.Template]");
  EXPECT_EQ(Main->Music().FileName, "");
  EXPECT_FALSE(Main->Music().Modified);
  EXPECT_EQ(Wave.Opens(wdOutput), 1);
  EXPECT_EQ(Main->windowTitle(), "tarnavelle");
  EXPECT_TRUE(Errors.Texts.empty());

  Close();
  EXPECT_TRUE(Contains(Settings(), "[Options]\nTouch=250\nLinkModeToFunc=1\nMode=1\nVibrate=35\n")) << Settings();
  EXPECT_TRUE(Contains(Folder.ReadText(LastGuitarFile), "; Guitar Chords file"));
  EXPECT_EQ(Wave.Closes(wdOutput), 1);
}

// A start on the null device says so once the start is over, in the options dialog's words;
// one that plays, also after its device took up its stream late within the start, says nothing.
struct TStartSound {
  const char* Name;
  TWaveFallback Cause;  // of the refused opens; wfNone: the device plays
  bool Listed;          // the output device is listed
  uint32_t Wait;        // ms after the start before it is known
  bool AnswerLate;      // the device takes up its stream just before
  const char* Said;     // after the first line; none when empty
};

void PrintTo(const TStartSound& c, std::ostream* out) { *out << c.Name; }

class MainWindowStartSound : public MainWindowTest, public ::testing::WithParamInterface<TStartSound> {};

TEST_P(MainWindowStartSound, SaidOnceTheStartIsOver) {
  const TStartSound& c = GetParam();
  if (!c.Listed) Wave.SetDevices(wdOutput, {});
  if (c.Cause != wfNone) Wave.RefuseOpens(true, c.Cause);
  std::vector<std::string> said;
  if (*c.Said) said.push_back("Sound: Cannot open wave out/in at " + std::to_string(SampleRate) + " Hz.\n" + c.Said);
  Start();
  EXPECT_TRUE(Questions.empty());  // not before the window's timer runs
  Tick();
  if (c.Wait > 0) {
    EXPECT_TRUE(Questions.empty());
    Clock.Now += c.Wait - 1;
    Tick();
    EXPECT_TRUE(Questions.empty());
    if (c.AnswerLate) {
      ASSERT_TRUE(Wave.AnswerLate(wdOutput));
    }
    Clock.Now += 1;
    Tick();
  }
  EXPECT_EQ(Questions, said);
  Clock.Now += 10000;
  Tick(3);
  EXPECT_EQ(Questions, said);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, MainWindowStartSound,
    ::testing::Values(
        TStartSound{"RateRefused", wfDevice, true, 0, false,
                    "The device refuses the rate or is\nbusy: choose another Wave Format\nor device in Options."},
        TStartSound{"NoDevice", wfDevice, false, 0, false,
                    "No sound device is found: start the\nsound server or connect a card,\nthen start the program again."},
        TStartSound{"ServerGone", wfServerGone, true, 0, false,
                    "The sound server is gone: start it,\nthen start the program again."},
        TStartSound{"NoAnswer", wfNoAnswer, true, 3000, false,
                    "The sound server does not answer:\nsee to it; the sound then comes back."},
        TStartSound{"AnsweredLate", wfNoAnswer, true, 3000, true, ""},
        TStartSound{"Plays", wfNone, true, 0, false, ""}),
    [](const ::testing::TestParamInfo<TStartSound>& info) { return std::string(info.param.Name); });

// A device that falls back after the start is said by what made it fall back, not here.
TEST_F(MainWindowTest, AFallbackAfterTheStartIsNotSaidAsTheStarts) {
  Start();
  Tick();
  Wave.RefuseOpens(true, wfNoAnswer);
  Main->Music().CloseDevices();
  Main->Music().OpenDevices();
  Clock.Now += 3000;
  Tick(2);
  EXPECT_TRUE(Questions.empty());
}

TEST_F(MainWindowTest, SettingsValues) {
  const struct {
    const char* Options;
    int32_t Mode, Touch, Vibrate;
    bool Link;
  } cases[] = {
      {"Mode=4\n", 1, 250, 35, true},
      {"LinkModeToFunc=yes\n", 1, 250, 35, false},
      {"LinkModeToFunc=10\nMode=3\nTouch=100\nVibrate=250\n", 3, 100, 250, true},
      {"LinkModeToFunc=0\nMode=2\n", 2, 250, 35, false},
      {"Touch=abc\nMode=x\nVibrate=\nLinkModeToFunc=\n", 1, 250, 35, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    Folder.Write("tarnavelle.Ini", std::string("[Kernel]\nSampleRate=22050\n[Options]\n") + c.Options);
    Start();
    EXPECT_EQ(Main->Mode(), c.Mode);
    EXPECT_EQ(Main->Touch(), c.Touch);
    EXPECT_EQ(Main->Vibrate(), c.Vibrate);
    EXPECT_EQ(Main->actLinkModeToFunc->isChecked(), c.Link);
    Close();
    // Written back as held, the other section kept.
    EXPECT_TRUE(Contains(Settings(), "[Kernel]\nSampleRate=22050\n"));
    EXPECT_TRUE(Contains(Settings(), "Mode=" + std::to_string(c.Mode) + "\n"));
    EXPECT_TRUE(Contains(Settings(), std::string("LinkModeToFunc=") + (c.Link ? "1" : "0") + "\n"));
  }
}

TEST_F(MainWindowTest, LayoutFollowsTheClient) {
  Start(240, 320);
  EXPECT_EQ(Main->Client()->size(), QSize(240, 320));
  EXPECT_EQ(Main->pnlTop->geometry(), QRect(25, 0, 24, 320));
  EXPECT_EQ(Main->imgWave->geometry(), QRect(0, 24, 24, 48));
  EXPECT_EQ(Main->imgOctave->geometry(), QRect(49, 0, 56, 320));
  EXPECT_EQ(Main->pnlSeek->geometry(), QRect(232, 0, 8, 320));
  EXPECT_EQ(Main->imgKeyboard->geometry(), QRect(105, 0, 127, 320));
  EXPECT_EQ(Main->btnRhythmSelect->geometry(), QRect(0, 296, 24, 24));
  EXPECT_EQ(Main->btnF[0]->geometry(), QRect(0, 272, 24, 24));
  EXPECT_EQ(Main->btnTempoUp->geometry(), QRect(0, 200, 24, 24));
  EXPECT_EQ(Main->btnFirst->geometry(), QRect(0, 120, 24, 24));
  EXPECT_FALSE(Main->btnF[7]->isVisibleTo(Main.get()));
  EXPECT_TRUE(Main->btnF[6]->isVisibleTo(Main.get()));
  ResizeClient(240, 400);
  EXPECT_TRUE(Main->btnF[9]->isVisibleTo(Main.get()));
  EXPECT_EQ(Main->SeekShown(), -1);
  ResizeClient(480, 640);
  EXPECT_EQ(Main->pnlSeparator->width(), 2);
  EXPECT_EQ(Main->imgWave->size(), QSize(48, 96));
  EXPECT_EQ(Main->imgWave->Picture().size(), QSize(48, 96));
}

TEST_F(MainWindowTest, TouchesOnTheInstalledPictures) {
  for (const QSize size : {QSize(266, 393), QSize(240, 320)}) {
    SCOPED_TRACE(size.width());
    Start(size.width(), size.height());
    const int32_t w = Main->imgKeyboard->width();
    const int32_t h = Main->imgKeyboard->height();
    // White keys from A at the bottom to E at the top; a touch farther right is louder.
    EXPECT_EQ(Main->KeyAt(w - 3, h - 1), 9);
    EXPECT_EQ(Main->KeyAt(w - 3, 0), 28);
    EXPECT_EQ(Main->KeyAt(0, h - 1), 9);
    EXPECT_EQ(Main->Velocity(), 41);  // 125 - w, limited to 250 div 6
    EXPECT_EQ(Main->KeyAt(w - 1, h - 11 * h / 24), 17);  // F, the middle of the sixth band
    EXPECT_EQ(Main->Velocity(), 125 - w + 2 * (w - 1));
    // The black key above A, at its left end.
    EXPECT_EQ(Main->KeyAt(4, h - h / 12), 10);
    EXPECT_EQ(Main->Velocity(), ClampValue(125 - w + 4 * 4, 41, 750));
    // The right third is white whatever its colour.
    EXPECT_EQ(Main->KeyAt(2 * w / 3 + 1, h - h / 12), Main->KeyAt(w - 1, h - h / 12));
    Close();
  }
}

TEST_F(MainWindowTest, AReleaseEndsTheNoteThatSounds) {
  Start();
  TTracks& tracks = *Main->Music().Tracks;
  const int32_t h = Main->imgKeyboard->height();
  const int32_t x = Main->imgKeyboard->width() - 2;
  Main->imgKeyboardMouseDown(nullptr, Qt::LeftButton, ssLeft, x, h - 1);
  Main->imgKeyboardMouseMove(nullptr, ssLeft, x, h / 2);
  const int32_t sounding = Main->CurrentKey();
  ASSERT_NE(sounding, NoKey);
  int32_t voices = 0;
  for (int32_t i = 0; i < tracks.Count(); ++i) voices += tracks.GetTrack(i)->Player.VoiceCount;
  ASSERT_GT(voices, 0) << "no armed track took the key";
  // Lifted over another key: the sliding note ends all the same.
  Main->imgKeyboardMouseUp(nullptr, Qt::LeftButton, 0, x, 0);
  EXPECT_EQ(Main->CurrentKey(), NoKey);
  for (int32_t i = 0; i < tracks.Count(); ++i) {
    const TPlayer& player = tracks.GetTrack(i)->Player;
    for (int32_t v = 0; v < player.VoiceCount; ++v) EXPECT_TRUE(player.Voices[static_cast<size_t>(v)].Released);
  }
}

TEST_F(MainWindowTest, OctaveStripHandlers) {
  Start();
  const int32_t w = Main->imgOctave->width();
  const int32_t h = Main->imgOctave->height();
  Main->imgOctaveMouseDown(nullptr, Qt::LeftButton, ssLeft, w - 1, 0);
  EXPECT_EQ(Main->Octave(), 9);
  Main->imgOctaveMouseMove(nullptr, ssLeft, 0, 0);
  EXPECT_EQ(Main->RhythmKey(), 12);
  // Released off the strip: both go back to the values of the press.
  Main->imgOctaveMouseUp(nullptr, Qt::LeftButton, 0, w + 5, h / 2);
  EXPECT_EQ(Main->Octave(), 5);
  EXPECT_EQ(Main->RhythmKey(), 0);
  // Released on the strip (its edge counts): the choice stays.
  Main->imgOctaveMouseDown(nullptr, Qt::LeftButton, ssLeft, 0, h / 2);
  Main->imgOctaveMouseUp(nullptr, Qt::LeftButton, 0, w, h);
  EXPECT_EQ(Main->RhythmKey(), 6);
  // Moving without the button changes nothing.
  Main->imgOctaveMouseMove(nullptr, 0, 0, 0);
  EXPECT_EQ(Main->RhythmKey(), 6);
  // A resize redraws the strip but keeps the selections.
  ResizeClient(300, 420);
  EXPECT_EQ(Main->RhythmKey(), 6);
  EXPECT_EQ(Main->RhythmKeyDrawn(), 255);
  // Guitar: the right half is the chord group.
  Main->SetMode(3);
  Main->imgOctaveMouseDown(nullptr, Qt::LeftButton, ssLeft, Main->imgOctave->width() - 1, 0);
  EXPECT_EQ(Main->ChordGroup(), 8);
  EXPECT_EQ(Main->Octave(), 5);
}

TEST_F(MainWindowTest, ModeAndItsFunctionKey) {
  Start();
  Leds.Calls.clear();
  Main->SetMode(1);  // the mode it has: nothing happens
  EXPECT_EQ(Leds.Vibrations(), 0);
  Main->SetMode(2);  // linked: F7 runs and vibrates
  EXPECT_EQ(Main->Mode(), 2);
  EXPECT_EQ(Leds.Vibrations(), 1);
  Main->actLinkModeToFunc->setChecked(false);
  Leds.Calls.clear();
  Main->SetMode(4);
  EXPECT_EQ(Main->Mode(), 1);
  EXPECT_EQ(Leds.Vibrations(), 0);
  Main->actInstModeExecute(nullptr);
  Main->actInstModeExecute(nullptr);
  EXPECT_EQ(Main->Mode(), 3);
  Main->actInstModeExecute(nullptr);
  EXPECT_EQ(Main->Mode(), 1);
}

TEST_F(MainWindowTest, TheCloseQuestion) {
  const struct {
    bool Modified;
    bool Titled;
    std::deque<uint16_t> Answers;
    bool Closes;
    bool Asked;
  } cases[] = {
      {false, false, {}, true, false},
      {true, false, {mrYes}, false, true},  // Save As cancelled: the window stays, the music modified
      {true, false, {mrNo}, true, true},
      {true, false, {mrCancel}, false, true},
      {true, true, {mrYes}, true, true},  // saved under its name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Modified << c.Titled << c.Answers.size());
    Start();
    Questions.clear();
    Answers = c.Answers;
    if (c.Titled) Main->Music().FileName = Folder.File("Song.Music");
    {
      const auto lock = Main->Music().Lock();
      Main->Music().Modified = c.Modified;
    }
    EXPECT_EQ(Main->close(), c.Closes);
    EXPECT_EQ(Questions.empty(), !c.Asked);
    if (c.Asked) {
      EXPECT_EQ(Questions[0], "Close: Save Current Music?");
    }
    if (!c.Closes) {
      EXPECT_TRUE(Main->Music().Modified);
    }
    if (c.Titled) {
      EXPECT_TRUE(FileExists(Folder.File("Song.Music")));
    }
    Close();
  }
}

TEST_F(MainWindowTest, GoingToTheBackgroundStopsEverything) {
  Start();
  Main->actMetronomeLong->trigger();
  Main->actMetronomeShort->trigger();
  Main->actNavPlay->trigger();
  ASSERT_TRUE(Main->Music().MetronomeLong && Main->Music().MetronomeShort);
  ASSERT_TRUE(App->Active());
  App->FormDeactivated(Main.get());
  EXPECT_FALSE(Main->actMetronomeLong->isChecked());
  EXPECT_FALSE(Main->actMetronomeShort->isChecked());
  EXPECT_FALSE(Main->Music().MetronomeLong);
  EXPECT_FALSE(Main->Music().MetronomeShort);
  EXPECT_EQ(Main->Music().State(), msStopped);
  EXPECT_TRUE(Main->actNavPlay->isEnabled());
}

TEST_F(MainWindowTest, TheModeIconShowsTheFirstImageOfTheGlyph) {
  Start();
  const QColor background = ColorOfTColor(clTopColumn);
  const QImage& icon = Main->imgMode->Picture();
  const QImage glyph = Main->btnRecord->Glyph();
  ASSERT_FALSE(glyph.isNull());
  Main->actNavRecord->trigger();
  EXPECT_FALSE(Main->actNavRecord->isEnabled());
  EXPECT_TRUE(Main->actNavPause->isEnabled());
  const int32_t off = (icon.width() - glyph.height()) / 2;
  // The centre of the first image (the red dot of the record glyph).
  const QColor dot = glyph.pixelColor(12, 12);
  ASSERT_GT(dot.alpha(), 200);
  EXPECT_EQ(icon.pixelColor(off + 12, off + 12).rgb(), dot.rgb());
  Main->actNavStop->trigger();
  EXPECT_EQ(icon.pixelColor(off + 12, off + 12), background);
  EXPECT_TRUE(Main->actNavRecord->isEnabled());
  EXPECT_FALSE(Main->actNavPause->isEnabled());
}

TEST_F(MainWindowTest, TheSongEndReachesTheWindowOnItsOwnThread) {
  Start();
  Main->actNavPlay->trigger();
  ASSERT_FALSE(Main->actNavPlay->isEnabled());
  // The template's song is empty: it ends at the first block the device plays.
  Wave.CompleteOutput(3);
  {
    const auto lock = Main->Music().Lock();
    ASSERT_EQ(Main->Music().State(), msStopped);
  }
  // Queued: the window hears of it only when its own thread runs.
  EXPECT_FALSE(Main->actNavPlay->isEnabled());
  EXPECT_TRUE(ProcessUntil([&] { return Main->actNavPlay->isEnabled(); }));
  EXPECT_FALSE(Main->actNavPause->isEnabled());
}

class MainWindowFiles : public MainWindowTest {};

TEST_F(MainWindowFiles, AMissingPictureIsReportedOnce) {
  std::filesystem::remove(Folder.File(PianoPictureFile));
  Start();
  ASSERT_EQ(Errors.Texts.size(), 1u);
  EXPECT_TRUE(Contains(Errors.Texts[0], PianoPictureFile)) << Errors.Texts[0];
  // The selections stand and the keyboard plays white keys.
  EXPECT_EQ(Main->Octave(), 5);
  EXPECT_TRUE(Main->Pedal());
  EXPECT_EQ(Main->KeyAt(0, Main->imgKeyboard->height() - 1), 9);
  Main->actLinkModeToFunc->setChecked(false);
  Main->SetMode(2);
  Main->SetMode(4);
  EXPECT_EQ(Errors.Texts.size(), 1u);
  EXPECT_TRUE(App->OnDeactivate);
}

TEST_F(MainWindowFiles, ADamagedTemplateLeavesTheEmptyMusic) {
  const std::vector<uint8_t> bytes = Folder.Read(DefaultTemplateFile);
  Folder.Write(DefaultTemplateFile, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 200));
  Start();
  EXPECT_EQ(Errors.Texts.size(), 1u);
  EXPECT_EQ(Main->Music().Tracks->Count(), 1);
  EXPECT_EQ(Main->Music().FileName, "");
  EXPECT_EQ(Main->Mode(), 1);
  EXPECT_TRUE(App->OnDeactivate);
}

TEST_F(MainWindowFiles, AnUnreadableChordFileDoesNotEndTheStart) {
  ASSERT_EQ(::mkfifo(Folder.File(LastGuitarFile).c_str(), 0600), 0);
  Start();
  EXPECT_EQ(Errors.Texts.size(), 1u);
  EXPECT_TRUE(App->OnDeactivate);
}

TEST_F(MainWindowFiles, EachShutdownStepRunsOnItsOwn) {
  Start();
  // Neither file can be written where a folder stands.
  std::filesystem::create_directory(Folder.File(LastGuitarFile));
  Close();
  EXPECT_EQ(Errors.Texts.size(), 1u);
  EXPECT_TRUE(Contains(Settings(), "[Options]"));
  EXPECT_EQ(Wave.Closes(wdOutput), 1);

  std::filesystem::remove(Folder.File(LastGuitarFile));
  std::filesystem::remove(Folder.File("tarnavelle.Ini"));
  std::filesystem::create_directory(Folder.File("tarnavelle.Ini"));
  Errors.Texts.clear();
  Start();
  Close();
  EXPECT_TRUE(FileExists(Folder.File(LastGuitarFile)));
  EXPECT_EQ(Wave.Closes(wdOutput), 2);
}

}  // namespace
