// The main window with its tracks and properties dialogs: the test acts inside a shown
// dialog, and the file dialogs take the names the test gives them.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>

#include "filebrowser/qt/FFileDialog.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/FProperties.h"
#include "ui/FTracks.h"

class DialogTest : public MainWindowTest {
protected:
  DialogTest() {
    OnShowModal = [this](TForm* form) -> int32_t {
      if (auto* dialog = qobject_cast<TfrmFileDialog*>(form)) return AnswerFileDialog(*dialog);
      if (form == frmTracks.data() && InTracks) {
        InTracks(*frmTracks);
        return mrCancel;
      }
      if (form == frmProperties.data() && InProperties) {
        InProperties(*frmProperties);
        return mrOK;
      }
      return mrCancel;
    };
  }

  // The tracks dialog from the main window's command, with body run while it is shown;
  // the clean-up has run when this returns.
  void RunTracks(std::function<void(TfrmTracks&)> body) {
    InTracks = std::move(body);
    Main->actTracksExecute(Main->actTracks);
    InTracks = nullptr;
  }

  // The next file name the test gave, typed and confirmed; Cancel when there is none.
  int32_t AnswerFileDialog(TfrmFileDialog& dialog) {
    FileDialogs.push_back(dialog.lblCaption->text().toStdString());
    if (Files.empty()) return mrCancel;
    dialog.edtFileName->setText(QString::fromStdString(Files.front()));
    Files.pop_front();
    dialog.actOkExecute();
    return dialog.ModalResult();
  }

  TTrack& Track(int32_t index) { return *Main->Music().Tracks->GetTrack(index); }
  TTracks& Tracks() { return *Main->Music().Tracks; }

  std::deque<std::string> Files;
  std::vector<std::string> FileDialogs;
  std::function<void(TfrmTracks&)> InTracks;
  std::function<void(TfrmProperties&)> InProperties;
};
