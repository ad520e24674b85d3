/*
 * Tests TApp against recorded or emulated device services: a registry file in a temporary folder,
 * an emulated display, recording LEDs and thread priority, and a single-instance socket. While it
 * runs, TApp keeps the screen upright and the motion sensor value at 0, and it puts the found
 * values back when destroyed. It keeps a stack of modal forms in which only the front form carries
 * the title and the activation hooks. Other tests cover a second copy, message boxes, timed
 * vibration, and hooks that answer forms.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "common/qt/App.h"
#include "common/qt/Application.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/NotificationLed.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/ThreadPriority.h"
#include "platform/qt/InputPanel.h"
#include "platform/qt/KeepAwake.h"
#include "platform/qt/SingleInstance.h"
#include "tests/support/qt/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace {

const QString Title = QStringLiteral("tarnavelle");

// Records each level asked for and reports the last one, or normal before any call.
class TRecordingPriority : public TThreadPriority {
public:
  bool SetThreadPriority(int32_t level) override {
    Levels.push_back(level);
    return true;
  }
  int32_t ThreadPriority() const override { return Levels.empty() ? THREAD_PRIORITY_NORMAL : Levels.back(); }
  std::vector<int32_t> Levels;
};

// A form whose modal run is a script instead of an event loop.
class TScriptedForm : public TForm {
public:
  std::function<int32_t()> Run;
  bool Ran = false;
  // Marks the run and returns the script's result, or mrOK without a script, so nested modal runs
  // happen inside the call.
  int32_t ShowModal() override {
    Ran = true;
    return Run ? Run() : mrOK;
  }
};

// The device services of one test: a registry file, the emulated screen, LEDs,
// a recorded thread priority and a single-instance socket in a temporary folder.
class AppServices : public ::testing::Test {
protected:
  AppServices() {
    Application.SetMainForm(&Main);
    Main.resize(240, 320);
    SetRegistryStore(&Store);
    SetThreadPriorityService(&Priority);
    SetNotificationLeds(&Leds);
    SetSingleInstance(&Instance);
  }
  // Every service pointer is cleared before the members it points to are destroyed, and the shared
  // application loses its main form.
  ~AppServices() override {
    SetRegistryStore(nullptr);
    SetDisplayService(nullptr);
    SetThreadPriorityService(nullptr);
    SetNotificationLeds(nullptr);
    SetSingleInstance(nullptr);
    TestApplication().SetMainForm(nullptr);
  }
  // Writes the registry (nothing for an empty text), then turns the screen on.
  void Device(const std::string& registry) {
    if (!registry.empty()) Dir.Write("registry.ini", registry);
    Display = std::make_unique<TEmulatedDisplay>();
    SetDisplayService(Display.get());
  }
  // Gives nullopt when the value is missing, so an absent entry differs from one holding 0.
  std::optional<int32_t> Value(TRegistryRoot root, const char* key, const char* name) {
    int32_t v = 0;
    if (!Store.ReadInteger(root, key, name, v)) return std::nullopt;
    return v;
  }
  std::optional<int32_t> AutoOrientation() { return Value(rkCurrentUser, MotionSensorKey, AutoOrientationValue); }
  std::optional<int32_t> StoredAngle() { return Value(rkLocalMachine, RotationKey, RotationAngle); }

  TApplication& Application = TestApplication();  // before any widget
  // Declared before Store and Instance, which are built from paths inside it.
  TTempDir Dir;
  TFileRegistry Store{Dir.File("registry.ini")};
  std::unique_ptr<TEmulatedDisplay> Display;
  TRecordingPriority Priority;
  TRecordingLeds Leds;
  // The socket lies in the test's temporary folder instead of the user's runtime folder.
  TLocalServerInstance Instance{QString::fromStdString(Dir.Path())};
  TForm Main;
};

struct TDeviceCase {
  std::optional<int32_t> AutoOrientation;
  std::optional<int32_t> Angle;
};

class AppDevice : public AppServices, public ::testing::WithParamInterface<TDeviceCase> {};

// The registry holds either value or neither. While the app runs, values it found read 0 and the
// display stays at DMDO_0, even after it is turned while the app is away. After destruction the
// found values and orientation return, and with neither value found no registry file is left.
TEST_P(AppDevice, HoldsTheScreenUprightAndPutsBackWhatItFound) {
  const TDeviceCase c = GetParam();
  std::string registry;
  if (c.AutoOrientation)
    registry += "[HKEY_CURRENT_USER\\ControlPanel\\MotionSensor]\nAutoOrientation=" + std::to_string(*c.AutoOrientation) + "\n";
  if (c.Angle) registry += "[HKEY_LOCAL_MACHINE\\System\\GDI\\Rotation]\nAngle=" + std::to_string(*c.Angle) + "\n";
  Device(registry);
  const int32_t foundOrientation = c.Angle ? OrientationOfAngle(*c.Angle) : DMDO_0;
  const std::optional<int32_t> wantedAuto = c.AutoOrientation ? std::optional<int32_t>(0) : std::nullopt;
  const std::optional<int32_t> uprightAngle = c.Angle ? std::optional<int32_t>(0) : std::nullopt;
  // The display is set at start unless it already stands upright.
  const int32_t setAtStart = foundOrientation == DMDO_0 && c.Angle ? 0 : 1;
  int deactivations = 0;
  {
    TApp app(Title, 0, 0, true);
    ASSERT_FALSE(app.Terminated());
    EXPECT_EQ(app.SavedAutoOrientation(), c.AutoOrientation.value_or(-1));
    EXPECT_EQ(app.SavedAngle(), c.Angle.value_or(-1));
    EXPECT_EQ(AutoOrientation(), wantedAuto);
    EXPECT_EQ(Display->Orientation(), DMDO_0);
    EXPECT_EQ(Display->ChangeCount(), setAtStart);
    EXPECT_EQ(StoredAngle(), uprightAngle);
    // Construction raises the priority once. Deactivation drops it to idle and activation raises
    // it again.
    EXPECT_EQ(Priority.Levels, std::vector<int32_t>{THREAD_PRIORITY_ABOVE_NORMAL});
    EXPECT_EQ(app.TopForm(), nullptr);
    app.OnDeactivate = [&](QObject* sender) {
      EXPECT_EQ(sender, &app);
      ++deactivations;
    };

    // The first activation pushes Main, gives it the title and sets the display once more.
    app.FirstActivate(&TestApplication());
    EXPECT_TRUE(app.Active());
    EXPECT_EQ(app.StackCount(), 1);
    EXPECT_EQ(app.TopForm(), &Main);
    EXPECT_EQ(Main.windowTitle(), Title);
    EXPECT_EQ(Display->ChangeCount(), setAtStart + 1);
    EXPECT_EQ(AutoOrientation(), wantedAuto);

    // Away: the user turns the screen and switches the sensor back on meanwhile.
    ASSERT_TRUE(Main.OnDeactivate);
    // Calls the hook that TApp placed on Main directly, with no real window switch.
    Main.OnDeactivate(&Main);
    EXPECT_FALSE(app.Active());
    EXPECT_EQ(deactivations, 1);
    EXPECT_EQ(Priority.ThreadPriority(), THREAD_PRIORITY_IDLE);
    Display->ChangeOrientation(DMDO_90);
    Store.WriteInteger(rkCurrentUser, MotionSensorKey, AutoOrientationValue, 1);

    // Back: upright again.
    Main.OnActivate(&Main);
    EXPECT_TRUE(app.Active());
    EXPECT_EQ(deactivations, 1);
    EXPECT_EQ(Priority.ThreadPriority(), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(Display->Orientation(), DMDO_0);
    EXPECT_EQ(AutoOrientation(), wantedAuto);
  }
  EXPECT_EQ(AutoOrientation(), c.AutoOrientation);
  EXPECT_EQ(Display->Orientation(), foundOrientation);
  EXPECT_EQ(StoredAngle(), c.Angle);
  if (!c.AutoOrientation && !c.Angle) {
    EXPECT_FALSE(FileExists(Dir.File("registry.ini")));
  }
}

// Each value is either absent or present, and the angle is either upright (0) or turned (90). The
// lambda names a case, for example AutoOrientation_absent_Angle_90.
INSTANTIATE_TEST_SUITE_P(Registry, AppDevice,
                         ::testing::Values(TDeviceCase{std::nullopt, std::nullopt}, TDeviceCase{std::nullopt, 0},
                                           TDeviceCase{std::nullopt, 90}, TDeviceCase{1, std::nullopt},
                                           TDeviceCase{1, 0}, TDeviceCase{1, 90}),
                         [](const ::testing::TestParamInfo<TDeviceCase>& info) {
                           const auto name = [](const std::optional<int32_t>& v) {
                             return v ? std::to_string(*v) : std::string("absent");
                           };
                           return "AutoOrientation_" + name(info.param.AutoOrientation) + "_Angle_" +
                                  name(info.param.Angle);
                         });

// The stored 45 leaves nothing to restore, so the only display change is the one made at start.
TEST_F(AppServices, AnAngleOfNoOrientationIsNotPutBack) {
  Device("[HKEY_LOCAL_MACHINE\\System\\GDI\\Rotation]\nAngle=45\n");
  {
    TApp app(Title, 0, 0, false);
    EXPECT_EQ(app.SavedAngle(), 45);
    EXPECT_EQ(Display->ChangeCount(), 1);
  }
  EXPECT_EQ(Display->ChangeCount(), 1);
  EXPECT_EQ(Display->Orientation(), DMDO_0);
}

// The first copy is activated and minimized. A second TApp with the same title finds it through
// the socket and ends at once, leaving the registry, display and priority untouched.
TEST_F(AppServices, ASecondInstanceEndsWithoutTouchingTheDevice) {
  const std::string registry =
      "[HKEY_CURRENT_USER\\ControlPanel\\MotionSensor]\nAutoOrientation=1\n"
      "[HKEY_LOCAL_MACHINE\\System\\GDI\\Rotation]\nAngle=90\n";
  Device(registry);
  TApp first(Title, 0, 0, true);
  first.FirstActivate(&TestApplication());
  Main.show();
  Main.setWindowState(Qt::WindowMinimized);
  const std::string stored = Dir.ReadText("registry.ini");
  const int32_t changes = Display->ChangeCount();
  const size_t levels = Priority.Levels.size();
  {
    TApp second(Title, 1, 4, true);
    EXPECT_TRUE(second.Terminated());
    EXPECT_EQ(second.TopForm(), nullptr);
  }
  EXPECT_EQ(Dir.ReadText("registry.ini"), stored);
  EXPECT_EQ(Display->ChangeCount(), changes);
  EXPECT_EQ(Priority.Levels.size(), levels);
  // The first copy brings its front window forward.
  EXPECT_TRUE(ProcessUntil([&] { return !Main.isMinimized(); }));
  EXPECT_TRUE(Main.isVisible());
}

// A pushed form takes the title and the OnActivate hook, and the forms behind lose both. After a
// pop the form beneath gets them back, while the popped form keeps its title.
TEST_F(AppServices, ModalFormsHandTheTitleOver) {
  Device("");
  TApp app(Title, 0, 0, false);
  app.FirstActivate(&TestApplication());
  TScriptedForm dialog;
  TScriptedForm box;
  int dialogActivations = 0;
  dialog.OnActivate = [&](QObject* sender) {
    EXPECT_EQ(sender, &dialog);
    ++dialogActivations;
  };
  box.Run = [&] {
    EXPECT_EQ(app.StackCount(), 3);
    EXPECT_EQ(app.TopForm(), &box);
    EXPECT_EQ(Main.windowTitle(), QString());
    EXPECT_EQ(dialog.windowTitle(), QString());
    EXPECT_EQ(box.windowTitle(), Title);
    // Only the front form carries the hooks.
    EXPECT_FALSE(Main.OnActivate);
    EXPECT_FALSE(dialog.OnActivate);
    EXPECT_TRUE(box.OnActivate);
    // The box has no handler of its own, so its hook leaves the dialog's count at 1.
    box.OnActivate(&box);
    EXPECT_EQ(dialogActivations, 1);
    return mrYes;
  };
  dialog.Run = [&] {
    EXPECT_EQ(app.TopForm(), &dialog);
    EXPECT_EQ(Main.windowTitle(), QString());
    EXPECT_EQ(dialog.windowTitle(), Title);
    // The hook calls the front form's own handler.
    dialog.OnActivate(&dialog);
    EXPECT_EQ(dialogActivations, 1);
    EXPECT_EQ(app.ShowModal(&box), mrYes);
    EXPECT_EQ(app.StackCount(), 2);
    EXPECT_EQ(dialog.windowTitle(), Title);
    EXPECT_EQ(box.windowTitle(), Title);
    EXPECT_TRUE(dialog.OnActivate);
    return mrOK;
  };
  EXPECT_EQ(app.ShowModal(&dialog), mrOK);
  EXPECT_EQ(app.StackCount(), 1);
  EXPECT_EQ(app.TopForm(), &Main);
  EXPECT_EQ(Main.windowTitle(), Title);
  // The dialog has its own handler back.
  dialog.OnActivate(&dialog);
  EXPECT_EQ(dialogActivations, 2);
  EXPECT_TRUE(app.Active());
}

// Main plus StackSize-1 chained forms fill the stack, so ShowModal of the last form returns
// mrCancel. The refused form never runs or gets the title, and the stack is unchanged.
TEST_F(AppServices, TheStackHoldsSixteenFormsAndRefusesMore) {
  Device("");
  TApp app(Title, 0, 0, false);
  app.FirstActivate(&TestApplication());
  std::vector<std::unique_ptr<TScriptedForm>> forms;
  for (int i = 0; i < TApp::StackSize; ++i) forms.push_back(std::make_unique<TScriptedForm>());
  int32_t deepest = 0;
  int32_t refused = mrNone;
  for (size_t i = 0; i + 1 < forms.size(); ++i) {
    TScriptedForm* next = forms[i + 1].get();
    forms[i]->Run = [&, next] {
      if (app.StackCount() < TApp::StackSize) return app.ShowModal(next);
      deepest = app.StackCount();
      refused = app.ShowModal(next);
      EXPECT_EQ(app.StackCount(), TApp::StackSize);
      EXPECT_EQ(app.TopForm()->windowTitle(), Title);
      return mrOK;
    };
  }
  EXPECT_EQ(app.ShowModal(forms[0].get()), mrOK);
  EXPECT_EQ(deepest, TApp::StackSize);
  EXPECT_EQ(refused, mrCancel);
  EXPECT_TRUE(forms[TApp::StackSize - 2]->Ran);
  EXPECT_FALSE(forms[TApp::StackSize - 1]->Ran);
  EXPECT_EQ(forms[TApp::StackSize - 1]->windowTitle(), QString());
  EXPECT_EQ(app.StackCount(), 1);
}

// Before FirstActivate, ShowModal still puts the form in front for its run but leaves an empty
// stack. An exception from a run leaves ShowModal only after the pop, which gives Main its title
// and hook back and returns the failing form's own handler.
TEST_F(AppServices, AnErrorInAModalRunStillUnwindsTheStack) {
  Device("");
  TApp app(Title, 0, 0, false);
  // Before the first activation the stack is empty.
  EXPECT_EQ(app.TopForm(), nullptr);
  TScriptedForm early;
  early.Run = [&] {
    EXPECT_EQ(app.TopForm(), &early);
    return mrOK;
  };
  EXPECT_EQ(app.ShowModal(&early), mrOK);
  EXPECT_EQ(app.StackCount(), 0);

  app.FirstActivate(&TestApplication());
  TScriptedForm failing;
  int own = 0;
  failing.OnDeactivate = [&](QObject*) { ++own; };
  failing.Run = [&]() -> int32_t { throw std::runtime_error("disk gone"); };
  EXPECT_THROW(app.ShowModal(&failing), std::runtime_error);
  EXPECT_EQ(app.StackCount(), 1);
  EXPECT_EQ(app.TopForm(), &Main);
  EXPECT_EQ(Main.windowTitle(), Title);
  ASSERT_TRUE(Main.OnDeactivate);
  failing.OnDeactivate(&failing);
  EXPECT_EQ(own, 1);
  Main.OnDeactivate(&Main);
  EXPECT_FALSE(app.Active());
}

// Real windows and events drive activation here. A modal dialog taking and returning the focus is
// not a deactivation, but another window is, and coming back sets the display again.
TEST_F(AppServices, ClosingAModalFormIsNoDeactivation) {
  Device("");
  TApp app(Title, 0, 0, false);
  int deactivations = 0;
  app.OnDeactivate = [&](QObject*) { ++deactivations; };
  Main.show();
  Main.activateWindow();
  // The first activation comes from the application itself.
  ASSERT_TRUE(ProcessUntil([&] { return app.StackCount() == 1 && app.Active(); }));
  EXPECT_EQ(Main.windowTitle(), Title);

  TForm dialog;
  int dialogActivations = 0;
  dialog.OnActivate = [&](QObject*) { ++dialogActivations; };
  // Fires inside the modal run, waits for the dialog's activation, then ends it with mrOK.
  QTimer::singleShot(0, &dialog, [&] {
    ProcessUntil([&] { return dialogActivations > 0; });
    dialog.SetModalResult(mrOK);
  });
  EXPECT_EQ(app.ShowModal(&dialog), mrOK);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialogActivations, 1);
  ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == &Main; }));
  EXPECT_TRUE(app.Active());
  EXPECT_EQ(deactivations, 0);
  EXPECT_EQ(Priority.ThreadPriority(), THREAD_PRIORITY_ABOVE_NORMAL);

  // Another program comes to the front, then ours again.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(ProcessUntil([&] { return !app.Active(); }));
  EXPECT_EQ(deactivations, 1);
  EXPECT_EQ(Priority.ThreadPriority(), THREAD_PRIORITY_IDLE);
  const int32_t changes = Display->ChangeCount();
  Main.activateWindow();
  ASSERT_TRUE(ProcessUntil([&] { return app.Active(); }));
  EXPECT_EQ(Priority.ThreadPriority(), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_EQ(Display->ChangeCount(), changes + 1);
  EXPECT_EQ(deactivations, 1);
}

// The buttons of the box in front, top to bottom.
std::vector<QPushButton*> Buttons(QWidget* box) {
  std::vector<QPushButton*> buttons;
  for (QPushButton* b : box->findChildren<QPushButton*>()) buttons.push_back(b);
  // Sorted by y, since the layout stacks the buttons vertically.
  std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->y() < b->y(); });
  return buttons;
}

// The box is a TForm of the screen's size with a bold title and message. Its bold buttons sit
// where MessageDlgLayout puts them for 240x320. Clicking "&No" returns its result, 7, after which
// the box is destroyed and Main has the title back.
TEST_F(AppServices, MessageBoxesAreBuiltOnTheScreenOfTheProgram) {
  Device("");
  TApp app(Title, 0, 0, false);
  app.FirstActivate(&TestApplication());
  QPointer<TForm> shown;
  // A zero-time timer runs this inside MessageDlg's modal run.
  QTimer::singleShot(0, [&] {
    shown = app.TopForm();
    ASSERT_NE(shown, &Main);
    EXPECT_EQ(shown->windowTitle(), Title);
    EXPECT_EQ(Main.windowTitle(), QString());
    EXPECT_EQ(shown->size(), QSize(240, 320));
    const auto labels = shown->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    for (QLabel* label : labels) {
      const bool isTitle = label->text() == QStringLiteral("Close");
      EXPECT_EQ(label->pos(), isTitle ? QPoint(24, 24) : QPoint(24, 48)) << label->text().toStdString();
      EXPECT_EQ(label->font().bold(), isTitle);
    }
    const auto buttons = Buttons(shown);
    ASSERT_EQ(buttons.size(), 3u);
    const char* captions[] = {"&Yes", "&No", "&Cancel"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(buttons[i]->text().toStdString(), captions[i]);
      EXPECT_EQ(buttons[i]->geometry(), QRect(24, 120 + 52 * static_cast<int>(i), 192, 48));
      EXPECT_TRUE(buttons[i]->font().bold());
    }
    QTest::mouseClick(buttons[1], Qt::LeftButton);
  });
  EXPECT_EQ(app.MessageDlg("Close", "Save Current Music?", dtWarning, {dbYes, dbNo, dbCancel}), 7);
  EXPECT_TRUE(shown.isNull());
  EXPECT_EQ(Main.windowTitle(), Title);
  EXPECT_EQ(app.StackCount(), 1);
}

// Both lists give 2. The empty list's single button has no caption or kind, so clicking it yields
// no result and the close still decides.
TEST_F(AppServices, AMessageBoxClosedWithoutAButtonGivesTwo) {
  Device("");
  TApp app(Title, 0, 0, false);
  app.FirstActivate(&TestApplication());
  for (const TDialogButtons& buttons : {TDialogButtons{dbYes, dbNo}, TDialogButtons{}}) {
    QTimer::singleShot(0, [&] {
      TForm* box = app.TopForm();
      const auto shown = Buttons(box);
      ASSERT_FALSE(shown.empty());
      // A button without a kind gives no result.
      if (shown[0]->text().isEmpty()) QTest::mouseClick(shown[0], Qt::LeftButton);
      box->close();
    });
    EXPECT_EQ(app.MessageDlg("Error", "File not Found.", dtError, buttons), 2);
  }
}

// Vibrate switches LED 1 on and starts a single-shot timer to switch it off, so no sleep is
// recorded. Times of 0 or less switch on and off at once, and times over MaxVibrateMs are cut to
// it.
TEST_F(AppServices, AVibrationWaitsOnATimerNotOnTheThread) {
  Device("");
  using TCalls = std::vector<std::pair<int32_t, int32_t>>;
  const TCalls on{{1, LedOn}};
  const TCalls onOff{{1, LedOn}, {1, LedOff}};
  TFakeClock clock;
  {
    TApp app(Title, 0, 0, false);
    struct TCase {
      int32_t Ms;
      int32_t Timer;  // 0: switched off at once
    };
    const TCase cases[] = {{250, 250}, {35, 35}, {0, 0}, {-5, 0}, {5000, MaxVibrateMs}};
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Ms);
      Leds.Calls.clear();
      app.Vibrate(c.Ms);
      if (c.Timer == 0) {
        EXPECT_EQ(Leds.Calls, onOff);
        EXPECT_FALSE(app.VibrateTimer().isActive());
        continue;
      }
      // On when the call returns, and off once the time has passed.
      EXPECT_EQ(Leds.Calls, on);
      EXPECT_TRUE(app.VibrateTimer().isActive());
      EXPECT_TRUE(app.VibrateTimer().isSingleShot());
      EXPECT_EQ(app.VibrateTimer().interval(), c.Timer);
      // At the maximum the test does not wait but switches off itself.
      if (c.Timer < MaxVibrateMs) {
        EXPECT_TRUE(ProcessUntil([&] { return Leds.LedState(1) == LedOff; }));
      }
      app.VibrateOff();
    }
    // A vibration while one runs starts the time again: one switch off, at the end.
    Leds.Calls.clear();
    app.Vibrate(250);
    app.Vibrate(35);
    EXPECT_EQ(app.VibrateTimer().interval(), 35);
    EXPECT_TRUE(ProcessUntil([&] { return Leds.LedState(1) == LedOff; }));
    EXPECT_EQ(Leds.Calls, (TCalls{{1, LedOn}, {1, LedOn}, {1, LedOff}}));
    // Fifty more milliseconds show that no second switch-off follows.
    ProcessFor(50);
    EXPECT_EQ(Leds.Calls.size(), 3u);

    Leds.Calls.clear();
    app.VibrateOn();
    app.VibrateOn();
    EXPECT_EQ(Leds.LedState(1), LedOn);
    app.VibrateOff();
    EXPECT_EQ(Leds.LedState(1), LedOff);
    EXPECT_EQ(Leds.LedState(0), LedOff);
    // The end of the program switches off a vibration that still runs.
    app.Vibrate(250);
  }
  EXPECT_EQ(Leds.LedState(1), LedOff);
  EXPECT_TRUE(clock.Sleeps.empty());
  // No LED, no vibration.
  TRecordingLeds none(0);
  SetNotificationLeds(&none);
  {
    TApp app(Title, 0, 0, false);
    app.Vibrate(250);
    app.VibrateOn();
    EXPECT_FALSE(app.VibrateTimer().isActive());
  }
  EXPECT_TRUE(none.Calls.empty());
}

class TCountingKeepAwake : public TKeepAwake {
public:
  void SimulateUserActivity() override { ++Calls; }
  int Calls = 0;
};

class TRecordingPanel : public TInputPanel {
public:
  // Reports success only for SIPF_ON, so the test sees that ShowSip passes the service's answer
  // through.
  bool ShowSip(uint32_t flags) override {
    Flags.push_back(flags);
    return flags == SIPF_ON;
  }
  std::vector<uint32_t> Flags;
};

// KeepAwake and ShowSip forward to the service installed at the time of the call.
TEST_F(AppServices, KeepAwakeAndTheInputPanelGoToTheirServices) {
  Device("");
  TApp app(Title, 0, 0, false);
  TCountingKeepAwake keepAwake;
  TRecordingPanel panel;
  SetKeepAwakeService(&keepAwake);
  SetInputPanel(&panel);
  app.KeepAwake();
  EXPECT_TRUE(app.ShowSip(SIPF_ON));
  EXPECT_FALSE(app.ShowSip(SIPF_OFF));
  SetKeepAwakeService(nullptr);
  SetInputPanel(nullptr);
  EXPECT_EQ(keepAwake.Calls, 1);
  EXPECT_EQ(panel.Flags, (std::vector<uint32_t>{SIPF_ON, SIPF_OFF}));
}

// FreeApp destroys the global TApp and empties App. Destruction puts the sensor value back from 0
// to the stored 1.
TEST_F(AppServices, FreeAppEmptiesTheGlobal) {
  Device("[HKEY_CURRENT_USER\\ControlPanel\\MotionSensor]\nAutoOrientation=1\n");
  App = new TApp(Title, 0, 0, false);
  EXPECT_EQ(AutoOrientation(), 0);
  FreeApp();
  EXPECT_EQ(App, nullptr);
  EXPECT_EQ(AutoOrientation(), 1);
}

}  // namespace

namespace {

// ShowModalHook answers in place of the form's own run: the form is pushed, titled and shown, then
// hidden and popped after the hook's result. MessageDlgHook receives the title, text and button
// kinds and replaces the box, and the stack ends at 1.
TEST_F(AppServices, TestHooksAnswerFormsAndMessageBoxes) {
  Device("");
  TApp app(Title, 0, 0, false);
  app.FirstActivate(&TestApplication());
  TScriptedForm dialog;
  app.ShowModalHook = [&](TForm* form) {
    // The form is on the stack with the title, and its own run is not used.
    EXPECT_EQ(form, &dialog);
    EXPECT_EQ(app.TopForm(), &dialog);
    EXPECT_EQ(dialog.windowTitle(), Title);
    EXPECT_TRUE(dialog.isVisible());
    return mrYes;
  };
  EXPECT_EQ(app.ShowModal(&dialog), mrYes);
  EXPECT_FALSE(dialog.Ran);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(app.StackCount(), 1);

  std::vector<std::string> asked;
  app.MessageDlgHook = [&](const std::string& title, const std::string& msg, TDialogButtons buttons) -> uint16_t {
    asked.push_back(title + "|" + msg);
    EXPECT_TRUE(buttons.Contains(dbCancel));
    return 7;
  };
  EXPECT_EQ(app.MessageDlg("Close", "Save Current Music?", dtWarning, {dbYes, dbNo, dbCancel}), 7);
  EXPECT_EQ(asked, std::vector<std::string>{"Close|Save Current Music?"});
  EXPECT_EQ(app.StackCount(), 1);
}

}  // namespace
