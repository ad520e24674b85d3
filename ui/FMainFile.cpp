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

// Each dialog is owned by this window and lives until FreeFileDialogs; a filter string pairs a
// label with its pattern, separated by bars. The vibrate callback reads frmMain when it is called
// and gives 0 while there is no main window.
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
    // Deleting through the field's address and then nulling the field lets a second call do
    // nothing, and makes ExecuteDialog refuse the dialog afterwards.
    delete *dialog;
    *dialog = nullptr;
  }
}

// Returns false both for a missing dialog and for a cancelled one; FileName is written only when
// the dialog is accepted.
bool TfrmMain::ExecuteDialog(TfrmFileDialog* Dialog, std::string& FileName) {
  if (!Dialog || !Dialog->Execute()) return false;
  FileName = Dialog->FileName();
  return true;
}

bool TfrmMain::IsModified() {
  // Modified is read under the music's lock, like the other music state in this window.
  const auto lock = FMusic->Lock();
  return FMusic->Modified;
}

// True means the caller may go on: nothing is unsaved, the user chose No, or the user chose Yes
// and the save cleared Modified. Without an App the answer counts as No. After Yes, a Save As that
// was cancelled leaves the music modified, so the command is dropped.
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
  // Reopening the music's own file is the exception: the music no longer matches what
  // lies there, so it becomes untitled and no Save writes it over that file unasked.
  if (!FileName.empty() && FMusic->FileName == FileName) FMusic->FileName.clear();
  // Success shows as the music's name becoming FileName; otherwise nothing below runs and the
  // caption stays.
  FMusic->Load(FileName);
  if (FMusic->FileName != FileName) return;
  FCaption = "[" + PathName(FMusic->FileName, psNative) + "]";
  // A template keeps its name in the caption, but the music becomes untitled, so a later Save goes
  // through Save As instead of writing over the template.
  if (IndexOfExtList(FileName, TemplateExt) == 0) FMusic->FileName.clear();
}

void TfrmMain::NewMusic() { OpenMusic(AppPath(DefaultTemplateFile)); }

void TfrmMain::SaveMusic(const std::string& FileName) {
  const TWaitCursor wait;
  // actSaveExecute passes an empty name to save under the music's current name; in both cases the
  // caption is built from FMusic->FileName after the save.
  FMusic->Save(FileName);
  FCaption = "[" + PathName(FMusic->FileName, psNative) + "]";
}

void TfrmMain::DoNewFromInstrument() {
  NewMusic();
  ShowTracks(true);
  const auto lock = FMusic->Lock();
  // Cleared after ShowTracks returns, so a fresh music that is then left alone raises no save
  // question.
  FMusic->Modified = false;
}

void TfrmMain::DoImportMIDI(const std::string& FileName) {
  {
    const TWaitCursor wait;
    FMusic->ImportMIDI(FileName);
  }
  // Cleared after the inner block has ended the wait cursor; the imported music is untitled, so
  // Save asks for a name.
  FMusic->FileName.clear();
}

void TfrmMain::FileCommand(TfrmFileDialog* Dialog, const std::string& Title,
                           void (TfrmMain::*Action)(const std::string&)) {
  // The file is chosen before the save question, so cancelling the dialog never asks about saving;
  // Action, OpenMusic or DoImportMIDI, runs only when both steps agree.
  RunStep([&] {
    std::string name;
    if (ExecuteDialog(Dialog, name) && SaveQuestion(Title)) (this->*Action)(name);
  });
}

void TfrmMain::actNewExecute(QObject* /*Sender*/) {
  RunStep([this] {
    if (SaveQuestion("New")) NewMusic();
  });
}

void TfrmMain::actNewFromTemplateExecute(QObject* /*Sender*/) {
  FileCommand(FNewFromTemplateDialog, "New from Template", &TfrmMain::OpenMusic);
}

void TfrmMain::actNewFromInstrumentExecute(QObject* /*Sender*/) {
  RunStep([this] {
    if (SaveQuestion("New")) DoNewFromInstrument();
  });
}

void TfrmMain::actOpenExecute(QObject* /*Sender*/) { FileCommand(FOpenDialog, "Open", &TfrmMain::OpenMusic); }

void TfrmMain::actSaveExecute(QObject* /*Sender*/) {
  RunStep([this] {
    // An untitled music goes through the Save As dialog.
    if (FMusic->FileName.empty()) actSaveAsExecute(nullptr);
    else SaveMusic(std::string());
  });
}

void TfrmMain::actSaveAsExecute(QObject* /*Sender*/) {
  RunStep([this] {
    std::string name;
    if (ExecuteDialog(FSaveDialog, name)) SaveMusic(name);
  });
}

void TfrmMain::actImportMIDIExecute(QObject* /*Sender*/) {
  // The import asks its save question under the title Open.
  FileCommand(FImportMidiDialog, "Open", &TfrmMain::DoImportMIDI);
}
