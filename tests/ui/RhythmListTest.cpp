/*
 * Checks the rhythm list dialog. It lists the rhythms of the song's part table, meaning entries
 * with parent -1 other than entry 0. Select, OK or a double click gives function keys to the
 * chosen rhythm's parts. SetTable writes a fixed nine-entry table with every key at 120 and sets
 * how many entries count. Keys reads the nine keys back, and ShowDialog opens the dialog from the
 * main window's action and lets a callback act on it and choose the modal result. The tests cover
 * which entries change, the remembered row, the save question on exit, and how a row is drawn at
 * two sizes.
 */
#include <algorithm>
#include <deque>
#include <functional>
#include <span>

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QtTest/QTest>

#include "tests/ui/MainWindowFixture.h"
#include "ui/FRhythmList.h"
#include "ui/RhythmSelection.h"

namespace {

class RhythmListTest : public MainWindowTest {
protected:
  // Entry 0, then rhythms 10, 20 and 30 with their parts; every part holds a key.
  void SetTable(int32_t count = 9) {
    const struct {
      int32_t Id, Parent;
      const char* Name;
    } entries[] = {{0, -1, "Song"},   {10, -1, "Rock"}, {11, 10, "Intro"}, {12, 10, "Loop"},  {20, -1, "Waltz"},
                   {21, 20, "Three"}, {13, 10, "Fill"}, {30, -1, "Bossa"}, {31, 30, "Nova"}};
    // The music's lock guards the part table while it is rewritten.
    const auto lock = Main->Music().Lock();
    TTracks& tracks = *Main->Music().Tracks;
    for (size_t i = 0; i < std::size(entries); ++i) {
      TRhythmPart& p = tracks.Parts[i];
      // Clears each entry before filling it, so fields from an earlier table do not carry over.
      p = TRhythmPart{};
      p.Id = entries[i].Id;
      p.ParentId = entries[i].Parent;
      p.SetName(entries[i].Name);
      // 120 marks a key the dialog has not touched, so the checks can tell written entries from
      // untouched ones.
      p.FunctionKey = 120;
    }
    // Only the first count entries are counted. Entries past the count are still written and keep
    // 120.
    tracks.PartCount = count;
  }
  std::vector<int32_t> Keys() {
    const auto lock = Main->Music().Lock();
    const TTracks& tracks = *Main->Music().Tracks;
    std::vector<int32_t> keys;
    // Always reads all nine entries, including those past the count.
    for (size_t i = 0; i < 9; ++i) keys.push_back(tracks.Parts[i].FunctionKey);
    return keys;
  }
  // Shows the dialog from the menu; act picks the result.
  void ShowDialog(const std::function<int32_t(TfrmRhythmList&)>& act) {
    // Any other modal form is cancelled, so only this dialog reaches act.
    OnShowModal = [act](TForm* form) {
      auto* dialog = dynamic_cast<TfrmRhythmList*>(form);
      return dialog ? act(*dialog) : mrCancel;
    };
    Main->actRhythmSelect->trigger();
    // Clears the hook so later showings of other forms are not routed here.
    OnShowModal = nullptr;
  }
  static std::vector<std::string> Rows(const TfrmRhythmList& dialog) {
    std::vector<std::string> rows;
    for (int i = 0; i < dialog.lsbRhythm->count(); ++i) rows.push_back(dialog.lsbRhythm->item(i)->text().toStdString());
    return rows;
  }
};

TEST_F(RhythmListTest, SelectPutsTheKeysOnTheChosenRhythm) {
  Start();
  SetTable();
  // Clears earlier calls, so only the vibrations this selection causes are counted.
  Leds.Calls.clear();
  ShowDialog([](TfrmRhythmList& dialog) {
    EXPECT_EQ(dialog.lblCaption->text().toStdString(), " [Default.Template] - Rhythms");
    // Entry 0 is left out even though its parent is -1; the rhythms follow table order.
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"  Rock", "  Waltz", "  Bossa"}));
    // The first showing selects the first rhythm.
    EXPECT_EQ(dialog.lsbRhythm->SelectedIndex(), 0);
    EXPECT_TRUE(dialog.mniSelect->isEnabled());
    dialog.mniSelectClick(nullptr);
    return dialog.ModalResult();
  });
  EXPECT_EQ(Shown, (std::vector<std::string>{"frmRhythmList"}));
  // Rock's parts in table order: Intro F2, Loop none, Fill F3; entry 0 keeps its key.
  EXPECT_EQ(Keys(), (std::vector<int32_t>{120, 0, VK_F2, 0, 0, 0, VK_F3, 0, 0}));
  EXPECT_EQ(Leds.Vibrations(), 1);

  // Another rhythm by a double click; Cancel changes nothing.
  ShowDialog([](TfrmRhythmList& dialog) {
    // The row picked last, Rock, is selected again.
    EXPECT_EQ(dialog.lsbRhythm->SelectedIndex(), 0);
    dialog.lsbRhythm->setCurrentRow(2);
    const QRect row = dialog.lsbRhythm->visualItemRect(dialog.lsbRhythm->item(2));
    // A double click on Bossa's row closes the dialog and applies it like Select: Nova, at index
    // 8, gets F2, and Rock's keys drop to 0.
    QTest::mouseDClick(dialog.lsbRhythm->viewport(), Qt::LeftButton, {}, row.center());
    return dialog.ModalResult();
  });
  EXPECT_EQ(Keys(), (std::vector<int32_t>{120, 0, 0, 0, 0, 0, 0, 0, VK_F2}));
  ShowDialog([](TfrmRhythmList& dialog) {
    // The dialog remembers Bossa from the double click.
    EXPECT_EQ(dialog.lsbRhythm->SelectedIndex(), 2);
    dialog.lsbRhythm->setCurrentRow(1);
    // Cancel drops the move to Waltz, so the keys stay as Bossa left them.
    dialog.mniCancelClick(nullptr);
    return dialog.ModalResult();
  });
  EXPECT_EQ(Keys(), (std::vector<int32_t>{120, 0, 0, 0, 0, 0, 0, 0, VK_F2}));
}

TEST_F(RhythmListTest, ChangedKeysAreAskedAboutOnExit) {
  const std::string ask = "Close: Save Current Music?";
  // Builds a showing that picks the given row and presses Select.
  const auto select = [](int32_t row) {
    return [row](TfrmRhythmList& dialog) {
      dialog.lsbRhythm->setCurrentRow(row);
      dialog.mniSelectClick(nullptr);
      return dialog.ModalResult();
    };
  };
  // A showing that moves to Waltz and then cancels.
  const auto cancel = [](TfrmRhythmList& dialog) {
    dialog.lsbRhythm->setCurrentRow(1);
    dialog.mniCancelClick(nullptr);
    return dialog.ModalResult();
  };
  // Each case holds the showings in order, the answers to the close question, whether the music
  // ends modified and whether exit closes the window.
  const struct {
    const char* Name;
    std::vector<std::function<int32_t(TfrmRhythmList&)>> Showings;
    std::deque<uint16_t> Answers;  // to the close question
    bool Changed, Closes;
  } cases[] = {
      {"cancelled", {cancel}, {}, false, true},
      {"the rhythm it had", {select(0)}, {}, false, true},
      {"another rhythm, then Cancel", {select(1)}, {mrCancel}, true, false},
      {"another rhythm, then No", {select(1)}, {mrNo}, true, true},
      {"another and back", {select(1), select(0)}, {mrNo}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Start();
    SetTable();
    // Rock's keys as the dialog would give them.
    {
      const auto lock = Main->Music().Lock();
      TTracks& tracks = *Main->Music().Tracks;
      // Gives Rock's parts their keys beforehand, so selecting Rock, row 0, again changes nothing.
      AssignRhythmKeys(std::span(tracks.Parts.data(), 9), 10);
    }
    for (const auto& showing : c.Showings) ShowDialog(showing);
    // Going to Waltz and back to Rock leaves the keys as they were, yet the "another and back"
    // case still expects the music to be modified.
    EXPECT_EQ(Main->Music().Modified, c.Changed);
    Questions.clear();
    Answers = c.Answers;
    Main->actExit->trigger();
    // Only a modified music asks before closing.
    EXPECT_EQ(Questions, c.Changed ? std::vector<std::string>{ask} : std::vector<std::string>{});
    EXPECT_EQ(Main->isVisible(), !c.Closes);
    Close();
  }
}

TEST_F(RhythmListTest, TheRememberedRowFollowsAShrinkingTable) {
  Start();
  SetTable();
  ShowDialog([](TfrmRhythmList& dialog) {
    // The row is remembered even though this showing returns Cancel.
    dialog.lsbRhythm->setCurrentRow(2);
    return mrCancel;
  });
  // Now only Rock and Waltz are counted: the last row is selected by position.
  SetTable(6);
  ShowDialog([](TfrmRhythmList& dialog) {
    EXPECT_EQ(Rows(dialog), (std::vector<std::string>{"  Rock", "  Waltz"}));
    // The remembered row 2 no longer exists, so the last row, Waltz, is chosen.
    EXPECT_EQ(dialog.lsbRhythm->SelectedIndex(), 1);
    // mrOK applies Waltz: Three, at index 5, gets F2, while the counted entries before it are
    // zeroed.
    return mrOK;
  });
  // Entries past the count keep their keys.
  EXPECT_EQ(Keys(), (std::vector<int32_t>{120, 0, 0, 0, 0, VK_F2, 120, 120, 120}));

  // No rhythm at all: Select is off, and OK (a double click on the empty list) changes nothing.
  SetTable(1);
  ShowDialog([](TfrmRhythmList& dialog) {
    EXPECT_EQ(dialog.lsbRhythm->count(), 0);
    // With no rows, nothing is selected.
    EXPECT_EQ(dialog.lsbRhythm->SelectedIndex(), -1);
    EXPECT_FALSE(dialog.mniSelect->isEnabled());
    QTest::mouseDClick(dialog.lsbRhythm->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(dialog.ModalResult(), mrOK);
    return dialog.ModalResult();
  });
  // SetTable rewrote all nine entries to 120, and the empty OK changed none of them, not even
  // entry 0.
  EXPECT_EQ(Keys(), std::vector<int32_t>(9, 120));
}

TEST_F(RhythmListTest, RowsScaleAndShowThePicture) {
  Start();
  SetTable();
  ShowDialog([](TfrmRhythmList& dialog) -> int32_t {
    // The row height follows the size: 34 at 240 wide, doubled to 68 at 480.
    for (const auto& [w, h, row] : {std::tuple{240, 300, 34}, std::tuple{480, 640, 68}}) {
      // MenuHeight is added so the area below the menu gets the intended height.
      dialog.resize(w, h + dialog.MenuHeight());
      // One event pass lets the resize reach the list before its row height is read.
      ProcessEventsOnce();
      EXPECT_EQ(dialog.lsbRhythm->RowHeight(), row) << w;
    }
    EXPECT_FALSE(dialog.ImageList[0].isNull());
    EXPECT_EQ(dialog.ImageList[0].size(), QSize(32, 32));
    // Pre-filled with magenta, so any pixel the drawing leaves untouched shows it.
    QImage image(240, 68, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
      QPainter painter(&image);
      // Draws row 0, unselected, at the 68-pixel height.
      dialog.lsbRhythmDrawItem(painter, 0, QRect(0, 0, 240, 68), false);
    }
    // The row's colour, and the picture centred at the left.
    const QColor base = dialog.lsbRhythm->palette().base().color();
    EXPECT_EQ(image.pixelColor(230, 2), base);
    int32_t painted = 0;
    // The 32 by 32 picture is expected at x 1 .. 32. Centred in the 68-pixel row, it spans y (68 -
    // 32) / 2 = 18 .. 49.
    for (int32_t x = 1; x < 33; ++x)
      for (int32_t y = 18; y < 50; ++y) painted += image.pixelColor(x, y) != base;
    // More than 100 of those 1024 pixels must differ from the base colour.
    EXPECT_GT(painted, 100);
    // Above the picture the row is plain base colour.
    EXPECT_EQ(image.pixelColor(16, 10), base);
    return mrCancel;
  });
}

}  // namespace
