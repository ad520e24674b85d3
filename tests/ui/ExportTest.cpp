#include <filesystem>

#include <QAction>
#include <QLineEdit>
#include <QTimer>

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
                       Main->actNavStop, Main->actTempoUp})
      during.push_back(a->isEnabled());
  });
  Main->actExportWave->trigger();
  EXPECT_EQ(during, (std::vector<bool>{false, false, false, false, false, true, true}));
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
  EXPECT_TRUE(Errors.Texts.empty());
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
