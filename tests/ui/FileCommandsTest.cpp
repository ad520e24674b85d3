// The music file commands of the main window, over the generated template, with the
// file dialogs and the save question scripted.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

#include "engine/Music.h"
#include "filebrowser/qt/FFileDialog.h"
#include "platform/ErrorBox.h"
#include "platform/Files.h"
#include "tests/support/SmfBytes.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/DataFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t TemplateTempo = 100;  // the generated Default.Template
constexpr int32_t ImportTempo = 50;     // a MIDI file without a tempo event: 120 beats a minute
constexpr int32_t Marker = 999;         // the music in memory before the command

const char DlgTemplate[] = "dialog: New from Template";
const char DlgOpen[] = "dialog: Open Music";
const char DlgSave[] = "dialog: Save Music/Template";
const char DlgMidi[] = "dialog: Import MIDI file";
// New from Instrument chooses the first track's instrument in the tracks dialog's mode.
const char DlgInstrument[] = "dialog: Select Track Instrument";
const char AskNew[] = "New: Save Current Music?";
const char AskTemplate[] = "New from Template: Save Current Music?";
const char AskOpen[] = "Open: Save Current Music?";

enum TCommand { cmNew, cmNewFromTemplate, cmNewFromInstrument, cmOpen, cmImportMIDI, cmSave, cmSaveAs };

// One middle C, a quarter note long.
const Bytes Tune = Smf({{0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}});

class FileCommands : public MainWindowTest {
protected:
  FileCommands() {
    // Each file dialog logs its title with the questions, then takes the next typed
    // name: an empty one cancels it.
    OnShowModal = [this](TForm* form) -> int32_t {
      auto* dialog = dynamic_cast<TfrmFileDialog*>(form);
      if (!dialog) return mrCancel;
      Questions.push_back("dialog: " + dialog->lblCaption->text().trimmed().toStdString());
      if (Typed.empty()) return mrCancel;
      const std::string name = Typed.front();
      Typed.pop_front();
      if (name.empty()) return mrCancel;
      dialog->edtFileName->setText(QString::fromStdString(name));
      dialog->actOkExecute();
      return dialog->ModalResult() == mrOK ? mrOK : mrCancel;
    };
  }

  // A copy of the generated template with its own tempo.
  void WriteMusic(const std::string& name, int32_t tempo) const {
    TMusic music;
    music.LoadFromFile(Folder.File(DefaultTemplateFile));
    music.Tempo = tempo;
    music.SaveToFile(Folder.File(name));
  }
  // The tempo stored in a music file; -1 when there is none.
  int32_t TempoOf(const std::string& name) const {
    if (!FileExists(Folder.File(name))) return -1;
    TMusic music;
    music.LoadFromFile(Folder.File(name));
    return music.Tempo;
  }

  // The files of a case, then the window with the music titled Current.Music or
  // untitled after its start, marked and modified as asked.
  void Prepare(bool titled, bool modified) {
    for (const char* name : {"Saved.Music", "Saved.Template"}) fs::remove(Folder.File(name));
    WriteMusic("Current.Music", 61);
    WriteMusic("Song.Music", 62);
    WriteMusic("Song.Template", 63);
    WriteMusic("SONG.TEMPLATE", 64);
    Folder.Write("Tune.mid", Tune);
    Start();
    if (titled) Main->OpenMusic(Folder.File("Current.Music"));
    SetMusic(Marker, modified);
    Questions.clear();
  }
  void SetMusic(int32_t tempo, bool modified) {
    const auto lock = Main->Music().Lock();
    Main->Music().Tempo = tempo;
    Main->Music().Modified = modified;
  }
  int32_t Tempo() {
    const auto lock = Main->Music().Lock();
    return Main->Music().Tempo;
  }
  bool Modified() {
    const auto lock = Main->Music().Lock();
    return Main->Music().Modified;
  }
  // The command as the menu runs it.
  void Run(TCommand command) {
    QAction* const actions[] = {Main->actNew,  Main->actNewFromTemplate, Main->actNewFromInstrument, Main->actOpen,
                                Main->actImportMIDI, Main->actSave,  Main->actSaveAs};
    actions[command]->trigger();
  }
  std::string Named(const std::string& name) const { return name.empty() ? std::string() : Folder.File(name); }
  // No temporary file of a failed write is left beside the music.
  bool NoTemporaryFiles() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder.Path()))
      if (entry.path().filename().string().rfind(".tarnavelle-", 0) == 0) return false;
    return true;
  }

  std::deque<std::string> Typed;
  std::vector<bool> Waiting;
};

TEST_F(FileCommands, CommandTable) {
  const struct {
    TCommand Command;
    bool Titled;
    bool Modified;
    std::deque<uint16_t> Answers;
    std::deque<std::string> Typed;
    std::vector<std::string> Log;  // dialogs and questions in their order
    int32_t Tempo;                 // the file loaded, or the marker
    std::string Written;           // the file written
    std::string FileName;
    std::string Caption;
    bool ModifiedAfter;
  } cases[] = {
      {cmNew, false, false, {}, {}, {}, TemplateTempo, "", "", "[Default.Template]", false},
      {cmNew, true, false, {}, {}, {}, TemplateTempo, "", "", "[Default.Template]", false},
      {cmNew, true, true, {mrYes}, {}, {AskNew}, TemplateTempo, "Current.Music", "", "[Default.Template]", false},
      // Yes on an untitled music asks for a name; cancelling it drops the command.
      {cmNew, false, true, {mrYes}, {""}, {AskNew, DlgSave}, Marker, "", "", "[Default.Template]", true},
      {cmNew, false, true, {mrYes}, {"Saved"}, {AskNew, DlgSave}, TemplateTempo, "Saved.Music", "", "[Default.Template]",
       false},
      {cmNew, true, true, {mrNo}, {}, {AskNew}, TemplateTempo, "", "", "[Default.Template]", false},
      {cmNew, true, true, {mrCancel}, {}, {AskNew}, Marker, "", "Current.Music", "[Current.Music]", true},
      // The question closed without a button.
      {cmNew, true, true, {mrNone}, {}, {AskNew}, Marker, "", "Current.Music", "[Current.Music]", true},

      {cmNewFromTemplate, true, false, {}, {"Song.Template"}, {DlgTemplate}, 63, "", "", "[Song.Template]", false},
      {cmNewFromTemplate, true, true, {}, {""}, {DlgTemplate}, Marker, "", "Current.Music", "[Current.Music]", true},
      // The filter's extension is added to the typed name.
      {cmNewFromTemplate, true, true, {mrNo}, {"Song"}, {DlgTemplate, AskTemplate}, 63, "", "", "[Song.Template]",
       false},
      {cmNewFromTemplate, true, true, {mrCancel}, {"Song.Template"}, {DlgTemplate, AskTemplate}, Marker, "",
       "Current.Music", "[Current.Music]", true},
      {cmNewFromTemplate, false, true, {mrYes}, {"Song.Template", ""}, {DlgTemplate, AskTemplate, DlgSave}, Marker, "",
       "", "[Default.Template]", true},

      {cmNewFromInstrument, false, false, {}, {}, {DlgInstrument}, TemplateTempo, "", "", "[Default.Template]", false},
      {cmNewFromInstrument, true, true, {mrNo}, {}, {AskNew, DlgInstrument}, TemplateTempo, "", "", "[Default.Template]",
       false},
      {cmNewFromInstrument, true, true, {mrYes}, {}, {AskNew, DlgInstrument}, TemplateTempo, "Current.Music", "",
       "[Default.Template]", false},
      {cmNewFromInstrument, true, true, {mrCancel}, {}, {AskNew}, Marker, "", "Current.Music", "[Current.Music]", true},

      {cmOpen, true, false, {}, {"Song"}, {DlgOpen}, 62, "", "Song.Music", "[Song.Music]", false},
      {cmOpen, true, true, {}, {""}, {DlgOpen}, Marker, "", "Current.Music", "[Current.Music]", true},
      {cmOpen, true, true, {mrYes}, {"Song.Music"}, {DlgOpen, AskOpen}, 62, "Current.Music", "Song.Music",
       "[Song.Music]", false},
      {cmOpen, true, true, {mrNo}, {"Song.Music"}, {DlgOpen, AskOpen}, 62, "", "Song.Music", "[Song.Music]", false},
      {cmOpen, true, true, {mrCancel}, {"Song.Music"}, {DlgOpen, AskOpen}, Marker, "", "Current.Music",
       "[Current.Music]", true},
      {cmOpen, false, true, {mrYes}, {"Song.Music", ""}, {DlgOpen, AskOpen, DlgSave}, Marker, "", "",
       "[Default.Template]", true},
      {cmOpen, false, true, {mrYes}, {"Song.Music", "Saved"}, {DlgOpen, AskOpen, DlgSave}, 62, "Saved.Music",
       "Song.Music", "[Song.Music]", false},
      // A template opened through Open is untitled too; the letter case does not matter.
      {cmOpen, true, false, {}, {"SONG.TEMPLATE"}, {DlgOpen}, 64, "", "", "[SONG.TEMPLATE]", false},

      // The import keeps the caption of the music before it and leaves the new one modified.
      {cmImportMIDI, true, false, {}, {"Tune"}, {DlgMidi}, ImportTempo, "", "", "[Current.Music]", true},
      {cmImportMIDI, true, true, {}, {""}, {DlgMidi}, Marker, "", "Current.Music", "[Current.Music]", true},
      {cmImportMIDI, true, true, {mrNo}, {"Tune.mid"}, {DlgMidi, AskOpen}, ImportTempo, "", "", "[Current.Music]",
       true},
      {cmImportMIDI, true, true, {mrCancel}, {"Tune.mid"}, {DlgMidi, AskOpen}, Marker, "", "Current.Music",
       "[Current.Music]", true},

      // Save on a titled music writes at once, modified or not.
      {cmSave, true, true, {}, {}, {}, Marker, "Current.Music", "Current.Music", "[Current.Music]", false},
      {cmSave, true, false, {}, {}, {}, Marker, "Current.Music", "Current.Music", "[Current.Music]", false},
      {cmSave, false, true, {}, {"Saved"}, {DlgSave}, Marker, "Saved.Music", "Saved.Music", "[Saved.Music]", false},
      {cmSave, false, true, {}, {""}, {DlgSave}, Marker, "", "", "[Default.Template]", true},
      // A music saved as a template keeps that file as its name.
      {cmSaveAs, true, true, {}, {"Saved.Template"}, {DlgSave}, Marker, "Saved.Template", "Saved.Template",
       "[Saved.Template]", false},
      {cmSaveAs, true, true, {}, {""}, {DlgSave}, Marker, "", "Current.Music", "[Current.Music]", true},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << row++);
    Prepare(c.Titled, c.Modified);
    Answers = c.Answers;
    Typed = c.Typed;
    Run(c.Command);
    EXPECT_EQ(Questions, c.Log);
    EXPECT_TRUE(Answers.empty() && Typed.empty());
    EXPECT_EQ(Tempo(), c.Tempo);
    EXPECT_EQ(TempoOf("Current.Music"), c.Written == "Current.Music" ? Marker : 61);
    for (const char* saved : {"Saved.Music", "Saved.Template"})
      EXPECT_EQ(TempoOf(saved), c.Written == saved ? Marker : -1) << saved;
    EXPECT_EQ(Main->Music().FileName, Named(c.FileName));
    EXPECT_EQ(Main->Caption(), c.Caption);
    EXPECT_EQ(Modified(), c.ModifiedAfter);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Errors.Texts.empty());
    Close();
  }
}

TEST_F(FileCommands, OpenedTemplatesAreUntitled) {
  for (const TCommand command : {cmNewFromTemplate, cmOpen}) {
    Prepare(true, false);
    Typed = {"SONG.TEMPLATE"};
    Run(command);
    EXPECT_EQ(Tempo(), 64);
    EXPECT_EQ(Main->Caption(), "[SONG.TEMPLATE]");
    EXPECT_EQ(Main->Music().FileName, "");
    // Its first Save asks for a name.
    Questions.clear();
    Run(cmSave);
    EXPECT_EQ(Questions, std::vector<std::string>{DlgSave});
    EXPECT_EQ(TempoOf("SONG.TEMPLATE"), 64);
    Close();
  }
}

TEST_F(FileCommands, NewWithoutTheDefaultTemplate) {
  for (const TCommand command : {cmNew, cmNewFromInstrument}) {
    Prepare(true, false);
    fs::remove(Folder.File(DefaultTemplateFile));
    Run(command);
    // Nothing is read: the music stays, untitled.
    EXPECT_EQ(Tempo(), Marker);
    EXPECT_EQ(Main->Music().FileName, "");
    EXPECT_EQ(Main->Caption(), "[Default.Template]");
    EXPECT_TRUE(Errors.Texts.empty());
    Close();
  }
}

// A load that refuses its file or fails half-way keeps the music, its name and the
// caption; a later Save writes only the name the music had.
TEST_F(FileCommands, RefusedAndFailedLoads) {
  const std::vector<uint8_t> music = Folder.Read(DefaultTemplateFile);
  std::vector<uint8_t> track = MakeFileHeader("Track");
  track.resize(200, 0);
  const std::vector<uint8_t> cut(music.begin(), music.begin() + static_cast<std::ptrdiff_t>(music.size() / 2));
  const std::vector<uint8_t> badMidi(Tune.begin(), Tune.begin() + 20);
  const struct {
    TCommand Command;
    bool Titled;
    std::string Bad;  // the file that fails
    std::vector<uint8_t> Bytes;
    std::string Typed;
    std::string FileName;  // after the failure
    std::string Caption;
    std::string Error;  // a part of the error text
  } cases[] = {
      {cmOpen, true, "Other.Music", track, "Other.Music", "Current.Music", "[Current.Music]",
       "Wrong file format for Music!"},
      {cmOpen, false, "Other.Music", track, "Other.Music", "", "[Default.Template]", "Wrong file format for Music!"},
      {cmOpen, true, "Cut.Music", cut, "Cut.Music", "Current.Music", "[Current.Music]", ""},
      {cmNewFromTemplate, false, "Cut.Template", cut, "Cut.Template", "", "[Default.Template]", ""},
      // The music's own file, replaced meanwhile: the music becomes untitled.
      {cmOpen, true, "Current.Music", track, "Current.Music", "", "[Current.Music]", "Wrong file format for Music!"},
      {cmOpen, true, "Current.Music", cut, "Current.Music", "", "[Current.Music]", ""},
      {cmNewFromInstrument, true, DefaultTemplateFile, cut, "", "Current.Music", "[Current.Music]", ""},
      {cmImportMIDI, true, "Bad.mid", badMidi, "Bad.mid", "Current.Music", "[Current.Music]", ""},
  };
  // Whether the hourglass shows when an error box comes.
  SetErrorBoxHandler([this](const std::string& text) {
    Errors.Texts.push_back(text);
    Waiting.push_back(QGuiApplication::overrideCursor() != nullptr);
  });
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << row++);
    Folder.Write(DefaultTemplateFile, music);
    Prepare(c.Titled, true);
    const int32_t tracks = Main->Music().Tracks->Count();
    Folder.Write(c.Bad, c.Bytes);
    Errors.Texts.clear();
    Waiting.clear();
    Answers = {mrNo};
    if (!c.Typed.empty()) Typed = {c.Typed};
    Run(c.Command);
    ASSERT_EQ(Errors.Texts.size(), 1u);
    EXPECT_NE(Errors.Texts[0].find(c.Error), std::string::npos) << Errors.Texts[0];
    // The wrong-format message comes while the file is read; a raised error after the
    // hourglass has gone.
    EXPECT_EQ(Waiting, std::vector<bool>{!c.Error.empty()});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Tempo(), Marker);
    EXPECT_EQ(Main->Music().Tracks->Count(), tracks);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(Main->Music().FileName, Named(c.FileName));
    EXPECT_EQ(Main->Caption(), c.Caption);

    // The window goes on; Save writes the old name or asks for one.
    Tick(3);
    Questions.clear();
    Run(cmSave);
    EXPECT_EQ(Folder.Read(c.Bad), c.Bytes);
    if (c.FileName.empty()) {
      EXPECT_EQ(Questions, std::vector<std::string>{DlgSave});
    } else {
      EXPECT_TRUE(Questions.empty());
      EXPECT_EQ(TempoOf(c.FileName), Marker);
    }
    EXPECT_EQ(Errors.Texts.size(), 1u);
    Close();
  }
}

// A write that cannot happen keeps the old file whole, the name and the caption, and
// the music modified; the window goes on. Permissions do not stop the root user, so
// the folder is a regular file, the target a folder, or the file size limited.
TEST_F(FileCommands, FailedSaves) {
  const struct {
    TCommand Command;
    std::deque<uint16_t> Answers;
    std::deque<std::string> Typed;  // "*": a path through a regular file
    bool TargetIsFolder;
    bool Full;  // the write stops part of the way
    std::vector<std::string> Log;
  } cases[] = {
      {cmSaveAs, {}, {"*"}, false, false, {DlgSave}},
      {cmSave, {}, {}, true, false, {}},
      {cmSave, {}, {}, false, true, {}},
      // Yes, then the save fails: the command is dropped.
      {cmNew, {mrYes}, {}, true, false, {AskNew}},
      {cmOpen, {mrYes}, {"Song.Music"}, true, false, {DlgOpen, AskOpen}},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << row++);
    Prepare(true, true);
    Folder.Write("plain.txt", std::string("text"));
    const std::vector<uint8_t> old = Folder.Read("Current.Music");
    if (c.TargetIsFolder) {
      fs::remove(Folder.File("Current.Music"));
      fs::create_directories(Folder.File("Current.Music/inside"));
    }
    Answers = c.Answers;
    Typed = c.Typed;
    for (std::string& name : Typed)
      if (name == "*") name = Folder.File("plain.txt") + "/Saved.Music";
    {
      std::unique_ptr<TFileSizeLimit> limit;
      if (c.Full) limit = std::make_unique<TFileSizeLimit>(old.size() / 2);
      Run(c.Command);
    }
    EXPECT_EQ(Questions, c.Log);
    ASSERT_EQ(Errors.Texts.size(), 1u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    if (c.TargetIsFolder) {
      EXPECT_TRUE(fs::is_directory(Folder.File("Current.Music/inside")));
    } else {
      EXPECT_EQ(Folder.Read("Current.Music"), old);
      EXPECT_EQ(Folder.ReadText("plain.txt"), "text");
    }
    EXPECT_TRUE(NoTemporaryFiles());
    EXPECT_EQ(Main->Music().FileName, Folder.File("Current.Music"));
    EXPECT_EQ(Main->Caption(), "[Current.Music]");
    EXPECT_EQ(Tempo(), Marker);
    EXPECT_TRUE(Modified());

    // The window goes on: once the way is free, Save writes the music.
    Tick(3);
    fs::remove_all(Folder.File("Current.Music"));
    Questions.clear();
    Run(cmSave);
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(TempoOf("Current.Music"), Marker);
    EXPECT_FALSE(Modified());
    EXPECT_EQ(Errors.Texts.size(), 1u);
    Errors.Texts.clear();
    Close();
  }
}

}  // namespace
