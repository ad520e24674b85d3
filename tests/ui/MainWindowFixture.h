// A main window in a program folder of its own, on the offline wave device, with the
// message boxes and modal forms answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QMenuBar>
#include <QTimer>

#include "common/qt/App.h"
#include "common/qt/Application.h"
#include "platform/NotificationLed.h"
#include "platform/OfflineWave.h"
#include "platform/Registry.h"
#include "platform/qt/KeepAwake.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qt/QtTestApp.h"
#include "ui/DataFiles.h"
#include "ui/FMain.h"

class TCountingKeepAwake : public TKeepAwake {
public:
  void SimulateUserActivity() override { ++Count; }
  int32_t Count = 0;
};

// The installation data as the build made it, copied into a program folder; without the
// settings file, as on a start without settings.
inline void CopyInstallationData(const std::string& folder) {
  namespace fs = std::filesystem;
  for (const fs::directory_entry& entry : fs::directory_iterator(TARNAVELLE_INSTALLATION_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == InstalledSettingsFile) continue;
    fs::copy(entry.path(), fs::path(folder) / name, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
}

class MainWindowTest : public ::testing::Test {
protected:
  MainWindowTest() {
    CopyInstallationData(Folder.Path());
    SetRegistryStore(&Registry);
    SetNotificationLeds(&Leds);
    SetKeepAwakeService(&Awake);
    Wave.SetDevices(wdOutput, {"Test output"});
    Wave.SetDevices(wdInput, {"Test input"});
    App = new TApp(QStringLiteral("tarnavelle"), 0, 0, false);
    App->MessageDlgHook = [this](const std::string& title, const std::string& msg, TDialogButtons) -> uint16_t {
      Questions.push_back(title + ": " + msg);
      if (Answers.empty()) return 2;
      const uint16_t answer = Answers.front();
      Answers.pop_front();
      return answer;
    };
    // A form shown modally is cancelled unless the test says otherwise.
    App->ShowModalHook = [this](TForm* form) {
      Shown.push_back(form->objectName().toStdString());
      return OnShowModal ? OnShowModal(form) : 2;
    };
  }
  ~MainWindowTest() override {
    Close();
    FreeApp();
    SetRegistryStore(nullptr);
    SetNotificationLeds(nullptr);
    SetKeepAwakeService(nullptr);
  }

  // Creates the window, shows it at the client size and activates the program.
  void Start(int32_t width = 266, int32_t height = 393) {
    Main = std::make_unique<TfrmMain>();
    // The test runs the timer itself.
    Main->IdleTimer->stop();
    TestApplication().SetMainForm(Main.get());
    Main->show();
    ResizeClient(width, height);
    App->FirstActivate(&TestApplication());
  }
  void ResizeClient(int32_t width, int32_t height) {
    Main->resize(width, height + Main->MainMenu->sizeHint().height());
    ProcessEventsOnce();
    Main->Client()->resize(width, height);
    ProcessEventsOnce();
  }
  // Destroys the window as the program's end does.
  void Close() {
    if (!Main) return;
    TestApplication().SetMainForm(nullptr);
    Main.reset();
  }
  // Runs the timer n times.
  void Tick(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) Main->IdleTimerTimer(nullptr);
  }
  std::string Settings() const { return Folder.ReadText("tarnavelle.Ini"); }

  // Made before the error box is captured: the application installs its own box.
  TApplication& Application = TestApplication();
  TProgramFolder Folder;
  TErrorBoxCapture Errors;
  TFakeClock Clock;
  TOfflineWave Wave;
  TFileRegistry Registry{Folder.File("registry.ini")};
  TRecordingLeds Leds;
  TCountingKeepAwake Awake;
  std::vector<std::string> Questions;
  std::deque<uint16_t> Answers;
  std::vector<std::string> Shown;
  std::function<int32_t(TForm*)> OnShowModal;
  std::unique_ptr<TfrmMain> Main;
};
