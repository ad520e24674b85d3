// The music file commands of the main window.
#include <string>

#include "common/Utils.h"
#include "common/qt/App.h"
#include "filebrowser/qt/FFileDialog.h"
#include "ui/DataFiles.h"
#include "ui/FMain.h"
#include "ui/FTracks.h"

namespace {

const std::vector<std::string> TemplateExt = {"Template"};

}  // namespace

void TfrmMain::CreateFileDialogs() {
  SetFileDialogVibrate([] { return frmMain ? frmMain->Vibrate() : 0; });
  FNewFromTemplateDialog =
      new TfrmFileDialog(this, dkOpen, "Music Template (*.Template)|*.Template", "New from Template");
  FOpenDialog = new TfrmFileDialog(this, dkOpen, "Music file (*.Music)|*.Music", "Open Music");
  FSaveDialog = new TfrmFileDialog(this, dkSave, "Music file (*.Music)|*.Music|Music Template (*.Template)|*.Template",
                                   "Save Music/Template");
  FImportMidiDialog = new TfrmFileDialog(this, dkOpen, "MIDI file (*.mid)|*.mid", "Import MIDI file");
  FExportWaveDialog = new TfrmFileDialog(this, dkSave, "Wave file (*.wav)|*.wav", "Export Wave file");
}

void TfrmMain::FreeFileDialogs() {
  for (TfrmFileDialog** dialog :
       {&FNewFromTemplateDialog, &FOpenDialog, &FSaveDialog, &FImportMidiDialog, &FExportWaveDialog}) {
    delete *dialog;
    *dialog = nullptr;
  }
}

bool TfrmMain::ExecuteDialog(TfrmFileDialog* Dialog, std::string& FileName) {
  if (!Dialog || !Dialog->Execute()) return false;
  FileName = Dialog->FileName();
  return true;
}

bool TfrmMain::IsModified() {
  const auto lock = FMusic->Lock();
  return FMusic->Modified;
}

bool TfrmMain::SaveQuestion(const std::string& Title) {
  if (!IsModified()) return true;
  const uint16_t answer = App ? App->MessageDlg(Title, "Save Current Music?", dtWarning, {dbYes, dbNo, dbCancel}) : mrNo;
  switch (answer) {
    case mrYes:
      actSaveExecute(nullptr);
      return !IsModified();
    case mrNo: return true;
    default: return false;
  }
}

void TfrmMain::OpenMusic(const std::string& FileName) {
  const TWaitCursor wait;
  actNavStopExecute(nullptr);
  // A refused or damaged file leaves the music, its name and the caption as they were.
  FMusic->Load(FileName);
  if (FMusic->FileName != FileName) return;
  FCaption = "[" + PathName(FMusic->FileName, psNative) + "]";
  if (IndexOfExtList(FileName, TemplateExt) == 0) FMusic->FileName.clear();
}

void TfrmMain::NewMusic() { OpenMusic(AppPath(DefaultTemplateFile)); }

void TfrmMain::SaveMusic(const std::string& FileName) {
  const TWaitCursor wait;
  FMusic->Save(FileName);
  FCaption = "[" + PathName(FMusic->FileName, psNative) + "]";
}

void TfrmMain::DoNewFromInstrument() {
  NewMusic();
  ShowTracks(true);
  const auto lock = FMusic->Lock();
  FMusic->Modified = false;
}

void TfrmMain::DoImportMIDI(const std::string& FileName) {
  {
    const TWaitCursor wait;
    FMusic->ImportMIDI(FileName);
  }
  FMusic->FileName.clear();
}

void TfrmMain::actNewExecute(QObject* /*Sender*/) {
  if (SaveQuestion("New")) NewMusic();
}

void TfrmMain::actNewFromTemplateExecute(QObject* /*Sender*/) {
  std::string name;
  if (!ExecuteDialog(FNewFromTemplateDialog, name)) return;
  if (SaveQuestion("New from Template")) OpenMusic(name);
}

void TfrmMain::actNewFromInstrumentExecute(QObject* /*Sender*/) {
  if (SaveQuestion("New")) DoNewFromInstrument();
}

void TfrmMain::actOpenExecute(QObject* /*Sender*/) {
  std::string name;
  if (!ExecuteDialog(FOpenDialog, name)) return;
  if (SaveQuestion("Open")) OpenMusic(name);
}

void TfrmMain::actSaveExecute(QObject* /*Sender*/) {
  if (FMusic->FileName.empty()) actSaveAsExecute(nullptr);
  else SaveMusic(std::string());
}

void TfrmMain::actSaveAsExecute(QObject* /*Sender*/) {
  std::string name;
  if (ExecuteDialog(FSaveDialog, name)) SaveMusic(name);
}

void TfrmMain::actImportMIDIExecute(QObject* /*Sender*/) {
  std::string name;
  if (!ExecuteDialog(FImportMidiDialog, name)) return;
  if (SaveQuestion("Open")) DoImportMIDI(name);
}

void TfrmMain::actExportWaveExecute(QObject* /*Sender*/) { NotThereYet(actExportWave); }
