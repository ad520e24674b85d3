/*
 * Drives the main window's commands and checks their effect on the music and the surroundings the
 * fixture records: the clamped ranges of volume and tempo, the Modified flag and the exit question
 * it causes, track arming and rhythm parts from the F keys, which commands vibrate and that
 * vibration never blocks, and the captions, categories, shortcuts and menu order of the actions.
 * Most tests call Start first and read the music through the fixture helpers below; the exit test
 * starts and closes a window per case.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest/QTest>

#include "engine/Track.h"
#include "tests/ui/MainWindowFixture.h"

namespace {

class CommandsTest : public MainWindowTest {
protected:
  TTracks& Tracks() { return *Main->Music().Tracks; }
  TTrack& Track(int32_t i) { return *Tracks().GetTrack(i); }
  // Record arming of tracks 0 to 3, in track order.
  std::vector<bool> Armed() {
    std::vector<bool> armed;
    for (int32_t i = 0; i < 4; ++i) armed.push_back(Track(i).RecordArmed);
    return armed;
  }
  // The parts waiting in queue 0, by id.
  std::vector<int32_t> Queued() {
    // The current part comes first, then each waiting item; a null item is recorded as -2, which
    // is how F1's stop request shows up.
    std::vector<int32_t> ids;
    const TPartQueue& queue = Tracks().Queues[0];
    if (queue.Current) ids.push_back(queue.Current->Id);
    for (int32_t i = 0; i < queue.Count; ++i) {
      const TRhythmPart* part = queue.Items[static_cast<size_t>(i)];
      ids.push_back(part ? part->Id : -2);
    }
    return ids;
  }
};

TEST_F(CommandsTest, VolumeAndTempoLimits) {
  Start();
  // Cleared so that the final vibration count covers only the volume and tempo commands.
  Leds.Calls.clear();
  TPlayerSettings& master = Main->Music().Player.Settings;
  // Each row names an action by member pointer, the value set before it and the value expected
  // after; volume stays within 0 to 1200. A value already outside the range is pulled into it:
  // 2000 down gives 1200, and INT_MAX up also gives 1200.
  const struct {
    QAction* TfrmMain::*Action;
    int32_t From, To;
  } volume[] = {{&TfrmMain::actVolumeUp, 1190, 1200},  {&TfrmMain::actVolumeUp, 1200, 1200},
                {&TfrmMain::actVolumeDown, 10, 0},     {&TfrmMain::actVolumeDown, 2000, 1200},
                {&TfrmMain::actVolumeUp, 2147483647, 1200}, {&TfrmMain::actVolumeDown, -50, 0}};
  for (const auto& c : volume) {
    master.SetVolume(c.From);
    ((*Main).*c.Action)->trigger();
    EXPECT_EQ(master.Volume(), c.To) << c.From;
  }
  // Tempo stays within 10 to 500: 15 down gives 10, and even 5 down gives 10, as does INT_MIN
  // down.
  const struct {
    QAction* TfrmMain::*Action;
    int32_t From, To;
  } tempo[] = {{&TfrmMain::actTempoDown, 15, 10}, {&TfrmMain::actTempoUp, 495, 500},
               {&TfrmMain::actTempoUp, 500, 500}, {&TfrmMain::actTempoDown, 5, 10},
               {&TfrmMain::actTempoDown, -2147483647 - 1, 10}};
  for (const auto& c : tempo) {
    Main->Music().Tempo = c.From;
    ((*Main).*c.Action)->trigger();
    EXPECT_EQ(Main->Music().Tempo, c.To) << c.From;
  }
  // None of them vibrates.
  EXPECT_EQ(Leds.Vibrations(), 0);
}

// What the music stores and changed since it was saved or loaded is asked about on exit:
// a tempo or master volume that a command changed, frames a take recorded after a save.
TEST_F(CommandsTest, ChangesOfTheCommandsAndOfATakeAfterASaveAreAskedAboutOnExit) {
  // Four times FramesPerBlock bytes, all 7, handed to the wave input for each recorded block.
  const std::vector<uint8_t> input(static_cast<size_t>(FramesPerBlock) * 4, 7);
  const auto modified = [&] {
    // Modified is read under the music's lock.
    const auto lock = Main->Music().Lock();
    return Main->Music().Modified;
  };
  // Each block waits for exactly one completed output buffer before delivering one input block; a
  // failed ASSERT leaves only this lambda.
  const auto record = [&](int32_t blocks) {
    for (int32_t b = 0; b < blocks; ++b) {
      ASSERT_EQ(Wave.CompleteOutput(1).size(), 1u);
      ASSERT_TRUE(Wave.DeliverInput(input));
    }
  };
  const struct {
    const char* Name;
    std::function<void()> Act;
    bool Changed;
  } cases[] = {
      {"Tempo Up", [&] { Main->actTempoUp->trigger(); }, true},
      {"Tempo Down", [&] { Main->actTempoDown->trigger(); }, true},
      {"Volume Up", [&] { Main->actVolumeUp->trigger(); }, true},
      {"Volume Down", [&] { Main->actVolumeDown->trigger(); }, true},
      {"Tempo Up at the limit",
       [&] {
         // Tempo set to the top and Modified cleared, so any change after the trigger can only
         // come from the command; at 500 it makes none.
         Main->Music().Tempo = 500;
         Main->Music().Modified = false;
         Main->actTempoUp->trigger();
       },
       false},
      {"Volume Down at the limit",
       [&] {
         Main->Music().Player.Settings.SetVolume(0);
         Main->Music().Modified = false;
         Main->actVolumeDown->trigger();
       },
       false},
      {"a take that records on after a save",
       [&] {
         {
           const auto lock = Main->Music().Lock();
           // Track 0 is made a wave track and armed under the music's lock, before recording
           // starts.
           Track(0).Kind = tkWave;
           Track(0).RecordArmed = true;
         }
         Main->Music().FileName = Folder.File("Take.Music");
         Main->actNavRecord->trigger();
         record(5);
         // The save clears Modified after five blocks, so the ten blocks recorded afterwards must
         // set it again.
         Main->actSave->trigger();
         ASSERT_FALSE(modified());
         record(10);
         Main->actNavStop->trigger();
       },
       true},
      {"Remove Start Blank after a take from the start, as a new user makes it",
       [&] {
         Main->Music().FileName = Folder.File("Blank.Music");
         Main->actNavRecord->trigger();
         record(220);
         const int32_t h = Main->imgKeyboard->height();
         // A left press at the bottom row of the keyboard image, held for 20 blocks after 220
         // blocks of silence; the check below expects the pedal-down and the note both at time 200
         // once the blank is removed.
         Main->imgKeyboardMouseDown(nullptr, Qt::LeftButton, ssLeft, Main->imgKeyboard->width() / 2, h - 1);
         record(20);
         Main->imgKeyboardMouseUp(nullptr, Qt::LeftButton, 0, Main->imgKeyboard->width() / 2, h - 1);
         Main->actNavStop->trigger();
         Main->actSave->trigger();
         ASSERT_FALSE(modified());
         // Answers supplies the reply to the confirmation question that Remove Start Blank asks.
         Answers = {mrYes};
         Main->actRemoveStartBlank->trigger();
         EXPECT_EQ(Questions.back(), "Remove Start Blank: Are you sure?");
         // The piano's pedal and note, 2 s earlier.
         const auto lock = Main->Music().Lock();
         ASSERT_GE(Track(0).EventCount(), 2);
         EXPECT_EQ(Track(0).GetEvent(0)->EventType, evPedalDown);
         EXPECT_EQ(Track(0).GetEvent(0)->Time, 200);
         EXPECT_EQ(Track(0).GetEvent(1)->EventType, evNoteOn);
         EXPECT_EQ(Track(0).GetEvent(1)->Time, 200);
       },
       true},
      {"Remove Start Blank with nothing before the first second",
       [&] {
         {
           const auto lock = Main->Music().Lock();
           // A single note at time 800 leaves no blank to remove, so even a Yes leaves Modified
           // false.
           Track(0).AddEvent(evNoteOn, 1, 60, 100, 800, 100);
           Main->Music().Modified = false;
         }
         Answers = {mrYes};
         Main->actRemoveStartBlank->trigger();
       },
       false},
  };
  // Each case gets a fresh window; exit is answered No, so the save question appears only for a
  // changed music, and the window hides either way.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Start();
    ASSERT_FALSE(modified());
    c.Act();
    EXPECT_EQ(modified(), c.Changed);
    Questions.clear();
    Answers = {mrNo};
    Main->actExit->trigger();
    EXPECT_EQ(Questions, c.Changed ? std::vector<std::string>{"Close: Save Current Music?"} : std::vector<std::string>{});
    EXPECT_FALSE(Main->isVisible());
    Close();
  }
}

TEST_F(CommandsTest, FunctionKeys) {
  Start();
  // Tracks 0..2 are music tracks (the piano armed), 3 the armed rhythm track.
  ASSERT_EQ(Track(3).Kind, tkRhythm);
  const auto reset = [&] {
    Tracks().EmptyQueues();
    for (int32_t i = 0; i < 4; ++i) Track(i).FunctionKey = 0;
    Track(0).RecordArmed = true;
    Track(1).RecordArmed = Track(2).RecordArmed = false;
    Track(3).RecordArmed = true;
  };
  // F5 on two music tracks, a third armed without it: those two armed, the third not;
  // the rhythm track keeps its arming and gets the part of F5 (Ending).
  reset();
  // 116 is 112 plus 4, the stored code of F5 as the last check of this test shows, and actF[4] is
  // F5.
  Track(1).FunctionKey = Track(2).FunctionKey = 116;
  Main->actF[4]->trigger();
  EXPECT_EQ(Armed(), (std::vector<bool>{false, true, true, true}));
  // Part 105 is queued even though no track carries F5 in the next case.
  EXPECT_EQ(Queued(), std::vector<int32_t>{105});
  // No track carries F5: nothing changes, the part is still sent.
  reset();
  Main->actF[4]->trigger();
  EXPECT_EQ(Armed(), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(Queued(), std::vector<int32_t>{105});
  // F1 stops the rhythm and arms nothing.
  Track(1).FunctionKey = 112;
  Main->actF[0]->trigger();
  EXPECT_EQ(Armed(), (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(Queued().back(), -2);
  // F6 of the template arms the piano only; every F key vibrates.
  reset();
  // F6 on the piano disarms track 1, which was armed just before, leaving only the piano and the
  // rhythm track.
  Track(0).FunctionKey = 117;
  Track(1).RecordArmed = true;
  Leds.Calls.clear();
  Main->actF[5]->trigger();
  EXPECT_EQ(Armed(), (std::vector<bool>{true, false, false, true}));
  // Calls are cleared before the trigger, so this single vibration comes from F6.
  EXPECT_EQ(Leds.Vibrations(), 1);
  // The codes are the stored virtual-key codes whatever Qt's are.
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(VirtualKeyOf(Main->actF[static_cast<size_t>(i)]->shortcut()), 112 + i);
}

TEST_F(CommandsTest, ModesPedalAndStop) {
  // Written before Start so that the options are read at start-up: mode 3 with modes not linked to
  // the F keys; Change Mode then takes 3 to 1.
  Folder.Write("tarnavelle.Ini", "[Options]\nMode=3\nLinkModeToFunc=0\n");
  Start();
  ASSERT_EQ(Main->Mode(), 3);
  Main->actInstMode->trigger();
  EXPECT_EQ(Main->Mode(), 1);
  // The pedal is down at start: the first press lifts it, on every armed track.
  ASSERT_TRUE(Main->Pedal());
  Main->actPedal->trigger();
  EXPECT_FALSE(Main->Pedal());
  Main->actPedal->trigger();
  EXPECT_TRUE(Main->Pedal());
  // Stop vibrates only when a control invokes it.
  Leds.Calls.clear();
  // Calling the handler directly skips the vibration that triggering the action adds.
  Main->actNavStopExecute(nullptr);
  EXPECT_EQ(Leds.Vibrations(), 0);
  Main->actNavStop->trigger();
  EXPECT_EQ(Leds.Vibrations(), 1);
  // The transport commands vibrate, the volume and metronome ones do not.
  Leds.Calls.clear();
  Main->actNavPlay->trigger();
  Main->actNavPause->trigger();
  Main->actMetronomeLong->trigger();
  Main->actVolumeUp->trigger();
  // Of the four commands only Play and Pause vibrate, hence 2; the toggled action also turns
  // MetronomeLong on.
  EXPECT_EQ(Leds.Vibrations(), 2);
  EXPECT_TRUE(Main->Music().MetronomeLong);
}

TEST_F(CommandsTest, CommandsDoNotWaitForTheVibration) {
  Start();
  // 250 is the vibration length; the timer interval below must match it.
  Main->SetVibrate(250);  // "Long"
  // The vibrator is the last LED.
  const int32_t vibrator = Leds.LedCount() - 1;
  const std::pair<int32_t, int32_t> off{vibrator, LedOff};
  Leds.Calls.clear();
  Clock.Sleeps.clear();
  // Ten vibrating commands in a row: none sleeps, and the vibrator stays on until the
  // time has passed after the last one.
  for (int32_t i = 0; i < 5; ++i) {
    Main->actPedal->trigger();
    Main->actF[1]->trigger();
  }
  // No command slept; the vibrator is never switched off during the run and stays on with the
  // timer pending.
  EXPECT_TRUE(Clock.Sleeps.empty());
  EXPECT_EQ(Leds.Vibrations(), 10);
  EXPECT_EQ(std::count(Leds.Calls.begin(), Leds.Calls.end(), off), 0);
  EXPECT_EQ(Leds.LedState(vibrator), LedOn);
  EXPECT_TRUE(App->VibrateTimer().isActive());
  EXPECT_EQ(App->VibrateTimer().interval(), 250);
  // The event loop is processed until the timer turns the vibrator off, which happens exactly
  // once.
  EXPECT_TRUE(ProcessUntil([&] { return Leds.LedState(vibrator) == LedOff; }));
  EXPECT_EQ(std::count(Leds.Calls.begin(), Leds.Calls.end(), off), 1);
  // The end of the program switches off a vibration that still runs.
  Main->actNavPlay->trigger();
  ASSERT_EQ(Leds.LedState(vibrator), LedOn);
  // The window is closed and the app freed while a vibration is still running; that shutdown must
  // turn the vibrator off.
  Close();
  FreeApp();
  EXPECT_EQ(Leds.LedState(vibrator), LedOff);
}

TEST_F(CommandsTest, RemoveStartBlankAsksFirst) {
  Start();
  {
    const auto lock = Main->Music().Lock();
    // A note at 2500: No leaves it there, while Yes moves it to 500; the question is asked both
    // times.
    Track(0).AddEvent(evNoteOn, 5, 60, 100, 2500, 100);
  }
  Answers = {mrNo};
  Main->actRemoveStartBlank->trigger();
  EXPECT_EQ(Track(0).GetEvent(0)->Time, 2500);
  Answers = {mrYes};
  Main->actRemoveStartBlank->trigger();
  EXPECT_EQ(Track(0).GetEvent(0)->Time, 500);
  EXPECT_EQ(Questions, (std::vector<std::string>{"Remove Start Blank: Are you sure?", "Remove Start Blank: Are you sure?"}));
}

TEST_F(CommandsTest, ActionsAndMenus) {
  Start();
  // Each row gives the expected caption, the Category property and the shortcut, an empty key
  // sequence meaning no shortcut; every listed action starts enabled.
  const struct {
    QAction* Action;
    const char* Caption;
    const char* Category;
    QKeySequence Shortcut;
  } table[] = {
      {Main->actOpen, "Open ...", "File", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {Main->actSave, "Save", "File", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {Main->actSaveAs, "Save As ...", "File", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {Main->actNavRecord, "Record", "Navigate", QKeySequence(Qt::CTRL | Qt::Key_R)},
      {Main->actNavPlay, "Play", "Navigate", QKeySequence(Qt::CTRL | Qt::Key_Space)},
      {Main->actNavStop, "Stop / Reset", "Navigate", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {Main->actPedal, "Pedal", "Navigate", QKeySequence(Qt::Key_Space)},
      {Main->actRhythmSelect, "Change Rhythm ...", "Tools", {}},
      {Main->actMetronomeShort, "Metronome (Short)", "Help", {}},
      {Main->actF[0], "F1 - Stop Rhythm", "F", QKeySequence(Qt::Key_F1)},
      {Main->actF[11], "F12", "F", QKeySequence(Qt::Key_F12)},
  };
  for (const auto& c : table) {
    EXPECT_EQ(c.Action->text().toStdString(), c.Caption);
    EXPECT_EQ(c.Action->property("Category").toString().toStdString(), c.Category);
    EXPECT_EQ(c.Action->shortcut(), c.Shortcut);
    EXPECT_TRUE(c.Action->isEnabled());
  }
  EXPECT_EQ(Main->actExportWave->toolTip().toStdString(), "to Wave-Form File ...");
  EXPECT_TRUE(Main->actLinkModeToFunc->isCheckable());
  EXPECT_TRUE(Main->actMetronomeLong->isCheckable());
  // Pause is disabled until something plays.
  EXPECT_FALSE(Main->actNavPause->isEnabled());

  // The menus in their order, separators as "-".
  const auto captions = [](const QMenu* menu) {
    std::vector<std::string> items;
    for (const QAction* a : menu->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return items;
  };
  // The menu bar holds two top-level menus, compared item by item with separators as "-".
  const QList<QAction*> menus = Main->MainMenu->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(captions(menus[0]->menu()),
            (std::vector<std::string>{"New", "New from Template ...", "New from Instrument ...", "-", "Open ...",
                                      "Guitar Chords ...", "-", "Save", "Save As ...", "-", "Import/Export", "-",
                                      "Exit"}));
  EXPECT_EQ(captions(menus[1]->menu()),
            (std::vector<std::string>{"Change Mode", "Link Modes To F6,F7,F8", "Tracks ...", "Navigate",
                                      "Change Rhythm ...", "Functions", "Music Properties ...", "-",
                                      "Metronome (Long)", "Metronome (Short)", "Remove Start Blank", "Options ...",
                                      "-", "About ..."}));
  // F8 .. F10 have buttons only on a tall window; F11 and F12 none.
  for (size_t i = 0; i < Main->btnF.size(); ++i) EXPECT_EQ(Main->btnF[i]->defaultAction(), Main->actF[i]);
}

TEST_F(CommandsTest, ShortcutsReachTheirActions) {
  Start();
  // Key shortcuts reach the actions only once the window is active, so the test waits for that
  // before sending keys.
  Main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  QList<QAction*> withKeys;
  for (QAction* action : Main->actions())
    if (!action->shortcut().isEmpty()) withKeys.push_back(action);
  // 19 actions carry a shortcut; each is pressed once and must fire exactly once.
  ASSERT_EQ(withKeys.size(), 19);
  for (QAction* action : withKeys) {
    // Save and Save As would ask for a name, Open too: the hook cancels them.
    int32_t triggered = 0;
    const auto connection = QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    // Only the first key combination of each shortcut is sent.
    const QKeyCombination key = action->shortcut()[0];
    QTest::keyClick(Main.get(), key.key(), key.keyboardModifiers());
    EXPECT_EQ(triggered, 1) << action->objectName().toStdString();
    QObject::disconnect(connection);
    // Stop again, so that the next key finds Play enabled.
    Main->actNavStopExecute(nullptr);
  }
}

}  // namespace
