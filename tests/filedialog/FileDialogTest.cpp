/*
 * Drives the file dialog's widgets through Qt test events in a fixture that installs fake
 * registry, display, thread-priority and LED services. The fixture also builds a program folder
 * and a separate process current folder, and routes message boxes into a recorded list. Most tests
 * call Run, which sets TfrmFileDialog::ExecuteHook so that a script acts in place of the user and
 * Execute returns from the dialog's ModalResult. The Cancel and vibration tests instead enter the
 * real modal run and act from QTimer callbacks, each with a 2-second mrAbort fallback. A
 * parameterised table checks what OK does with each kind of typed name: the result, the file name,
 * the folder, the name field and any question asked.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include "common/DataFiles.h"
#include "common/qt/App.h"
#include "common/qt/Application.h"
#include "filebrowser/qt/FFileDialog.h"
#include "platform/Display.h"
#include "platform/NotificationLed.h"
#include "platform/Picture.h"
#include "platform/Registry.h"
#include "platform/ThreadPriority.h"
#include "tests/support/qt/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace {

// Passed to TApp, and Run checks that every executed dialog carries it as its window title.
const QString Title = QStringLiteral("tarnavelle");
// A "label|mask" pair; SaveFilter holds two pairs, which become the two entries of the filter box.
const char MusicFilter[] = "Music file (*.Music)|*.Music";
const char SaveFilter[] = "Music file (*.Music)|*.Music|Music Template (*.Template)|*.Template";

// Stands in for the thread-priority service: it only remembers the requested level and reports
// success.
class TQuietPriority : public TThreadPriority {
public:
  bool SetThreadPriority(int32_t level) override {
    FLevel = level;
    return true;
  }
  int32_t ThreadPriority() const override { return FLevel; }

private:
  int32_t FLevel = THREAD_PRIORITY_NORMAL;
};

// Names the buttons in the fixed order Yes, No, OK, Cancel, separated by commas: {dbYes, dbNo}
// gives "Yes,No", as in Overwrite.
std::string ButtonsText(TDialogButtons buttons) {
  std::string text;
  const std::pair<TDialogButton, const char*> names[] = {{dbYes, "Yes"}, {dbNo, "No"}, {dbOK, "OK"}, {dbCancel, "Cancel"}};
  for (const auto& [kind, name] : names)
    if (buttons.Contains(kind)) text += std::string(text.empty() ? "" : ",") + name;
  return text;
}

// The search resumes after the inserted value, so a replacement that itself contains the key is
// not replaced again.
std::string Replaced(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

// A failed ASSERT here leaves only this helper; the calling code goes on.
void MakeFolder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

// The program folder, which the dialog shows first:
//   Empty/  Shared/  Sub/inner.Music  notes.txt  song.Music  tune.Template
// and the current folder of the process:  Elsewhere/  Shared/
class FileDialog : public ::testing::Test {
protected:
  // Services are installed before the TApp is created. The current folder moves to Cwd so that
  // bare names typed in tests can resolve there.
  FileDialog() {
    SetRegistryStore(&Store);
    SetDisplayService(&Display);
    SetThreadPriorityService(&Priority);
    SetNotificationLeds(&Leds);
    Application.SetMainForm(&Main);
    Main.resize(240, 320);
    for (const char* folder : {"Empty", "Shared", "Sub"}) MakeFolder(Program.File(folder));
    Program.Write("Sub/inner.Music", std::string("in"));
    Program.Write("notes.txt", std::string("notes"));
    Program.Write("song.Music", std::string(2048, 's'));
    Program.Write("tune.Template", std::string("t"));
    for (const char* folder : {"Elsewhere", "Shared"}) MakeFolder(Cwd.File(folder));
    // Saved so the destructor can restore the process's current folder for later tests.
    OldCwd = std::filesystem::current_path();
    std::filesystem::current_path(Cwd.Path());
    App = new TApp(Title, 0, 0, false);
    App->FirstActivate(&Application);
    // Each message box is recorded as "title|message|buttons" and answered from the front of
    // Answers. An empty queue answers mrCancel.
    App->MessageDlgHook = [this](const std::string& title, const std::string& msg, TDialogButtons buttons) -> uint16_t {
      Questions.push_back(title + "|" + msg + "|" + ButtonsText(buttons));
      if (Answers.empty()) return mrCancel;
      const uint16_t answer = Answers.front();
      Answers.pop_front();
      return answer;
    };
  }
  // The hooks are cleared first because their lambdas capture this fixture, and the app is freed
  // before the folder and services it used are restored.
  ~FileDialog() override {
    TfrmFileDialog::ExecuteHook = nullptr;
    SetFileDialogVibrate(nullptr);
    FreeApp();
    std::filesystem::current_path(OldCwd);
    Application.SetMainForm(nullptr);
    SetRegistryStore(nullptr);
    SetDisplayService(nullptr);
    SetThreadPriorityService(nullptr);
    SetNotificationLeds(nullptr);
  }

  // Runs Execute with the script as the user; the result is the dialog's modal result.
  bool Run(TfrmFileDialog& dialog, const std::function<void(TfrmFileDialog&)>& script) {
    // Captures the dialog and the script by reference; it is only valid while this Execute runs,
    // and the destructor clears it.
    TfrmFileDialog::ExecuteHook = [&](TfrmFileDialog& d) {
      EXPECT_EQ(&d, &dialog);
      EXPECT_EQ(App->TopForm(), &d);
      EXPECT_EQ(d.windowTitle(), Title);
      script(d);
      return d.ModalResult();
    };
    // True exactly when the script left mrOK, as OkGivesResultNameFolderAndQuestion checks.
    return dialog.Execute();
  }

  // Clearing first and then sending key clicks makes the field change the way real typing does.
  static void Type(TfrmFileDialog& d, const std::string& text) {
    d.edtFileName->clear();
    QTest::keyClicks(d.edtFileName, QString::fromStdString(text));
  }
  // Searches the dialog's own file list, not the widget, and returns -1 after a recorded failure.
  static int Row(const TfrmFileDialog& d, const std::string& name) {
    for (int32_t i = 0; i < d.Files().Count(); ++i)
      if (d.Files().Strings[static_cast<size_t>(i)] == name) return i;
    ADD_FAILURE() << "no row " << name;
    return -1;
  }
  // Viewport coordinates, because the mouse events are sent to the list's viewport.
  static QPoint RowCentre(TfrmFileDialog& d, int row) { return d.lsbFile->visualItemRect(d.lsbFile->item(row)).center(); }
  static std::string Field(const TfrmFileDialog& d) { return d.edtFileName->text().toStdString(); }

  std::string P() const { return Program.Path(); }
  std::string C() const { return Cwd.Path(); }

  TApplication& Application = TestApplication();
  TProgramFolder Program;
  TTempDir Cwd;
  TTempDir RegistryDir;
  // Members are built in declaration order, so RegistryDir must stay above Store, which uses its
  // path.
  TFileRegistry Store{RegistryDir.File("registry.ini")};
  TEmulatedDisplay Display;
  TQuietPriority Priority;
  TRecordingLeds Leds;
  // Its Sleeps stay empty when the dialog never blocks on a wait.
  TFakeClock Clock;
  TForm Main;
  std::filesystem::path OldCwd;
  std::vector<std::string> Questions;
  std::deque<uint16_t> Answers;
};

TEST_F(FileDialog, StartsInTheProgramFolderWithFoldersSortedThenTheFilesOfTheFilter) {
  TfrmFileDialog dialog(&Main, dkOpen, SaveFilter, "Open Music");
  EXPECT_EQ(dialog.lblCaption->text(), QStringLiteral(" Open Music"));
  EXPECT_EQ(dialog.Directory(), P());
  EXPECT_EQ(dialog.Mask(), "*.Music");
  EXPECT_EQ(dialog.cmbMask->count(), 2);
  EXPECT_EQ(dialog.cmbMask->itemText(1), QStringLiteral("Music Template (*.Template)"));
  EXPECT_FALSE(dialog.cmbMask->isEditable());
  EXPECT_EQ(dialog.edtFileName->maxLength(), 128);
  Run(dialog, [&](TfrmFileDialog& d) {
    // Folders come first, then only the files of the first filter; notes.txt and tune.Template are
    // hidden.
    EXPECT_EQ(d.Files().Strings, (std::vector<std::string>{"Empty", "Shared", "Sub", "song.Music"}));
    // The first row is selected; a folder leaves the name field empty.
    EXPECT_EQ(d.SelectedIndex(), 0);
    EXPECT_EQ(Field(d), "");
    EXPECT_EQ(d.lblRoot->text().toStdString(), FolderLine(P()));
    // The filter box switches the files.
    d.cmbMask->setFocus();
    // Moving down in the filter box switches to the second filter and relists the folder.
    QTest::keyClick(d.cmbMask, Qt::Key_Down);
    EXPECT_EQ(d.Mask(), "*.Template");
    EXPECT_EQ(d.Files().Strings.back(), "tune.Template");
  });
  // An untitled dialog keeps the design caption and the "All Files" filter.
  TfrmFileDialog plain(&Main, dkOpen, "", "");
  // With an empty title the caption stays "-", without the leading space a title gets.
  EXPECT_EQ(plain.lblCaption->text(), QStringLiteral("-"));
  EXPECT_EQ(plain.Mask(), "*.*;*");
}

struct TTypedCase {
  const char* Name;
  TFileDialogKind Kind;
  const char* Filter;
  int FilterIndex;
  const char* Select;  // the row selected before typing, nullptr for the first
  std::string Typed;   // "@P" the program folder, "@C" the current folder
  std::vector<uint16_t> Answers;
  // The expected modal result; FileName is checked only when this is mrOK.
  int32_t Result;
  std::string FileName;  // when the result is OK
  std::string Folder;
  std::string Field;
  std::vector<std::string> Questions;
};

// Makes gtest print a failing case by its name.
void PrintTo(const TTypedCase& c, std::ostream* os) { *os << c.Name; }

// Expected Questions entries in the "title|message|buttons" form the fixture records.
const std::string NotFound = "Error|File not Found.|OK";
const std::string Overwrite = "Warning|File Exists! Overwrite?|Yes,No";

class FileDialogTyped : public FileDialog, public ::testing::WithParamInterface<TTypedCase> {};

TEST_P(FileDialogTyped, OkGivesResultNameFolderAndQuestion) {
  const TTypedCase& c = GetParam();
  // @P is replaced before @C.
  const auto place = [&](const std::string& s) { return Replaced(Replaced(s, "@P", P()), "@C", C()); };
  Answers.assign(c.Answers.begin(), c.Answers.end());
  TfrmFileDialog dialog(&Main, c.Kind, c.Filter, "Title");
  const bool ok = Run(dialog, [&](TfrmFileDialog& d) {
    // Picks the filter both by setting the box index and by calling its handler.
    if (c.FilterIndex > 0) {
      d.cmbMask->setCurrentIndex(c.FilterIndex);
      d.cmbMaskSelect(c.FilterIndex);
    }
    // Without Select the first row, as selected by Execute, stays selected.
    if (c.Select) d.lsbFile->setCurrentRow(Row(d, c.Select));
    Type(d, place(c.Typed));
    d.actOk->trigger();
  });
  EXPECT_EQ(dialog.ModalResult(), c.Result);
  EXPECT_EQ(ok, c.Result == mrOK);
  EXPECT_EQ(dialog.Directory(), place(c.Folder));
  EXPECT_EQ(Field(dialog), place(c.Field));
  EXPECT_EQ(Questions, c.Questions);
  if (c.Result == mrOK) {
    EXPECT_EQ(dialog.FileName(), place(c.FileName));
  }
}

// A typed name without an extension gets the filter's extension unless "All Files" is in use. A
// bare folder name is looked up under the current folder first, so "Shared", which exists in both
// folders, enters @C/Shared. A missing or declined file leaves the dialog open with mrNone. Cases
// are named by Name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileDialogTyped,
    ::testing::Values(
        TTypedCase{"OpenExisting", dkOpen, MusicFilter, 0, nullptr, "song.Music", {}, mrOK, "@P/song.Music", "@P", "song.Music", {}},
        TTypedCase{"OpenAddsTheExtension", dkOpen, MusicFilter, 0, nullptr, "song", {}, mrOK, "@P/song.Music", "@P", "song.Music", {}},
        TTypedCase{"OpenTrimsBlanks", dkOpen, MusicFilter, 0, nullptr, "  song.Music  ", {}, mrOK, "@P/song.Music", "@P", "song.Music", {}},
        TTypedCase{"OpenKeepsAnotherExtension", dkOpen, MusicFilter, 0, nullptr, "notes.txt", {}, mrOK, "@P/notes.txt", "@P", "notes.txt", {}},
        TTypedCase{"OpenMissing", dkOpen, MusicFilter, 0, nullptr, "missing", {}, mrNone, "", "@P", "missing.Music", {NotFound}},
        TTypedCase{"FolderWithATrailingDelimiter", dkOpen, "", 0, nullptr, "Sub/", {}, mrNone, "", "@P/Sub", "inner.Music", {}},
        TTypedCase{"SaveNew", dkSave, MusicFilter, 0, nullptr, "new", {}, mrOK, "@P/new.Music", "@P", "new.Music", {}},
        TTypedCase{"SaveOverYes", dkSave, MusicFilter, 0, nullptr, "song", {mrYes}, mrOK, "@P/song.Music", "@P", "song.Music", {Overwrite}},
        TTypedCase{"SaveOverNo", dkSave, MusicFilter, 0, nullptr, "song", {mrNo}, mrNone, "", "@P", "song.Music", {Overwrite}},
        TTypedCase{"SaveUnderTheSecondFilter", dkSave, SaveFilter, 1, nullptr, "t", {}, mrOK, "@P/t.Template", "@P", "t.Template", {}},
        TTypedCase{"SaveAllFilesAddsNothing", dkSave, "", 0, nullptr, "plain", {}, mrOK, "@P/plain", "@P", "plain", {}},
        TTypedCase{"SaveBelowASubfolder", dkSave, MusicFilter, 0, nullptr, "Sub/inner", {mrYes}, mrOK, "@P/Sub/inner.Music", "@P", "Sub/inner.Music", {Overwrite}},
        // Folders: by themselves, under the current folder, the root.
        TTypedCase{"SubfolderEntered", dkOpen, MusicFilter, 0, nullptr, "Sub", {}, mrNone, "", "@P/Sub", "inner.Music", {}},
        TTypedCase{"AbsoluteFolderEntered", dkSave, MusicFilter, 0, nullptr, "@P/Sub/", {}, mrNone, "", "@P/Sub", "inner.Music", {}},
        TTypedCase{"RootEntered", dkOpen, MusicFilter, 0, nullptr, "/", {}, mrNone, "", "/", "", {}},
        TTypedCase{"ParentEntered", dkOpen, MusicFilter, 0, nullptr, "@P/Sub/..", {}, mrNone, "", "@P", "", {}},
        TTypedCase{"AFolderByItselfComesFirst", dkOpen, MusicFilter, 0, nullptr, "Shared", {}, mrNone, "", "@C/Shared", "Shared", {}},
        TTypedCase{"AFolderOnlyByItself", dkOpen, MusicFilter, 0, nullptr, "Elsewhere", {}, mrNone, "", "@C/Elsewhere", "Elsewhere", {}},
        // A mask lists again and stays open.
        TTypedCase{"MaskLists", dkOpen, MusicFilter, 0, nullptr, "*.txt", {}, mrNone, "", "@P", "", {}},
        // An absolute name is used as it stands.
        TTypedCase{"OpenAbsolute", dkOpen, MusicFilter, 0, nullptr, "@P/Sub/inner.Music", {}, mrOK, "@P/Sub/inner.Music", "@P", "@P/Sub/inner.Music", {}},
        TTypedCase{"OpenAbsoluteMissing", dkOpen, MusicFilter, 0, nullptr, "@C/nothing", {}, mrNone, "", "@P", "@C/nothing.Music", {NotFound}},
        TTypedCase{"SaveAbsolute", dkSave, MusicFilter, 0, nullptr, "@C/out", {}, mrOK, "@C/out.Music", "@P", "@C/out.Music", {}},
        // An empty name: a selected file by its own name, a selected folder is entered.
        TTypedCase{"EmptyNameTakesTheSelectedFile", dkOpen, MusicFilter, 0, "song.Music", "", {}, mrOK, "@P/song.Music", "@P", "song.Music", {}},
        TTypedCase{"EmptyNameSavesOverTheSelectedFile", dkSave, MusicFilter, 0, "song.Music", "", {mrYes}, mrOK, "@P/song.Music", "@P", "song.Music", {Overwrite}},
        TTypedCase{"EmptyNameEntersTheSelectedFolder", dkOpen, MusicFilter, 0, "Sub", "", {}, mrNone, "", "@P/Sub", "inner.Music", {}},
        TTypedCase{"BlanksAreAnEmptyName", dkOpen, MusicFilter, 0, "Empty", "   ", {}, mrNone, "", "@P/Empty", "@P/Empty", {}}),
    [](const ::testing::TestParamInfo<TTypedCase>& info) { return std::string(info.param.Name); });

// The typed mask outlives Cancel and the next Execute, even though the filter box is back at its
// first entry.
TEST_F(FileDialog, AMaskStaysForTheNextExecuteWhileTheFilterBoxKeepsItsEntry) {
  TfrmFileDialog dialog(&Main, dkOpen, SaveFilter, "Open");
  Run(dialog, [&](TfrmFileDialog& d) {
    Type(d, "*.txt");
    d.actOk->trigger();
    EXPECT_EQ(d.ModalResult(), mrNone);
    d.actCancel->trigger();
  });
  EXPECT_EQ(dialog.Mask(), "*.txt");
  Run(dialog, [&](TfrmFileDialog& d) {
    EXPECT_EQ(d.Files().Strings, (std::vector<std::string>{"Empty", "Shared", "Sub", "notes.txt"}));
    EXPECT_EQ(d.cmbMask->currentIndex(), 0);
  });
}

TEST_F(FileDialog, AnEmptyFolderListsNothingAndOkWithNoNameStaysOpen) {
  TfrmFileDialog dialog(&Main, dkSave, MusicFilter, "Save");
  // Loading a folder before Execute sets where the run starts.
  dialog.LoadDirectory(Program.File("Empty"), "*.Music");
  Run(dialog, [&](TfrmFileDialog& d) {
    EXPECT_EQ(d.lsbFile->count(), 0);
    EXPECT_EQ(d.SelectedIndex(), -1);
    // OK with an empty name and no selection neither closes the dialog nor asks anything.
    d.actOk->trigger();
    EXPECT_EQ(d.ModalResult(), mrNone);
    d.actCancel->trigger();
  });
  EXPECT_EQ(dialog.Directory(), Program.File("Empty"));
  EXPECT_TRUE(Questions.empty());
}

TEST_F(FileDialog, UpSelectsTheFolderJustLeftAndDoesNothingAtTheRoot) {
  TfrmFileDialog dialog(&Main, dkOpen, MusicFilter, "Open");
  dialog.LoadDirectory(Program.File("Sub"), "*.Music");
  Run(dialog, [&](TfrmFileDialog& d) {
    // Left goes to the parent folder and selects the row of the folder just left.
    QTest::keyClick(d.lsbFile, Qt::Key_Left);
    EXPECT_EQ(d.Directory(), P());
    EXPECT_EQ(d.SelectedIndex(), Row(d, "Sub"));
    // The Up button does the same from the root's child, and nothing at the root.
    d.LoadDirectory(Program.File("Sub"), "*.Music");
    // The loop is capped at 64 clicks, so an Up that never reaches "/" fails the ASSERT instead of
    // looping forever.
    for (int i = 0; i < 64 && d.Directory() != "/"; ++i) QTest::mouseClick(d.btnUp, Qt::LeftButton);
    ASSERT_EQ(d.Directory(), "/");
    EXPECT_EQ(d.lblRoot->text(), QStringLiteral("/"));
    // The rows and selection are saved so the checks below can show that Up and Left at the root
    // change nothing.
    const std::vector<std::string> rows = d.Files().Strings;
    const int selected = d.SelectedIndex();
    QTest::mouseClick(d.btnUp, Qt::LeftButton);
    QTest::keyClick(d.lsbFile, Qt::Key_Left);
    EXPECT_EQ(d.Directory(), "/");
    EXPECT_EQ(d.Files().Strings, rows);
    EXPECT_EQ(d.SelectedIndex(), selected);
  });
}

TEST_F(FileDialog, TheFolderLineOfALongFolder) {
  // A folder path of exactly 41 characters.
  std::string folder = P() + "/";
  // The program path plus its delimiter must be under 40 characters for the 'd' padding to reach
  // exactly 41.
  ASSERT_LT(folder.size(), 40u);
  folder += std::string(41 - folder.size(), 'd');
  MakeFolder(folder);
  TfrmFileDialog dialog(&Main, dkOpen, MusicFilter, "Open");
  dialog.LoadDirectory(folder, "*.Music");
  // At 41 characters, "..." is inserted after the first 20 and the remaining 21 follow, so no
  // character is dropped.
  EXPECT_EQ(dialog.lblRoot->text().toStdString(), folder.substr(0, 20) + "..." + folder.substr(20));
  dialog.LoadDirectory(P(), "*.Music");
  // A shorter folder is shown as it is.
  EXPECT_EQ(dialog.lblRoot->text().toStdString(), P());
}

TEST_F(FileDialog, ATapOpensOnlyWhenItEndsOnTheRowItStarted) {
  TfrmFileDialog dialog(&Main, dkOpen, MusicFilter, "Open");
  const bool ok = Run(dialog, [&](TfrmFileDialog& d) {
    const int sub = Row(d, "Sub");
    const int song = Row(d, "song.Music");
    // Pressed on one row and lifted on another: only selects.
    QTest::mousePress(d.lsbFile->viewport(), Qt::LeftButton, {}, RowCentre(d, song));
    QTest::mouseRelease(d.lsbFile->viewport(), Qt::LeftButton, {}, RowCentre(d, sub));
    // The press row is remembered, and the name field follows it; because the release fell on
    // another row, nothing opens.
    EXPECT_EQ(d.DownIndex(), song);
    EXPECT_EQ(d.Directory(), P());
    EXPECT_EQ(d.ModalResult(), mrNone);
    EXPECT_EQ(Field(d), "song.Music");
    // A right-button tap does nothing.
    QTest::mouseClick(d.lsbFile->viewport(), Qt::RightButton, {}, RowCentre(d, sub));
    EXPECT_EQ(d.Directory(), P());
    // A tap on a folder enters it.
    QTest::mouseClick(d.lsbFile->viewport(), Qt::LeftButton, {}, RowCentre(d, Row(d, "Sub")));
    EXPECT_EQ(d.Directory(), Program.File("Sub"));
    // Entering a folder fills the name field with its first file.
    EXPECT_EQ(Field(d), "inner.Music");
    EXPECT_EQ(d.ModalResult(), mrNone);
    // A tap on a file confirms.
    QTest::mouseClick(d.lsbFile->viewport(), Qt::LeftButton, {}, RowCentre(d, Row(d, "inner.Music")));
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(dialog.FileName(), Program.File("Sub/inner.Music"));
}

TEST_F(FileDialog, EnterOpensRightEntersOnlyFolders) {
  TfrmFileDialog dialog(&Main, dkOpen, MusicFilter, "Open");
  const bool ok = Run(dialog, [&](TfrmFileDialog& d) {
    d.lsbFile->setCurrentRow(Row(d, "song.Music"));
    // Right on a file does nothing; only folders are entered.
    QTest::keyClick(d.lsbFile, Qt::Key_Right);
    EXPECT_EQ(d.ModalResult(), mrNone);
    EXPECT_EQ(d.Directory(), P());
    d.lsbFile->setCurrentRow(Row(d, "Sub"));
    QTest::keyClick(d.lsbFile, Qt::Key_Right);
    EXPECT_EQ(d.Directory(), Program.File("Sub"));
    // Left returns to the program folder with Sub selected, so Return enters Sub again. Enter then
    // opens its first row, inner.Music.
    QTest::keyClick(d.lsbFile, Qt::Key_Left);
    QTest::keyClick(d.lsbFile, Qt::Key_Return);
    EXPECT_EQ(d.Directory(), Program.File("Sub"));
    QTest::keyClick(d.lsbFile, Qt::Key_Enter);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(dialog.FileName(), Program.File("Sub/inner.Music"));
}

// The real modal run: Cancel, Escape and the close button give Cancel (2); OK vibrates.
TEST_F(FileDialog, CancelEscapeAndCloseGiveCancel) {
  // 35 is the vibration length the provider reports; these tests check that Cancel does not use
  // it.
  SetFileDialogVibrate([] { return 35; });
  const std::vector<std::function<void(TfrmFileDialog&)>> ways = {
      [](TfrmFileDialog& d) { d.actCancel->trigger(); },
      [](TfrmFileDialog& d) { QTest::keyClick(d.lsbFile, Qt::Key_Escape); },
      [](TfrmFileDialog& d) { QTest::keyClick(d.edtFileName, Qt::Key_Escape); },
      [](TfrmFileDialog& d) { d.close(); },
  };
  TfrmFileDialog dialog(&Main, dkOpen, MusicFilter, "Open");
  for (size_t i = 0; i < ways.size(); ++i) {
    // A zero-delay shot fires inside the modal loop that Execute starts.
    QTimer::singleShot(0, &dialog, [&, i] {
      ASSERT_TRUE(dialog.InModalRun());
      ways[i](dialog);
    });
    // A way that does not close the dialog fails instead of hanging.
    QTimer::singleShot(2000, &dialog, [&] { dialog.SetModalResult(mrAbort); });
    EXPECT_FALSE(dialog.Execute()) << i;
    EXPECT_EQ(dialog.ModalResult(), mrCancel) << i;
  }
  // Cancelling never turns an LED on, and nothing slept.
  EXPECT_TRUE(Leds.Calls.empty());
  EXPECT_TRUE(Clock.Sleeps.empty());
}

TEST_F(FileDialog, OkInTheModalRunVibratesForTheSetting) {
  SetFileDialogVibrate([] { return 35; });
  TfrmFileDialog dialog(&Main, dkOpen, MusicFilter, "Open");
  // OK on a missing name raises the not-found box, but the run keeps going.
  QTimer::singleShot(0, &dialog, [&] {
    Type(dialog, "missing");
    dialog.actOk->trigger();
  });
  // A missing file keeps the run going; Enter on a file then closes it.
  QTimer poll;
  // Polls every 10 ms until the question is recorded while the run is still active, then opens
  // song.Music with Return.
  QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
    if (Questions.empty() || !dialog.InModalRun()) return;
    poll.stop();
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    EXPECT_TRUE(Leds.Calls.empty());
    dialog.lsbFile->setCurrentRow(Row(dialog, "song.Music"));
    QTest::keyClick(dialog.lsbFile, Qt::Key_Return);
  });
  poll.start(10);
  QTimer::singleShot(2000, &dialog, [&] { dialog.SetModalResult(mrAbort); });
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(Questions, std::vector<std::string>{NotFound});
  EXPECT_EQ(dialog.FileName(), Program.File("song.Music"));
  // The vibrator is on for the set time, and the dialog did not wait for it.
  const int32_t vibrator = Leds.LedCount() - 1;
  using TCalls = std::vector<std::pair<int32_t, int32_t>>;
  // Right after Execute only LedOn is recorded; the off comes later from a 35 ms timer, so OK did
  // not wait.
  EXPECT_EQ(Leds.Calls, (TCalls{{vibrator, LedOn}}));
  EXPECT_EQ(App->VibrateTimer().interval(), 35);
  EXPECT_TRUE(Clock.Sleeps.empty());
  // Pumps events until the timer turns the vibrator off.
  EXPECT_TRUE(ProcessUntil([&] { return Leds.LedState(vibrator) == LedOff; }));
  EXPECT_EQ(Leds.Calls, (TCalls{{vibrator, LedOn}, {vibrator, LedOff}}));
  // Without a provider the vibration is 0: on and straight off.
  SetFileDialogVibrate(nullptr);
  Leds.Calls.clear();
  EXPECT_TRUE(Run(dialog, [&](TfrmFileDialog& d) {
    d.lsbFile->setCurrentRow(Row(d, "song.Music"));
    d.actOk->trigger();
  }));
  // With no provider the length is 0, and both calls are already recorded when Run returns.
  EXPECT_EQ(Leds.Calls, (TCalls{{vibrator, LedOn}, {vibrator, LedOff}}));
}

TEST_F(FileDialog, ControlsFollowTheLayoutOfTheClientSize) {
  TfrmFileDialog dialog(&Main, dkOpen, MusicFilter, "Open");
  dialog.show();
  for (const QSize size : {QSize(240, 320), QSize(266, 393), QSize(320, 240)}) {
    dialog.resize(size);
    // The expected geometry comes from the width, the height and the menu's preferred height, and
    // is checked at three sizes including landscape.
    const TFileDialogLayout l = FileDialogLayout(size.width(), size.height(), dialog.MainMenu->sizeHint().height());
    const auto bounds = [](const QWidget* w) {
      return TControlBounds{w->x(), w->y(), w->width(), w->height()};
    };
    EXPECT_EQ(bounds(dialog.MainMenu), l.Menu);
    EXPECT_EQ(bounds(dialog.lblCaption), l.Caption);
    EXPECT_EQ(bounds(dialog.pnlSeparator0), l.Separator);
    EXPECT_EQ(bounds(dialog.pnlFileName), l.FileNamePanel);
    EXPECT_EQ(bounds(dialog.btnUp), l.UpButton);
    EXPECT_EQ(bounds(dialog.edtFileName), l.FileNameEdit);
    EXPECT_EQ(bounds(dialog.cmbMask), l.MaskBox);
    EXPECT_EQ(bounds(dialog.lblRoot), l.Root);
    EXPECT_EQ(bounds(dialog.Panel4), l.Line);
    EXPECT_EQ(bounds(dialog.lsbFile), l.List);
    EXPECT_EQ(dialog.RowHeight(), l.RowHeight);
  }
  // Shown, the dialog covers the window it was opened from, and the rows take the row height.
  Main.resize(266, 393);
  Run(dialog, [](TfrmFileDialog& d) {
    ProcessEventsOnce();
    // Execute sizes the dialog to the main form, 266×393, where a row is 37 pixels high.
    EXPECT_EQ(d.size(), QSize(266, 393));
    EXPECT_EQ(d.lsbFile->visualItemRect(d.lsbFile->item(0)).height(), 37);
  });
}

TEST_F(FileDialog, RowsShowTheFolderAndFilePictures) {
  MakeFolder(Program.File(PictureFolder));
  const auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
    TRawImage image(32, 32, 4);
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        uint8_t* p = image.At(x, y);
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
      }
    return EncodePng(image);
  };
  // The pictures are written before the dialog is constructed.
  Program.Write(FolderPictureFile, solid(200, 150, 0));
  Program.Write(FilePictureFile, solid(0, 80, 200));
  TfrmFileDialog dialog(&Main, dkOpen, MusicFilter, "Open");
  Run(dialog, [&](TfrmFileDialog& d) {
    ProcessEventsOnce();
    const QImage shot = d.lsbFile->viewport()->grab().toImage();
    const auto at = [&](int row, int x, int y) {
      return QColor(shot.pixel(d.lsbFile->visualItemRect(d.lsbFile->item(row)).topLeft() + QPoint(x, y)));
    };
    // The picture at x = 1, y = row height / 20.
    EXPECT_EQ(at(Row(d, "Sub"), 1 + 16, 1 + 16), QColor(200, 150, 0));
    EXPECT_EQ(at(Row(d, "song.Music"), 1 + 31, 1 + 31), QColor(0, 80, 200));
    // Column 0 lies left of the picture, so it must not have the picture's colour.
    EXPECT_NE(at(Row(d, "song.Music"), 0, 16), QColor(0, 80, 200));
  });
}

}  // namespace
