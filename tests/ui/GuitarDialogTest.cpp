#include <filesystem>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QtTest/QTest>

#include "common/qt/Drawing.h"
#include "filebrowser/qt/FFileDialog.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/DataFiles.h"
#include "ui/FGuitar.h"
#include "ui/GuitarDialogModel.h"

namespace {

constexpr int32_t x = NoFret;

class GuitarDialogTest : public MainWindowTest {
protected:
  // Opens the dialog from the menu and acts on it while it is shown. The file dialogs
  // it opens take FileAnswer and OK, or cancel when it is empty.
  void ShowDialog(const std::function<void(TfrmGuitar&)>& act) {
    OnShowModal = [this, act](TForm* form) {
      if (auto* files = dynamic_cast<TfrmFileDialog*>(form)) {
        if (FileAnswer.empty()) return mrCancel;
        files->edtFileName->setText(QString::fromStdString(FileAnswer));
        files->actOkExecute();
        return files->ModalResult();
      }
      if (auto* dialog = dynamic_cast<TfrmGuitar*>(form)) act(*dialog);
      return mrCancel;
    };
    Main->actGuitar->trigger();
    OnShowModal = nullptr;
  }
  std::string FileAnswer;
  static void Select(TfrmGuitar& dialog, int32_t row) { dialog.lsbChord->setCurrentRow(row); }
  static std::string Field(const QLineEdit* field) { return field->text().toStdString(); }
};

QColor Pixel(const QImage& image, int32_t px, int32_t py) { return image.pixelColor(px, py); }

TEST_F(GuitarDialogTest, OpensFromTheMenuAndRedrawsTheChordNamesAfterwards) {
  Start();
  Main->SetMode(3);
  Tick();
  ASSERT_NE(Main->ChordGroupDrawn(), 255);
  ShowDialog([](TfrmGuitar& dialog) {
    EXPECT_EQ(dialog.lblCaption->text().toStdString(), " Guitar Chords  ( E, A, D, G, B, E )");
    EXPECT_EQ(dialog.lsbChord->count(), 64);
    EXPECT_EQ(dialog.lsbChord->item(63)->data(Qt::UserRole).toInt(), 63);
    // Row 0 is selected and its chord is in the fields, the frets joined by two spaces.
    EXPECT_EQ(dialog.lsbChord->SelectedIndex(), 0);
    EXPECT_EQ(Field(dialog.edtName), "C");
    EXPECT_EQ(Field(dialog.edtData), "x  3  2  0  1  0");
    Select(dialog, 13);
    EXPECT_EQ(Field(dialog.edtName), "Am");
    EXPECT_EQ(Field(dialog.edtData), "x  0  2  2  1  0");
    EXPECT_EQ(dialog.OpenDialog()->Kind(), dkOpen);
    EXPECT_EQ(dialog.SaveDialog()->Kind(), dkSave);
    EXPECT_EQ(dialog.OpenDialog()->lblCaption->text().toStdString(), " Open Guitar");
    EXPECT_EQ(dialog.SaveDialog()->lblCaption->text().toStdString(), " Save Guitar");
    EXPECT_EQ(dialog.OpenDialog()->Mask(), "*.Guitar");
  });
  EXPECT_EQ(Shown, (std::vector<std::string>{"frmGuitar"}));
  EXPECT_EQ(Main->ChordGroupDrawn(), 255);
  // The same form again, with its selection; Back is the cancel result.
  TfrmGuitar* first = GuitarDialog();
  ShowDialog([first](TfrmGuitar& dialog) {
    EXPECT_EQ(&dialog, first);
    EXPECT_EQ(dialog.lsbChord->SelectedIndex(), 13);
    dialog.mniBackClick(nullptr);
    EXPECT_EQ(dialog.ModalResult(), mrCancel);
  });
}

TEST_F(GuitarDialogTest, GeometryAtTwoSizes) {
  Start();
  ShowDialog([](TfrmGuitar& dialog) {
    const struct {
      int32_t W, H, Row, NameWidth;
    } sizes[] = {{240, 380, 24, 87}, {480, 640, 48, 172}};
    for (const auto& s : sizes) {
      SCOPED_TRACE(s.W);
      dialog.resize(s.W, s.H + dialog.MenuHeight());
      ProcessEventsOnce();
      ASSERT_EQ(dialog.Client()->size(), QSize(s.W, s.H));
      EXPECT_EQ(dialog.pnlEdit->geometry(), QRect(0, 15, s.W, s.Row));
      EXPECT_EQ(dialog.lsbChord->RowHeight(), s.Row);
      EXPECT_EQ(dialog.pnlCat->geometry(), QRect(0, 0, s.Row, s.Row));
      EXPECT_EQ(dialog.edtName->geometry(), QRect(s.Row, 0, s.NameWidth, s.Row));
      EXPECT_EQ(dialog.edtData->geometry(), QRect(s.Row + s.NameWidth, 0, s.W - s.Row - s.NameWidth, s.Row));
      EXPECT_EQ(dialog.lsbChord->geometry(), QRect(0, 15 + s.Row, s.W, s.H - 15 - s.Row));
      EXPECT_EQ(dialog.lsbChord->visualItemRect(dialog.lsbChord->item(1)).top(), s.Row);
    }
  });
}

TEST_F(GuitarDialogTest, ADrawnRowHasTheSquareTheOrangeAndTheGroupLine) {
  Start();
  ShowDialog([](TfrmGuitar& dialog) {
    dialog.resize(240, 380 + dialog.MenuHeight());
    ProcessEventsOnce();
    const int32_t h = dialog.lsbChord->RowHeight();
    const TChordRowGeometry g = ChordRowGeometry(h);
    const QColor dark = ColorOfTColor(ChordSquareColor);
    const QColor orange(255, 172, 71);
    const QColor base = dialog.lsbChord->palette().base().color();
    for (const int32_t row : {0, 1}) {
      SCOPED_TRACE(row);
      QImage image(240, h, QImage::Format_RGB32);
      image.fill(Qt::magenta);
      {
        QPainter painter(&image);
        dialog.lsbChordDrawItem(painter, row, QRect(0, 0, 240, h), false);
      }
      const int32_t top = (h - QFontMetrics(dialog.lsbChord->font()).height()) / 2;
      // The dark square; the orange behind a fret's text and the name; the lines before
      // the frets; the row's own colour elsewhere.
      EXPECT_EQ(Pixel(image, 1, h - 2), dark);
      EXPECT_EQ(Pixel(image, g.FretX[1], top), orange);
      EXPECT_EQ(Pixel(image, g.NameX, top), orange);
      EXPECT_EQ(Pixel(image, g.LineX[2], h / 2), dark);
      EXPECT_EQ(Pixel(image, 235, h - 2), base);
      // The first chord of a group has a line across its top; the others do not.
      EXPECT_EQ(Pixel(image, 235, 0), row == 0 ? dark : base);
      // The group number stands in white on the square of the first row only.
      bool white = false;
      for (int32_t px = 0; px < h; ++px)
        for (int32_t py = 0; py < h; ++py) white = white || Pixel(image, px, py) == QColor(Qt::white);
      EXPECT_EQ(white, row == 0);
    }
  });
}

TEST_F(GuitarDialogTest, TheFieldsWriteTheChordAtOnce) {
  Start();
  ShowDialog([](TfrmGuitar& dialog) {
    Select(dialog, 2);  // E: 0 2 2 1 0 0
    TGuitarChord& chord = GuitarChords[0][2];
    // "x" typed for the first fret turns that string off.
    dialog.edtData->setFocus();
    dialog.edtData->setCursorPosition(0);
    QTest::keyClick(dialog.edtData, Qt::Key_Delete);
    QTest::keyClicks(dialog.edtData, "x");
    EXPECT_EQ(Field(dialog.edtData), "x  2  2  1  0  0");
    EXPECT_EQ(chord.Frets, (TGuitarFrets{x, 2, 2, 1, 0, 0}));

    dialog.edtData->setText(QStringLiteral("0  2"));
    EXPECT_EQ(chord.Frets, (TGuitarFrets{0, 2, x, x, x, x}));

    dialog.edtName->clear();
    EXPECT_EQ(chord.Name(), "");

    // ":" and a ";" in front are refused as they are typed; one byte a character, 12 of them.
    QTest::keyClicks(dialog.edtName, ";A:m7;");
    EXPECT_EQ(Field(dialog.edtName), "Am7;");
    EXPECT_EQ(chord.Name(), "Am7;");
    dialog.edtName->clear();
    QTest::keyClicks(dialog.edtName, " ;x");
    EXPECT_EQ(Field(dialog.edtName), " x");
    EXPECT_EQ(chord.Name(), "x");
    dialog.edtName->clear();
    QTest::keyClicks(dialog.edtName, "ABCDEFGHIJKLMN");
    EXPECT_EQ(chord.Name(), "ABCDEFGHIJKL");
    dialog.edtName->clear();
    dialog.edtName->insert(QString::fromUtf8("B\xC3\xA9"));  // Latin-1 letters are bytes
    dialog.edtName->insert(QString::fromUtf8("\xE2\x82\xAC"));  // beyond Latin-1: refused
    EXPECT_EQ(chord.Name(), "B\xE9");

    // Another row shows its chord and writes nothing back to the one before.
    Select(dialog, 3);
    EXPECT_EQ(Field(dialog.edtName), "F");
    EXPECT_EQ(chord.Name(), "B\xE9");
    EXPECT_EQ(chord.Frets, (TGuitarFrets{0, 2, x, x, x, x}));
  });
  // Back keeps the edits; the main window stores them in "Last.Guitar".
  Close();
  const std::vector<TGuitarChord> saved = ParseGuitarChords(Folder.ReadText(LastGuitarFile));
  ASSERT_EQ(saved.size(), 64u);
  EXPECT_EQ(saved[2].Name(), "B\xE9");
  EXPECT_EQ(saved[2].Frets, (TGuitarFrets{0, 2, x, x, x, x}));
}

TEST_F(GuitarDialogTest, RestoreDefaultsAsks) {
  Start();
  ShowDialog([this](TfrmGuitar& dialog) {
    Select(dialog, 5);
    dialog.edtName->setText(QStringLiteral("Mine"));
    // No: nothing changes.
    Answers = {mrNo};
    dialog.actRestoreDefaultsExecute(nullptr);
    EXPECT_EQ(GuitarChords[0][5].Name(), "Mine");
    EXPECT_EQ(dialog.lsbChord->SelectedIndex(), 5);

    // Yes without "Default.Guitar": the error is shown, the table, the list and the
    // fields stay as they were.
    std::filesystem::remove(Folder.File(DefaultGuitarFile));
    Answers = {mrYes};
    dialog.actRestoreDefaultsExecute(nullptr);
    ASSERT_EQ(Errors.Texts.size(), 1u);
    EXPECT_EQ(GuitarChords[0][5].Name(), "Mine");
    EXPECT_EQ(dialog.lsbChord->SelectedIndex(), 5);
    EXPECT_EQ(Field(dialog.edtName), "Mine");

    // Yes with the file: the defaults, the first row selected and shown.
    Folder.Write(DefaultGuitarFile, std::string("; Guitar Chords file\r\nC : x 3 2 0 1 0\r\n"
                                                "D : x x 0 2 3 2\r\nE : 0 2 2 1 0 0\r\nF : 1 3 3 2 1 1\r\n"
                                                "G : 3 2 0 0 0 3\r\nA : x 0 2 2 2 0\r\n"));
    Answers = {mrYes};
    dialog.actRestoreDefaultsExecute(nullptr);
    EXPECT_EQ(GuitarChords[0][5].Name(), "A");
    EXPECT_EQ(dialog.lsbChord->SelectedIndex(), 0);
    EXPECT_EQ(Field(dialog.edtName), "C");
  });
  EXPECT_EQ(Questions, std::vector<std::string>(3, "Restore Defaults: Are you sure?"));
}

TEST_F(GuitarDialogTest, SaveAsThenOpen) {
  Start();
  ShowDialog([this](TfrmGuitar& dialog) {
    Select(dialog, 9);
    dialog.edtName->setText(QStringLiteral("Saved"));
    FileAnswer = "Mine";
    dialog.actSaveAsExecute(nullptr);
    // The filter's extension is added to the name.
    const std::vector<TGuitarChord> file = ParseGuitarChords(Folder.ReadText("Mine.Guitar"));
    ASSERT_EQ(file.size(), 64u);
    EXPECT_EQ(file[9].Name(), "Saved");

    dialog.edtName->setText(QStringLiteral("Changed"));
    FileAnswer = "Mine.Guitar";
    dialog.actOpenExecute(nullptr);
    EXPECT_EQ(GuitarChords[1][1].Name(), "Saved");
    EXPECT_EQ(dialog.lsbChord->SelectedIndex(), 0);
    EXPECT_EQ(Field(dialog.edtName), "C");

    // A cancelled dialog changes nothing.
    FileAnswer.clear();
    dialog.edtName->setText(QStringLiteral("Kept"));
    dialog.actOpenExecute(nullptr);
    EXPECT_EQ(GuitarChords[0][0].Name(), "Kept");
  });
  EXPECT_TRUE(Errors.Texts.empty());
}

}  // namespace
