/*
 * Checks the tracks dialog, which lists the song's tracks and edits them through taps on a row's
 * cells, the track actions and file import and export. When it closes it cleans up the instruments
 * and systems. The fixture's RunTracks opens the dialog from the main window with a body that acts
 * on it while it is shown. Answers and Files feed the fixture's prompts and file dialogs in order,
 * while Questions, FileDialogs, Errors and Shown record what came up. Helpers list the music's
 * instrument names and write instrument files made in a separate music, so each load brings an
 * instrument in from outside.
 */
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QtTest/QTest>

#include "tests/ui/DialogFixture.h"
#include "ui/TracksModel.h"

namespace {

// The template's song: Piano (F6, armed), Blow (F7), Guitar (F8), Rhythm (armed), then
// the tracks of its rhythm parts; its instruments Metronome, Drums, Piano, Blow,
// Guitar, Bass.
class TracksDialogTest : public DialogTest {
protected:
  // Names of the music's instruments in collection order, to check what the clean-up kept.
  std::vector<std::string> InstrumentNames() {
    std::vector<std::string> names;
    TInstruments& instruments = *Main->Music().Instruments;
    for (int32_t i = 0; i < instruments.Count(); ++i) names.push_back(instruments.GetInstrument(i)->Name);
    return names;
  }
  // Looks the track's index up at call time. Read after closing, it shows whether the clean-up
  // moved the index along with its instrument.
  std::string InstrumentOf(const TTrack& track) {
    return Main->Music().Instruments->GetInstrument(track.InstrumentIndex)->Name;
  }
  // A file made from an object of a music of its own.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    Folder.Write(name, bytes);
    return Folder.File(name);
  }
  // The flute comes from a separate music, renamed and saved on its own, so loading it adds an
  // instrument named Flute.
  std::string FluteFile() {
    TMusic other;
    TInstrument& flute = *other.Instruments->GetInstrument(0);
    flute.Name = "Flute";
    return WriteFile("Flute.Instrument", flute.SaveToBytes());
  }
  // Taps the row at x, in the middle of its height.
  void Tap(TfrmTracks& d, int32_t row, int32_t x) {
    // Clicks the list's viewport at x, halfway down the row, like a real tap.
    const QRect r = d.lsbTrack->visualItemRect(d.lsbTrack->item(row));
    QTest::mouseClick(d.lsbTrack->viewport(), Qt::LeftButton, {}, QPoint(x, r.center().y()));
  }
};

TEST_F(TracksDialogTest, OpensWithTheSongTracks) {
  Start();
  RunTracks([this](TfrmTracks& d) {
    EXPECT_EQ(d.lblCaption->text(), " [Default.Template] - Tracks");
    // Only the four song tracks are rows; the rhythm parts' tracks are not listed.
    ASSERT_EQ(d.RowCount(), 4);
    EXPECT_EQ(d.lsbTrack->item(1)->text(), "Blow");
    EXPECT_EQ(d.RowTrack(3), &Track(3));
    EXPECT_EQ(d.SelectedRow(), 0);
    // Piano: armed, a music track without events.
    EXPECT_TRUE(d.actTrackRecord->isChecked());
    EXPECT_FALSE(d.actTrackSolo->isChecked());
    // Piano has no events, so Instrument is offered and Clear is hidden.
    EXPECT_TRUE(d.actTrackInstrument->isVisible());
    EXPECT_FALSE(d.actTrackClear->isVisible());
    for (QAction* a : {d.actTrackDuplicate, d.actTrackRemove, d.actTrackImport, d.actTrackProperties, d.actSystem})
      EXPECT_TRUE(a->isEnabled());
    // The bar at the bottom is the main window's transport.
    EXPECT_EQ(d.btnPlay->defaultAction(), Main->actNavPlay);
    EXPECT_EQ(d.btnRecord->defaultAction(), Main->actNavRecord);
    EXPECT_EQ(d.btnProperties->defaultAction(), Main->actProperties);
    // It covers the main window and scales by its smaller side.
    EXPECT_EQ(d.size(), Main->size());
    // Rows are 42 pixels per 240 of the smaller side: 266 * 42 / 240 = 46 in integer division.
    EXPECT_EQ(d.RowHeight(), 266 * 42 / 240);
    EXPECT_FALSE(d.ImageList[tpRowMenu].isNull());
    EXPECT_FALSE(d.ImageListType[2].isNull());
  });
  EXPECT_EQ(Shown, std::vector<std::string>{"frmTracks"});
  // Every instrument is in use: the clean-up keeps them all.
  EXPECT_EQ(InstrumentNames(), (std::vector<std::string>{"Metronome", "Drums", "Piano", "Blow", "Guitar", "Bass"}));
  EXPECT_FALSE(Main->Music().Modified);
}

TEST_F(TracksDialogTest, TapsOnARowAtTwoSizes) {
  Start();
  RunTracks([this](TfrmTracks& d) {
    // Both sizes check the same cell borders, scaled: w is 30 at 240 wide and 60 at 480.
    for (const QSize size : {QSize(240, 320), QSize(480, 640)}) {
      SCOPED_TRACE(size.width());
      d.resize(size);
      ProcessEventsOnce();
      const int32_t w = RowGeometry(d.RowHeight()).Cell;
      const int32_t W = d.lsbTrack->viewport()->width();
      EXPECT_EQ(w, 30 * size.width() / 240);
      TTrack& blow = Track(1);
      // Starts Blow without a key, so the key-cell taps give a known sequence.
      blow.FunctionKey = 0;
      // A border only selects.
      Tap(d, 1, w);
      EXPECT_EQ(d.SelectedRow(), 1);
      EXPECT_FALSE(blow.Solo);
      // Just inside the first cell toggles solo on; a tap near the cell's far end toggles it off
      // again.
      Tap(d, 1, w + 1);
      EXPECT_TRUE(blow.Solo);
      EXPECT_TRUE(d.actTrackSolo->isChecked());
      Tap(d, 1, 2 * w - 1);
      EXPECT_FALSE(blow.Solo);
      Tap(d, 1, 2 * w + 1);
      EXPECT_TRUE(blow.Mute);
      // A tap exactly on a border, here 3w, only selects, so mute stays on.
      Tap(d, 1, 3 * w);
      EXPECT_TRUE(blow.Mute);
      // The fourth cell toggles record arming.
      Tap(d, 1, 3 * w + 1);
      EXPECT_TRUE(blow.RecordArmed);
      Tap(d, 1, 4 * w - 1);
      EXPECT_FALSE(blow.RecordArmed);
      // Turns mute off again; with solo and arming already off, the next size starts clean.
      Tap(d, 1, 2 * w + 1);
      EXPECT_FALSE(blow.Mute);
      // The name area of a music track chooses its instrument (here cancelled).
      FileDialogs.clear();
      Tap(d, 1, 4 * w + 1);
      EXPECT_EQ(FileDialogs, std::vector<std::string>{" Select Track Instrument"});
      // Row 3 is the Rhythm track, whose name area opens no dialog but still selects the row.
      Tap(d, 3, 4 * w + 1);  // the rhythm track has none
      EXPECT_EQ(FileDialogs.size(), 1u);
      EXPECT_EQ(d.SelectedRow(), 3);
      // Counting from the right, W - 2w is a border and the cell after it steps the function key,
      // 0 to 113 to 114.
      Tap(d, 1, W - 2 * w);
      EXPECT_EQ(blow.FunctionKey, 0);
      Tap(d, 1, W - 2 * w + 1);
      EXPECT_EQ(blow.FunctionKey, 113);
      Tap(d, 1, W - w - 1);
      EXPECT_EQ(blow.FunctionKey, 114);
      // W - w is the border before the last cell, and the last cell opens the row menu.
      Tap(d, 1, W - w);
      EXPECT_FALSE(d.ppuTrack->isVisible());
      Tap(d, 1, W - w + 1);
      EXPECT_TRUE(d.ppuTrack->isVisible());
      // Hidden so that the next size starts with the menu closed.
      d.ppuTrack->hide();
      // Below the last row nothing happens.
      d.lsbTrackMouseDown(Qt::LeftButton, w + 1, 4 * d.RowHeight() + 2);
      EXPECT_EQ(d.SelectedRow(), 1);
      EXPECT_FALSE(Track(3).Solo);
      // A right click in the solo cell toggles nothing.
      d.lsbTrackMouseDown(Qt::RightButton, w + 1, d.RowHeight() + 2);
      EXPECT_FALSE(blow.Solo);
    }
  });
}

TEST_F(TracksDialogTest, FunctionKeyCycleOfATrackWithoutKey) {
  Start();
  RunTracks([this](TfrmTracks& d) {
    // The middle of the key cell, one and a half cells in from the right edge.
    const int32_t w = RowGeometry(d.RowHeight()).Cell;
    const int32_t x = d.lsbTrack->viewport()->width() - w - w / 2;
    std::vector<int32_t> codes;
    for (int i = 0; i < 12; ++i) {
      d.lsbTrackMouseDown(Qt::LeftButton, x, 3 * d.RowHeight() + 1);
      codes.push_back(Track(3).FunctionKey);
    }
    // Twelve taps on the Rhythm track step from 113 through 123, then back to 0.
    EXPECT_EQ(codes, (std::vector<int32_t>{113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 0}));
  });
}

TEST_F(TracksDialogTest, AddIntoAnEmptyAndANonEmptyList) {
  Start();
  RunTracks([this](TfrmTracks& d) {
    // Four Yes answers, one for each removal question.
    for (int i = 0; i < 4; ++i) Answers.push_back(mrYes);
    for (int i = 0; i < 4; ++i) d.actTrackRemove->trigger();
    // The rhythm parts' tracks stay, unlisted; every track command is off.
    EXPECT_EQ(d.RowCount(), 0);
    EXPECT_EQ(d.SelectedRow(), -1);
    for (QAction* a : {d.actTrackDuplicate, d.actTrackRemove, d.actTrackSolo, d.actTrackMute, d.actTrackRecord,
                       d.actTrackEcho, d.actTrackShake, d.actTrackRepeat, d.actTrackProperties, d.actTrackImport,
                       d.actTrackExport, d.actTrackClear, d.actTrackInstrument, d.actTrackInstrumentExport})
      EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    for (QAction* a : {d.actTrackMusic, d.actTrackWave, d.actTrackRhythm, d.actSystem}) EXPECT_TRUE(a->isEnabled());
    // Called directly because the action is disabled; with no row it opens no file dialog.
    d.actTrackInstrumentExecute(nullptr);
    EXPECT_TRUE(FileDialogs.empty());

    // A new wave track goes into the empty list, selected and armed.
    d.actTrackWave->trigger();
    ASSERT_EQ(d.RowCount(), 1);
    EXPECT_EQ(d.SelectedRow(), 0);
    TTrack& wave = *d.RowTrack(0);
    EXPECT_EQ(wave.Kind, tkWave);
    EXPECT_TRUE(wave.RecordArmed);
    EXPECT_EQ(wave.Color, 32768);
    EXPECT_TRUE(d.actTrackRecord->isChecked());
    EXPECT_FALSE(d.actTrackInstrument->isVisible());
    wave.InstrumentIndex = 4;  // Guitar

    // With the wave track selected, the new music track is expected to carry its instrument index
    // 4, unarmed and with SustainMode -1.
    d.actTrackMusic->trigger();
    ASSERT_EQ(d.RowCount(), 2);
    EXPECT_EQ(d.SelectedRow(), 1);
    TTrack& music = *d.RowTrack(1);
    EXPECT_EQ(music.Kind, tkMusic);
    EXPECT_FALSE(music.RecordArmed);
    EXPECT_EQ(music.InstrumentIndex, 4);
    EXPECT_EQ(music.SustainMode, -1);
    EXPECT_EQ(music.Color, 8421376);
    EXPECT_FALSE(d.actTrackRecord->isChecked());
    EXPECT_TRUE(d.actTrackInstrument->isVisible());
  });
  // One question for each removal.
  EXPECT_EQ(Questions.size(), 4u);
  // No track plays the Metronome or the Blow any more: the clean-up lowers the others.
  EXPECT_EQ(InstrumentNames(), (std::vector<std::string>{"Drums", "Piano", "Guitar", "Bass"}));
  // SongTracks gives the listed tracks. The music track's index was lowered along with Guitar's,
  // so it still names Guitar.
  const TItemStrings song = SongTracks(Main->Music());
  ASSERT_EQ(song.size(), 2u);
  EXPECT_EQ(InstrumentOf(*static_cast<TTrack*>(song[1].Item)), "Guitar");
  EXPECT_TRUE(Main->Music().Modified);
}

TEST_F(TracksDialogTest, DuplicateWhenRhythmPartTracksComeFirst) {
  {
    // A music built here: track 0 and a track added with 5 come before the Rhythm track, which
    // ends at index 2.
    TMusic parts;
    TTracks& tracks = *parts.Tracks;
    tracks.SetPart(0, -1, "Song");
    tracks.GetTrack(0)->Group = 5;
    tracks.Add(5);
    TTrack& song = *tracks.GetTrack(tracks.Add(0));
    song.Name = "Rhythm";
    song.Kind = tkRhythm;
    // A queue-part event whose id names collection index 2, and a note with id 7.
    song.AddEvent(evQueuePart, RecordedEventId(0, 2), 101, -1, 0, 400);
    song.AddEvent(evNoteOn, 7, 60, 100, 0, 100);
    parts.Save(Folder.File("Parts.Music"));
  }
  Start();
  // Opened from the file, the only listed row is the Rhythm track, whose events make Clear
  // visible.
  Main->OpenMusic(Folder.File("Parts.Music"));
  RunTracks([this](TfrmTracks& d) {
    ASSERT_EQ(d.RowCount(), 1);
    EXPECT_TRUE(d.actTrackClear->isVisible());
    d.actTrackDuplicate->trigger();
    ASSERT_EQ(d.RowCount(), 2);
    EXPECT_EQ(d.SelectedRow(), 1);
    const TTrack& copy = *d.RowTrack(1);
    // The copy is placed at index 3, right after the original.
    EXPECT_EQ(Tracks().IndexOf(&copy), 3);
    EXPECT_EQ(copy.Name, "Rhythm");
    ASSERT_EQ(copy.EventCount(), 2);
    // Moved by one collection index: the copy's rhythm control reaches its own queue.
    EXPECT_EQ(copy.GetEvent(0)->Id, RecordedEventId(0, 3));
    EXPECT_EQ(QueueOfEventId(copy.GetEvent(0)->Id), 3);
    // The note's id rises by 256 for the one-index move: 7 becomes 263.
    EXPECT_EQ(copy.GetEvent(1)->Id, 7 + 256);
  });
}

TEST_F(TracksDialogTest, RemoveAsksAndKeepsTheRowPosition) {
  Start();
  RunTracks([this](TfrmTracks& d) {
    // Row 3 is the last row, the Rhythm track.
    d.SelectRow(3);
    Answers = {mrNo};
    d.actTrackRemove->trigger();
    EXPECT_EQ(d.RowCount(), 4);
    Answers = {mrYes};
    d.actTrackRemove->trigger();
    ASSERT_EQ(d.RowCount(), 3);
    EXPECT_EQ(d.SelectedRow(), 2);  // the last row, now Guitar
    EXPECT_EQ(d.SelectedTrack()->Name, "Guitar");
    // Removing the first row keeps the selection at position 0, which is now Blow.
    d.SelectRow(0);
    Answers = {mrYes};
    d.actTrackRemove->trigger();
    EXPECT_EQ(d.SelectedRow(), 0);
    EXPECT_EQ(d.SelectedTrack()->Name, "Blow");
  });
  EXPECT_EQ(Questions, std::vector<std::string>(3, "Remove Track: Are you sure?"));
}

TEST_F(TracksDialogTest, ClearDataAsks) {
  Start();
  // Only Blow has an event, so Clear shows only on its row.
  Track(1).AddEvent(evNoteOn, 9, 60, 100, 0, 100);
  RunTracks([this](TfrmTracks& d) {
    EXPECT_FALSE(d.actTrackClear->isVisible());
    d.SelectRow(1);
    EXPECT_TRUE(d.actTrackClear->isVisible());
    Answers = {mrNo};
    d.actTrackClear->trigger();
    EXPECT_EQ(Track(1).EventCount(), 1);
    Answers = {mrYes};
    d.actTrackClear->trigger();
    EXPECT_EQ(Track(1).EventCount(), 0);
    EXPECT_FALSE(d.actTrackClear->isVisible());
  });
  EXPECT_EQ(Questions, std::vector<std::string>(2, "Clear Data: Are you sure?"));
}

TEST_F(TracksDialogTest, EchoOnAndOff) {
  Start();
  RunTracks([this](TfrmTracks& d) {
    d.SelectRow(2);
    // Echo on Guitar sets depth 150 and an extra decay of 80; turning it off puts the decay back
    // to 0.
    d.actTrackEcho->trigger();
    EXPECT_TRUE(d.actTrackEcho->isChecked());
    EXPECT_TRUE(Track(2).Player.Effects[fxEcho].Enabled());
    EXPECT_EQ(Track(2).Player.Effects[fxEcho].Depth2(), 150);
    EXPECT_EQ(Track(2).ExtraDecay, 80);
    // Moving away and back shows the check marks follow the selected track's effects.
    d.SelectRow(1);
    EXPECT_FALSE(d.actTrackEcho->isChecked());
    d.SelectRow(2);
    EXPECT_TRUE(d.actTrackEcho->isChecked());
    d.actTrackEcho->trigger();
    EXPECT_FALSE(d.actTrackEcho->isChecked());
    EXPECT_FALSE(Track(2).Player.Effects[fxEcho].Enabled());
    EXPECT_EQ(Track(2).ExtraDecay, 0);
    // Shake and Repeat are checked once triggered, and Repeat's speed becomes 500.
    d.actTrackShake->trigger();
    d.actTrackRepeat->trigger();
    EXPECT_TRUE(d.actTrackShake->isChecked());
    EXPECT_TRUE(d.actTrackRepeat->isChecked());
    EXPECT_EQ(Track(2).Player.Effects[fxRepeat].Speed(), 500);
  });
}

TEST_F(TracksDialogTest, ImportAndExportTracks) {
  Start();
  Track(1).AddEvent(evNoteOn, 9, 60, 100, 0, 100);
  RunTracks([this](TfrmTracks& d) {
    d.SelectRow(1);
    // This entry names the export target for the next file dialog.
    Files = {Folder.File("Blow.Track")};
    d.actTrackExport->trigger();
    EXPECT_EQ(FileDialogs.back(), " Export Music Track");
    std::vector<uint8_t> bytes = Folder.Read("Blow.Track");
    // Cutting five bytes off the end gives a track file that fails to load.
    bytes.resize(bytes.size() - 5);
    const std::string damaged = WriteFile("Damaged.Track", bytes);
    const std::string instrument = FluteFile();

    d.SelectRow(2);
    // Guitar's bytes before the failing imports, to prove they leave it unchanged.
    const std::vector<uint8_t> guitar = Track(2).SaveToBytes();
    // The two imports take the damaged track file and then an instrument file, and both fail.
    Files = {damaged, instrument};
    d.actTrackImport->trigger();
    d.actTrackImport->trigger();
    EXPECT_EQ(FileDialogs.back(), " Import Music Track");
    ASSERT_EQ(Errors.Texts.size(), 2u);
    // The second failure, from the instrument file, reports the wrong format.
    EXPECT_EQ(Errors.Texts[1], "Wrong file format for Track!");
    EXPECT_EQ(Track(2).SaveToBytes(), guitar);

    Files = {Folder.File("Blow.Track")};
    // A good track file replaces Guitar's data with Blow's name and its one event, and raises no
    // new error.
    d.actTrackImport->trigger();
    EXPECT_EQ(Track(2).Name, "Blow");
    EXPECT_EQ(Track(2).EventCount(), 1);
    EXPECT_TRUE(d.actTrackClear->isVisible());
    EXPECT_EQ(Errors.Texts.size(), 2u);
  });
}

TEST_F(TracksDialogTest, CheckMarksFollowTheSelectionNotThePainting) {
  Start();
  RunTracks([this](TfrmTracks& d) {
    // With row 0 selected, Solo goes to Piano.
    d.actTrackSolo->trigger();
    EXPECT_TRUE(Track(0).Solo);
    d.SelectRow(3);
    EXPECT_FALSE(d.actTrackSolo->isChecked());
    // Row 3, the Rhythm track, is armed and offers no instrument action.
    EXPECT_TRUE(d.actTrackRecord->isChecked());
    EXPECT_FALSE(d.actTrackInstrument->isVisible());
    d.SelectRow(0);
    // A full redraw paints the last row last: the actions still show the selected one.
    d.lsbTrack->viewport()->grab();
    EXPECT_TRUE(d.actTrackSolo->isChecked());
    EXPECT_TRUE(d.actTrackInstrument->isVisible());
    // The keyboard moves the selection too.
    QTest::keyClick(d.lsbTrack, Qt::Key_Down);
    EXPECT_EQ(d.SelectedRow(), 1);
    EXPECT_FALSE(d.actTrackSolo->isChecked());
    EXPECT_FALSE(d.actTrackRecord->isChecked());
  });
}

TEST_F(TracksDialogTest, RowsShowTheirState) {
  Start();
  Track(0).AddEvent(evNoteOn, 9, 60, 100, 0, 100);
  RunTracks([this](TfrmTracks& d) {
    d.SelectRow(1);
    // Grabbing the viewport renders every row into an image.
    const QImage rows = d.lsbTrack->viewport()->grab().toImage();
    const int32_t h = d.RowHeight();
    // The red mark of a track with events, in the first row only.
    EXPECT_EQ(rows.pixelColor(h / 2 + 3, h / 2), QColor(Qt::red));
    EXPECT_NE(rows.pixelColor(h / 2 + 3, h + h / 2), QColor(Qt::red));
    // The selected row is filled with the highlight.
    EXPECT_EQ(rows.pixelColor(2, h + 2), d.lsbTrack->palette().highlight().color());
    EXPECT_EQ(rows.pixelColor(2, 2), d.lsbTrack->palette().base().color());
  });
}

TEST_F(TracksDialogTest, InstrumentsAndSystemsCleanedUpAfterClosing) {
  Start();
  const std::string flute = FluteFile();
  TMusic other;
  other.Systems->GetSystem(0)->Name = "Just";
  const std::string just = WriteFile("Just.System", other.Systems->GetSystem(0)->SaveToBytes());
  // The flute file cut to 40 bytes, which should fail to load.
  std::vector<uint8_t> damaged = Folder.Read("Flute.Instrument");
  damaged.resize(40);
  const std::string broken = WriteFile("Broken.Instrument", damaged);
  RunTracks([&](TfrmTracks& d) {
    d.SelectRow(1);
    Files = {broken};
    // The broken file gives one error and leaves both the collection and Blow's instrument as they
    // were.
    d.actTrackInstrument->trigger();
    EXPECT_EQ(Errors.Texts.size(), 1u);
    EXPECT_EQ(Main->Music().Instruments->Count(), 6);
    EXPECT_EQ(Track(1).InstrumentIndex, 3);
    // Two entries for two choices: the same file loaded twice becomes two instruments, 6 and 7.
    Files = {flute, flute};
    d.actTrackInstrument->trigger();  // Blow gets the flute
    EXPECT_EQ(Track(1).InstrumentIndex, 6);
    d.SelectRow(0);
    d.actTrackInstrument->trigger();  // and so does Piano
    EXPECT_EQ(Track(0).InstrumentIndex, 7);
    Files = {just};
    // The chosen system is added beside the current one while the dialog is open.
    d.actSystem->trigger();
    EXPECT_EQ(FileDialogs.back(), " Select Music System");
    EXPECT_EQ(Main->Music().Systems->Count(), 2);
  });
  // The Blow goes; the Piano stays, for the rhythm parts play it.
  EXPECT_EQ(InstrumentNames(),
            (std::vector<std::string>{"Metronome", "Drums", "Piano", "Guitar", "Bass", "Flute", "Flute"}));
  // Indices are read after the clean-up has renumbered them.
  EXPECT_EQ(InstrumentOf(Track(0)), "Flute");
  EXPECT_EQ(InstrumentOf(Track(1)), "Flute");
  EXPECT_EQ(InstrumentOf(Track(2)), "Guitar");
  // After closing only the chosen system is left, and every track points at index 0.
  ASSERT_EQ(Main->Music().Systems->Count(), 1);
  EXPECT_EQ(Main->Music().Systems->GetSystem(0)->Name, "Just");
  for (int32_t i = 0; i < Tracks().Count(); ++i) EXPECT_EQ(Track(i).SystemIndex, 0);
}

TEST_F(TracksDialogTest, NewFromInstrumentChoosesTheFirstTrackInstrument) {
  Start();
  const std::string flute = FluteFile();
  Track(0).Name = "Changed";
  Main->Music().Modified = true;
  // The modified music asks to be saved first; No discards it.
  Answers = {mrNo};
  Files = {flute};
  // Files holds the flute for the instrument dialog.
  Main->actNewFromInstrumentExecute(Main->actNewFromInstrument);
  EXPECT_EQ(Questions, std::vector<std::string>{"New: Save Current Music?"});
  // The dialog itself is not shown; only its instrument dialog.
  EXPECT_TRUE(Shown.size() == 1 && Shown[0] != "frmTracks");
  EXPECT_EQ(FileDialogs, std::vector<std::string>{" Select Track Instrument"});
  EXPECT_EQ(Track(0).Name, "Piano");
  EXPECT_EQ(InstrumentOf(Track(0)), "Flute");
  EXPECT_EQ(Main->Music().Instruments->Count(), 7);  // the piano stays for the rhythm parts
  // The new music starts unmodified and without a file name.
  EXPECT_FALSE(Main->Music().Modified);
  EXPECT_EQ(Main->Music().FileName, "");
  EXPECT_EQ(Main->Caption(), "[Default.Template]");

  // Cancelled, nothing is chosen.
  Main->actNewFromInstrumentExecute(Main->actNewFromInstrument);
  // With Files empty the choice is cancelled, and the new music keeps the Piano.
  EXPECT_EQ(InstrumentOf(Track(0)), "Piano");
  EXPECT_FALSE(Main->Music().Modified);
}

TEST_F(TracksDialogTest, TrackPropertiesFromTheDialog) {
  Start();
  RunTracks([this](TfrmTracks& d) {
    d.SelectRow(2);
    // Set inside the tracks body so it runs for the properties dialog that the track action opens.
    InProperties = [this](TfrmProperties& p) {
      EXPECT_EQ(p.lblCaption->text(), " [Default.Template] - Track Properties");
      EXPECT_EQ(p.Player(), &Track(2).Player);
    };
    d.actTrackProperties->trigger();
    // Checked while the tracks dialog is still open, since the properties dialog was shown from
    // within it.
    EXPECT_EQ(Shown, (std::vector<std::string>{"frmTracks", "frmProperties"}));
  });
}

}  // namespace
