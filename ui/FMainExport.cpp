// The WAV export of the main window.
#include <exception>
#include <string>

#include <QAction>
#include <QCoreApplication>

#include "engine/WaveExport.h"
#include "platform/ErrorBox.h"
#include "ui/FMain.h"

namespace {

// Raised between two blocks to end the export there, as a failure would: the file keeps
// what it holds behind a valid header, and the music gets its usual ending.
struct TExportStopped {};

}  // namespace

void TfrmMain::EnableMusicCommands(bool Enabled) {
  for (QAction* action : {actNew, actNewFromTemplate, actNewFromInstrument, actOpen, actImportMIDI, actOptions,
                          actExportWave, actTracks})
    action->setEnabled(Enabled);
  if (!Enabled) {
    // The export plays the music itself: of the transport, Stop ends it and the moves
    // of the position act on it; Record, Play and Pause would spoil the file.
    for (QAction* action : {actNavRecord, actNavPlay, actNavPause}) action->setEnabled(false);
    return;
  }
  MusicStateChange(this, TransportState());
}

void TfrmMain::actExportWaveExecute(QObject* /*Sender*/) {
  if (FMusic->Exporting()) return;
  std::string name;
  if (!ExecuteDialog(FExportWaveDialog, name)) return;
  std::string error;
  {
    const TWaitCursor wait;
    EnableMusicCommands(false);
    FStopExport = false;
    try {
      // The window, its transport and its keys keep working between the blocks.
      ExportWave(*FMusic, name, [this] {
        QCoreApplication::processEvents();
        if (FStopExport) throw TExportStopped();
      });
    } catch (const TExportStopped&) {
      // Stopped by the user: the file holds the blocks made so far.
    } catch (const std::exception& e) {
      error = e.what();
    }
    FStopExport = false;
    EnableMusicCommands(true);
  }
  if (!error.empty()) ShowErrorBox(error);
  if (FCloseAfterExport) {
    FCloseAfterExport = false;
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
  }
}
