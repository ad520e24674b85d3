// The WAV export of the main window.
#include <exception>
#include <string>

#include <QAction>
#include <QCoreApplication>

#include "engine/WaveExport.h"
#include "platform/ErrorBox.h"
#include "ui/FMain.h"

void TfrmMain::EnableMusicCommands(bool Enabled) {
  for (QAction* action : {actNew, actNewFromTemplate, actNewFromInstrument, actOpen, actImportMIDI, actOptions,
                          actExportWave, actTracks})
    action->setEnabled(Enabled);
}

void TfrmMain::actExportWaveExecute(QObject* /*Sender*/) {
  if (FMusic->Exporting()) return;
  std::string name;
  if (!ExecuteDialog(FExportWaveDialog, name)) return;
  std::string error;
  {
    const TWaitCursor wait;
    EnableMusicCommands(false);
    try {
      // The window, its transport and its keys keep working between the blocks.
      ExportWave(*FMusic, name, [] { QCoreApplication::processEvents(); });
    } catch (const std::exception& e) {
      error = e.what();
    }
    EnableMusicCommands(true);
  }
  if (!error.empty()) ShowErrorBox(error);
  if (FCloseAfterExport) {
    FCloseAfterExport = false;
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
  }
}
