// The program: the settings, one running copy, the main window and its message loop.
#include <cstdio>
#include <exception>
#include <memory>

#include "common/qt/App.h"
#include "common/qt/Application.h"
#include "engine/AudioSettings.h"
#include "ui/FMain.h"

int main(int argc, char** argv) {
  int result = 0;
  try {
    LoadAudioSettings();
    TApplication application(argc, argv);
    App = new TApp(QStringLiteral("tarnavelle"), 0, 0, true);
    // Another copy runs: it was asked to come forward, and this one ends.
    if (!App->Terminated()) {
      auto form = std::make_unique<TfrmMain>();
      application.SetMainForm(form.get());
      form->show();
      form->activateWindow();
      result = application.exec();
      form.reset();
    }
    SaveAudioSettings();
    FreeApp();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarnavelle: %s\n", e.what());
    return 1;
  }
  return result;
}
