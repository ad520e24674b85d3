/*
 * Checks the properties dialog, which edits a player's settings. From the main window it edits the
 * music's master settings; from the tracks dialog it edits one track's. RunProperties stores a
 * body in InProperties, runs the main window's properties action and then clears the hook, so each
 * body runs while the dialog is up and its checks see the bars and the settings at the same
 * moment. The tests trace the volume bar's reversed scale, the immediate writes of bars and
 * resets, the Reset All question, the page remembered between showings, and which actions mark the
 * music modified so that exit asks to save.
 */
#include <QAction>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QtTest/QTest>

#include "tests/ui/DialogFixture.h"

namespace {

class PropertiesDialogTest : public DialogTest {
protected:
  // The settings the dialog edits when it is opened for the music. Tests set them directly, and
  // the first test expects those direct calls not to mark the music modified.
  TPlayerSettings& Master() { return Main->Music().Player.Settings; }
  // The music's properties from the main window, with body run while they are shown.
  void RunProperties(std::function<void(TfrmProperties&)> body) {
    // The hook must be in place before the action runs, because the body is called inside it while
    // the dialog is modal. Clearing it afterwards keeps a later showing from running a stale body
    // whose captures may be gone.
    InProperties = std::move(body);
    Main->actPropertiesExecute(Main->actProperties);
    InProperties = nullptr;
  }
};

TEST_F(PropertiesDialogTest, MusicPropertiesShowTheMasterSettings) {
  Start();
  // The bar shows 1200 minus the volume, so 300 should appear as 900.
  Master().SetVolume(300);
  Master().SetPan(-100);
  Master().SetKey(3);
  Master().SetOctave(-2);
  Master().SetTune(50);
  RunProperties([this](TfrmProperties& p) {
    EXPECT_EQ(p.lblCaption->text(), " [Default.Template] - Properties");
    EXPECT_EQ(p.Player(), &Main->Music().Player);
    EXPECT_EQ(p.trbVolume->value(), 900);
    EXPECT_EQ(p.trbPan->value(), -100);
    EXPECT_EQ(p.trbKey->value(), 3);
    EXPECT_EQ(p.trbOctave->value(), -2);
    EXPECT_EQ(p.trbFreq->value(), 50);
    // A first showing opens on Page1 with its menu item checked.
    EXPECT_EQ(p.ntbMain->currentWidget(), p.Page1);
    EXPECT_TRUE(p.MenuItem3->isChecked());
    // The volume bar: 0 .. 1200 with its top end at 1200, ticks on both sides.
    EXPECT_EQ(p.trbVolume->orientation(), Qt::Vertical);
    // A vertical slider normally has its minimum at the bottom; inverted, position 0, which is
    // full volume, sits at the top.
    EXPECT_TRUE(p.trbVolume->invertedAppearance());
    EXPECT_EQ(p.trbVolume->tickPosition(), QSlider::TicksBothSides);
    EXPECT_EQ(p.trbVolume->tickInterval(), 200);
    EXPECT_EQ(p.trbVolume->pageStep(), 200);
    EXPECT_EQ(p.trbPan->minimum(), -256);
    EXPECT_EQ(p.trbFreq->maximum(), 128);
  });
  // Shown records the name of each form shown modally, so only the properties dialog came up.
  EXPECT_EQ(Shown, std::vector<std::string>{"frmProperties"});
  // Opening and closing without touching a bar leaves the music unmodified.
  EXPECT_FALSE(Main->Music().Modified);
}

TEST_F(PropertiesDialogTest, VolumeToTheBarAndBack) {
  Start();
  // Each case holds a stored volume, the bar position it should show, a position to move to and
  // the volume that move should store. The position is 1200 minus the volume, held to 0 .. 1200:
  // 128 shows 1072, 2000 shows 0. Moving to 1 stores 1200 - 1 = 1199.
  const struct {
    int32_t Volume, Position;
    int32_t MoveTo, Stored;
  } cases[] = {
      {0, 1200, 1000, 200},
      {128, 1072, 1073, 127},
      {1200, 0, 1200, 0},
      {2000, 0, 1, 1199},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Volume);
    Master().SetVolume(c.Volume);
    Master().SetPan(1000);  // beyond its bar too
    RunProperties([&](TfrmProperties& p) {
      EXPECT_EQ(p.trbVolume->value(), c.Position);
      // A pan of 1000 shows as the bar's top, 256. The showing clamps it but, as the next checks
      // prove, writes nothing back.
      EXPECT_EQ(p.trbPan->value(), 256);
      // Merely opening writes nothing.
      EXPECT_EQ(Master().Volume(), c.Volume);
      EXPECT_EQ(Master().Pan(), 1000);
      p.trbVolume->setValue(c.MoveTo);
      EXPECT_EQ(Master().Volume(), c.Stored);
    });
    // The pan bar was never moved, so the out-of-range 1000 survives closing.
    EXPECT_EQ(Master().Pan(), 1000);
  }
  // The stored value stays until the bar moves, whatever the bar shows.
  Master().SetVolume(2000);
  // An untouched showing leaves 2000 stored, though the bar shows 0.
  RunProperties([](TfrmProperties&) {});
  EXPECT_EQ(Master().Volume(), 2000);
  // From position 0 a page step adds 200, so the bar reads 200 and stores 1200 - 200 = 1000.
  RunProperties([](TfrmProperties& p) { p.trbVolume->triggerAction(QSlider::SliderPageStepAdd); });
  EXPECT_EQ(Master().Volume(), 1000);
}

TEST_F(PropertiesDialogTest, BarsAndResetsWriteAtOnce) {
  Start();
  RunProperties([this](TfrmProperties& p) {
    // Each setValue writes its setting straight through; no OK is needed.
    p.trbPan->setValue(-200);
    p.trbKey->setValue(-12);
    p.trbOctave->setValue(6);
    p.trbFreq->setValue(16);
    EXPECT_EQ(Master().Pan(), -200);
    EXPECT_EQ(Master().Key(), -12);
    EXPECT_EQ(Master().Octave(), 6);
    EXPECT_EQ(Master().Tune(), 16);
    // The reset zeroes both the setting and its bar.
    QTest::mouseClick(p.btnResetPan, Qt::LeftButton);
    EXPECT_EQ(Master().Pan(), 0);
    EXPECT_EQ(p.trbPan->value(), 0);
    p.btnResetKey->click();
    p.btnResetOctave->click();
    p.btnResetFreq->click();
    EXPECT_EQ(Master().Key(), 0);
    EXPECT_EQ(Master().Octave(), 0);
    EXPECT_EQ(Master().Tune(), 0);
  });
  // Single resets ask nothing, unlike Reset All.
  EXPECT_TRUE(Questions.empty());
  // Bar moves and resets that changed a value mark the music modified.
  EXPECT_TRUE(Main->Music().Modified);
}

TEST_F(PropertiesDialogTest, ResetAllAnsweredNoAndYes) {
  Start();
  // Puts non-zero values into every setting Reset All touches, plus the volume, which it should
  // spare.
  const auto set = [this] {
    Master().SetVolume(300);
    Master().SetPan(100);
    Master().SetOctave(2);
    Master().SetKey(5);
    Master().SetTune(20);
  };
  set();
  // Answers feeds the fixture's question prompts in order; No leaves every value as it was.
  Answers = {mrNo};
  RunProperties([](TfrmProperties& p) { p.MenuItem6->trigger(); });
  EXPECT_EQ(Master().Pan(), 100);
  EXPECT_EQ(Master().Octave(), 2);
  EXPECT_EQ(Master().Key(), 5);
  EXPECT_EQ(Master().Tune(), 20);
  Answers = {mrYes};
  RunProperties([](TfrmProperties& p) {
    p.MenuItem6->trigger();
    EXPECT_EQ(p.trbPan->value(), 0);
    EXPECT_EQ(p.trbFreq->value(), 0);
    // Reset All spares the volume: 300 still shows as 900.
    EXPECT_EQ(p.trbVolume->value(), 900);
  });
  EXPECT_EQ(Master().Pan(), 0);
  EXPECT_EQ(Master().Octave(), 0);
  EXPECT_EQ(Master().Key(), 0);
  EXPECT_EQ(Master().Tune(), 0);
  EXPECT_EQ(Master().Volume(), 300);
  // Each of the two showings asked the same question once.
  EXPECT_EQ(Questions, std::vector<std::string>(2, "Reset All: Are you sure?"));
}

TEST_F(PropertiesDialogTest, TrackPropertiesThenTheMusicsOnTheLastPage) {
  Start();
  Master().SetKey(-4);
  // Track 1 of the template is Blow; its player carries settings of its own.
  TTrack& blow = *Main->Music().Tracks->GetTrack(1);
  blow.Player.Settings.SetKey(7);
  RunTracks([&](TfrmTracks& d) {
    d.SelectRow(1);
    InProperties = [&](TfrmProperties& p) {
      EXPECT_EQ(p.lblCaption->text(), " [Default.Template] - Track Properties");
      EXPECT_EQ(p.Player(), &blow.Player);
      // The track's volume is shown reversed like the master's: the expected 256 gives 944.
      EXPECT_EQ(p.trbVolume->value(), 1200 - 256);
      EXPECT_EQ(p.trbKey->value(), 7);
      // MenuItem4 switches to Page2, and this choice outlives the dialog.
      p.MenuItem4->trigger();
      EXPECT_EQ(p.ntbMain->currentWidget(), p.Page2);
      p.trbKey->setValue(-1);
    };
    // The body is set inside the tracks dialog, so it runs for the nested properties dialog that
    // the track action opens.
    d.actTrackProperties->trigger();
  });
  // The key bar wrote only into the track's settings; the master's -4 is untouched.
  EXPECT_EQ(blow.Player.Settings.Key(), -1);
  EXPECT_EQ(Master().Key(), -4);
  RunProperties([this](TfrmProperties& p) {
    EXPECT_EQ(p.lblCaption->text(), " [Default.Template] - Properties");
    EXPECT_EQ(p.Player(), &Main->Music().Player);
    EXPECT_EQ(p.trbKey->value(), -4);
    EXPECT_EQ(p.trbVolume->value(), 1200 - Master().Volume());  // the template's master volume
    // The page chosen last is shown again, its item alone checked.
    EXPECT_EQ(p.ntbMain->currentWidget(), p.Page2);
    EXPECT_TRUE(p.MenuItem4->isChecked());
    EXPECT_FALSE(p.MenuItem3->isChecked());
    // The page items act as one exclusive group: checking MenuItem3 unchecks MenuItem4 and shows
    // Page1.
    p.MenuItem3->trigger();
    EXPECT_TRUE(p.MenuItem3->isChecked());
    EXPECT_FALSE(p.MenuItem4->isChecked());
    EXPECT_EQ(p.ntbMain->currentWidget(), p.Page1);
  });
  // The tracks dialog first, then the two properties dialogs in order.
  EXPECT_EQ(Shown, (std::vector<std::string>{"frmTracks", "frmProperties", "frmProperties"}));
}

TEST_F(PropertiesDialogTest, AChangedValueIsAskedAboutOnExit) {
  // The exit question expected for a changed music.
  const std::vector<std::string> ask{"Close: Save Current Music?"};
  const auto showTrack = [this](const std::function<void(TfrmProperties&)>& body) {
    RunTracks([&](TfrmTracks& d) {
      d.SelectRow(1);
      InProperties = body;
      d.actTrackProperties->trigger();
    });
  };
  // Runs Reset All from the music's properties with the given answer queued.
  const auto resetAll = [this](uint16_t answer) {
    Answers = {answer};
    RunProperties([](TfrmProperties& p) { p.MenuItem6->trigger(); });
  };
  // Each case holds a name, the action it runs on a fresh start, and whether that action should
  // leave the music modified.
  const struct {
    const char* Name;
    std::function<void()> Act;
    bool Changed;
  } cases[] = {
      {"shown and closed", [&] { RunProperties([](TfrmProperties&) {}); }, false},
      {"a track's shown and closed", [&] { showTrack([](TfrmProperties&) {}); }, false},
      {"reset of a zero", [&] { RunProperties([](TfrmProperties& p) { p.btnResetPan->click(); }); }, false},
      {"Reset All answered No",
       [&] {
         // A direct set is not a change; only the reset, which is refused here, could be one.
         Master().SetKey(3);
         resetAll(mrNo);
       },
       false},
      {"Reset All of zeros", [&] { resetAll(mrYes); }, false},
      {"volume bar", [&] { RunProperties([](TfrmProperties& p) { p.trbVolume->setValue(1000); }); }, true},
      {"pan reset",
       [&] {
         // A non-zero pan, so the reset has something to change.
         Master().SetPan(100);
         RunProperties([](TfrmProperties& p) { p.btnResetPan->click(); });
       },
       true},
      {"Reset All",
       [&] {
         // A non-zero tune, so Reset All changes something.
         Master().SetTune(20);
         resetAll(mrYes);
       },
       true},
      {"a track's key", [&] { showTrack([](TfrmProperties& p) { p.trbKey->setValue(-1); }); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from a fresh main window, which is closed again at the end of the loop.
    Start();
    // Zeroes every setting the resets touch, on the music and on track 1. The "of a zero" cases
    // then find nothing to change, and Modified reflects only real changes.
    for (TPlayerSettings* s : {&Master(), &Track(1).Player.Settings}) {
      s->SetPan(0);
      s->SetOctave(0);
      s->SetKey(0);
      s->SetTune(0);
    }
    c.Act();
    EXPECT_EQ(Main->Music().Modified, c.Changed);
    Questions.clear();
    if (c.Changed) {
      // Cancel keeps the window and the change; No drops it.
      Answers = {mrCancel};
      // Cancel on the save question aborts the exit, so the window stays open and the change is
      // kept.
      Main->actExit->trigger();
      EXPECT_TRUE(Main->isVisible());
      EXPECT_TRUE(Main->Music().Modified);
      // No closes without saving, and the question was asked for both exit attempts.
      Answers = {mrNo};
      Main->actExit->trigger();
      EXPECT_EQ(Questions, (std::vector<std::string>{ask[0], ask[0]}));
    } else {
      // An unmodified music exits without any question.
      Main->actExit->trigger();
      EXPECT_TRUE(Questions.empty());
    }
    EXPECT_FALSE(Main->isVisible());
    Close();
  }
  // Yes saves the change.
  Start();
  // Saving first gives the music a file name for the Yes answer to write to.
  Main->SaveMusic(Folder.File("Song.Music"));
  // Position 1000 stores 1200 - 1000 = 200.
  RunProperties([](TfrmProperties& p) { p.trbVolume->setValue(1000); });
  Answers = {mrYes};
  Main->actExit->trigger();
  EXPECT_FALSE(Main->isVisible());
  // A separate music loaded from the file proves that the volume was written.
  TMusic saved;
  saved.LoadFromFile(Folder.File("Song.Music"));
  EXPECT_EQ(saved.Player.Settings.Volume(), 200);
}

TEST_F(PropertiesDialogTest, BackClosesWithOK) {
  Start();
  // The starting value of -1 fails the check if the body never ran.
  int32_t result = -1;
  // The hook is set directly rather than through RunProperties. The result is read inside the
  // body, while the dialog still holds it.
  InProperties = [&](TfrmProperties& p) {
    // Triggering MenuItem1 closes the dialog with mrOK.
    p.MenuItem1->trigger();
    result = p.ModalResult();
  };
  Main->actPropertiesExecute(Main->actProperties);
  EXPECT_EQ(result, mrOK);
}

}  // namespace
