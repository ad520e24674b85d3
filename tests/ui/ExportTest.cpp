#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>

#include "engine/AudioSettings.h"
#include "engine/Track.h"
#include "engine/WaveExport.h"
#include "filebrowser/qt/FFileDialog.h"
#include "tests/ui/MainWindowFixture.h"

namespace {

class ExportTest : public MainWindowTest {
protected:
  // The export dialog answers OK with this name.
  void Choose(const std::string& name) {
    OnShowModal = [name](TForm* form) {
      auto* dialog = qobject_cast<TfrmFileDialog*>(form);
      if (!dialog) return int32_t{mrCancel};
      dialog->edtFileName->setText(QString::fromStdString(name));
      return int32_t{mrOK};
    };
  }
  TMusicState State() {
    const auto lock = Main->Music().Lock();
    return Main->Music().State();
  }
  int32_t Position() {
    const auto lock = Main->Music().Lock();
    return Main->Music().Tracks->Position;
  }
  // Four notes on the piano track: 1150 ms of song.
  void AddTune() {
    const auto lock = Main->Music().Lock();
    TTrack& piano = *Main->Music().Tracks->GetTrack(0);
    for (int32_t i = 0; i < 4; ++i) piano.AddEvent(evNoteOn, 1 + i, 60 + 2 * i, 100, 300 * i, 250);
  }
  // The file the engine writes with no window events between its blocks.
  std::vector<uint8_t> Reference() {
    ExportWave(Main->Music(), Folder.File("Reference.wav"), nullptr);
    return Folder.Read("Reference.wav");
  }
  // Exports from the menu into the file name of the folder and returns its bytes.
  std::vector<uint8_t> Export(const std::string& name) {
    Choose(Folder.File(name));
    Main->actExportWave->trigger();
    return Folder.Read(name);
  }
  // Runs act once between two blocks of the next export, when the song position has
  // reached at.
  void At(int32_t at, std::function<void()> act) {
    auto* timer = new QTimer(Main.get());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, at, act = std::move(act)] {
      if (!Main->Music().Exporting() || Position() < at) return;
      timer->stop();
      timer->deleteLater();
      act();
    });
    timer->start();
  }
  static size_t BlockBytes() { return static_cast<size_t>(FramesPerBlock) * 4; }
  static size_t Blocks(const std::vector<uint8_t>& file) { return (file.size() - WaveHeaderSize) / BlockBytes(); }
  // The header's sizes and format fields agree with the file.
  static void ExpectValidHeader(const std::vector<uint8_t>& file) {
    ASSERT_GE(file.size(), WaveHeaderSize);
    const auto u32 = [&](size_t at) {
      return uint32_t{file[at]} | uint32_t{file[at + 1]} << 8 | uint32_t{file[at + 2]} << 16 |
             uint32_t{file[at + 3]} << 24;
    };
    const std::vector<uint8_t> header =
        WaveHeader(static_cast<uint32_t>(SampleRate), static_cast<uint32_t>(file.size() - WaveHeaderSize));
    EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
    EXPECT_EQ(u32(4), file.size() - 8);
    EXPECT_EQ(u32(40), file.size() - WaveHeaderSize);
  }
};

TEST_F(ExportTest, ExportsANewFileAndGivesTheMusicBack) {
  Start();
  Folder.Write("Song.wav", std::string("keep"));
  Choose(Folder.File("Song.wav"));
  const int32_t opens = Wave.Opens(wdOutput);
  // While it runs, the commands that would replace the music are off; the transport works.
  std::vector<bool> during;
  QTimer::singleShot(0, [&] {
    for (QAction* a : {Main->actOpen, Main->actNew, Main->actImportMIDI, Main->actOptions, Main->actExportWave,
                       Main->actNavRecord, Main->actNavPlay, Main->actNavPause, Main->actNavStop,
                       Main->actNavFirst, Main->actTempoUp})
      during.push_back(a->isEnabled());
  });
  Main->actExportWave->trigger();
  EXPECT_EQ(during, (std::vector<bool>{false, false, false, false, false, false, false, false, true, true, true}));
  EXPECT_EQ(Folder.ReadText("Song.wav"), "keep");
  const std::vector<uint8_t> file = Folder.Read("Song 001.wav");
  ASSERT_GE(file.size(), 44u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  // The template's song is empty: 205 blocks.
  EXPECT_EQ(file.size(), 44u + 205u * static_cast<size_t>(FramesPerBlock) * 4);
  EXPECT_EQ(State(), msStopped);
  EXPECT_EQ(Wave.Opens(wdOutput), opens + 1);
  EXPECT_EQ(Main->Music().Tracks->RealTime, 1);
  EXPECT_TRUE(Main->actOpen->isEnabled());
  EXPECT_TRUE(Main->actExportWave->isEnabled());
  EXPECT_TRUE(Main->actNavPlay->isEnabled());
  EXPECT_FALSE(Main->actNavPause->isEnabled());
  EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(ExportTest, WhatLeavesTheFileAsItWouldHaveBeen) {
  Start();
  AddTune();
  const std::vector<uint8_t> plain = Reference();
  ASSERT_EQ(Blocks(plain), 320u);
  // The tune sounds from the first block on.
  const auto data = plain.begin() + WaveHeaderSize;
  ASSERT_TRUE(std::any_of(data, data + static_cast<long>(BlockBytes()), [](uint8_t b) { return b != 0; }));
  const struct {
    const char* Name;
    std::function<void()> Act;
  } cases[] = {
      {"nothing", [] {}},
      // Another program comes to the front: the export goes on in the background.
      {"deactivation",
       [&] {
         App->FormDeactivated(Main.get());
         EXPECT_FALSE(App->Active());
       }},
      // Record, Play and Pause are off during an export.
      {"Record, Play, Pause",
       [&] {
         for (QAction* a : {Main->actNavRecord, Main->actNavPlay, Main->actNavPause}) {
           EXPECT_FALSE(a->isEnabled());
           a->trigger();
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    App->FormActivated(Main.get());
    At(500, c.Act);
    const std::string name = std::string(c.Name) + ".wav";
    EXPECT_EQ(Export(name), plain);
    EXPECT_EQ(State(), msStopped);
    EXPECT_FALSE(Main->Music().Exporting());
  }
  // The deactivation still switches the metronomes off, their check marks too.
  App->FormActivated(Main.get());
  for (QAction* a : {Main->actMetronomeLong, Main->actMetronomeShort}) a->trigger();
  ASSERT_TRUE(Main->Music().MetronomeLong && Main->Music().MetronomeShort);
  At(500, [&] { App->FormDeactivated(Main.get()); });
  EXPECT_EQ(Export("Metronome.wav").size(), plain.size());
  EXPECT_FALSE(Main->actMetronomeLong->isChecked() || Main->actMetronomeShort->isChecked());
  EXPECT_FALSE(Main->Music().MetronomeLong || Main->Music().MetronomeShort);
  EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(ExportTest, StopEndsTheFileAtThatBlock) {
  Start();
  AddTune();
  const std::vector<uint8_t> plain = Reference();
  const int32_t opens = Wave.Opens(wdOutput);
  size_t blocks = 0;
  bool waiting = false;
  At(500, [&] {
    blocks = static_cast<size_t>(Position() / 10);
    Main->actNavStop->trigger();
    waiting = QGuiApplication::overrideCursor() != nullptr;
  });
  const std::vector<uint8_t> file = Export("Stopped.wav");
  EXPECT_EQ(blocks, 50u);
  EXPECT_TRUE(waiting);
  // The blocks made until then, nothing after them, behind a header of their size.
  ASSERT_EQ(file.size(), WaveHeaderSize + blocks * BlockBytes());
  ExpectValidHeader(file);
  EXPECT_TRUE(std::equal(file.begin() + WaveHeaderSize, file.end(), plain.begin() + WaveHeaderSize));
  // The export's usual ending: stopped at 0, real time, devices open, the cursor back.
  EXPECT_EQ(State(), msStopped);
  EXPECT_EQ(Position(), 0);
  EXPECT_EQ(Main->Music().Tracks->RealTime, 1);
  EXPECT_EQ(Wave.Opens(wdOutput), opens + 1);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(Errors.Texts.empty());
  EXPECT_TRUE(Main->actExportWave->isEnabled());
  EXPECT_TRUE(Main->actOpen->isEnabled());
  // The program plays on: the tune reaches the device.
  ASSERT_TRUE(Main->actNavPlay->isEnabled());
  Main->actNavPlay->trigger();
  EXPECT_EQ(State(), msPlaying);
  EXPECT_TRUE(Main->actNavPause->isEnabled());
  bool sounded = false;
  for (const std::vector<uint8_t>& block : Wave.CompleteOutput(10))
    sounded = sounded || std::any_of(block.begin(), block.end(), [](uint8_t b) { return b != 0; });
  EXPECT_TRUE(sounded);
  EXPECT_GT(Position(), 0);
  // A later export is whole again.
  Main->actNavStop->trigger();
  EXPECT_EQ(Export("Again.wav"), plain);
}

TEST_F(ExportTest, TheMovesOfThePositionActOnTheExport) {
  Start();
  AddTune();
  const std::vector<uint8_t> plain = Reference();
  int32_t length = 0;
  {
    const auto lock = Main->Music().Lock();
    length = Main->Music().Tracks->SongLength(-1);
  }
  ASSERT_EQ(length, 1150);
  // Go First renders the song again from its start, Go End goes on to the blank after it.
  const struct {
    QAction* TfrmMain::*Action;
    size_t After;  // blocks after the move
  } cases[] = {{&TfrmMain::actNavFirst, Blocks(plain)}, {&TfrmMain::actNavEnd, 205}};
  for (const auto& c : cases) {
    At(500, [&] { ((*Main).*c.Action)->trigger(); });
    const std::vector<uint8_t> file = Export("Moved.wav");
    std::filesystem::remove(Folder.File("Moved.wav"));
    EXPECT_EQ(Blocks(file), 50 + c.After);
    ExpectValidHeader(file);
  }
}

TEST_F(ExportTest, AFailureIsShownAndThePlayerGoesOn) {
  Start();
  Folder.Write("file", std::string("x"));
  Choose(Folder.File("file/Song.wav"));
  Main->actExportWave->trigger();
  ASSERT_EQ(Errors.Texts.size(), 1u);
  EXPECT_EQ(State(), msStopped);
  EXPECT_EQ(Main->Music().Tracks->RealTime, 1);
  EXPECT_TRUE(Main->Music().DevicesOpen());
  EXPECT_TRUE(Main->actExportWave->isEnabled());
  // A cancelled dialog does nothing.
  OnShowModal = nullptr;
  Main->actExportWave->trigger();
  EXPECT_EQ(Errors.Texts.size(), 1u);
}

TEST_F(ExportTest, ClosingWaitsForTheEnd) {
  Start();
  Choose(Folder.File("Take.wav"));
  bool refused = false;
  QTimer::singleShot(0, [&] { refused = !Main->close(); });
  Main->actExportWave->trigger();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(std::filesystem::file_size(Folder.File("Take.wav")) > 44u);
  EXPECT_TRUE(ProcessUntil([&] { return !Main->isVisible(); }));
}

}  // namespace
