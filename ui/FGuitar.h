// The guitar chord dialog: the 64 chords of the table in an owner-drawn list, the name
// and frets of the selected one in two fields that write back at every change, chord
// files opened and saved, and the default chords restored.
#pragma once

#include <cstdint>

#include <QPointer>

#include "ui/DialogParts.h"
#include "ui/GuitarChords.h"

class QAction;
class QLineEdit;
class QMenu;
class TfrmFileDialog;

class TfrmGuitar : public TDialogForm {
  Q_OBJECT

public:
  // Creates the controls and runs FormCreate.
  explicit TfrmGuitar(QWidget* Owner);
  // Runs FormDestroy.
  ~TfrmGuitar() override;

  void FormCreate(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void FormResize() override;
  void edtDataChange(QObject* Sender);
  void edtDataEnter(QObject* Sender);
  void lsbChordClick(QObject* Sender);
  void lsbChordDrawItem(QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected);
  void actOpenExecute(QObject* Sender);
  void actSaveAsExecute(QObject* Sender);
  void actRestoreDefaultsExecute(QObject* Sender);
  void mniBackClick(QObject* Sender);

  TfrmFileDialog* OpenDialog() const { return FOpenDialog; }
  TfrmFileDialog* SaveDialog() const { return FSaveDialog; }

  QLabel* lblCaption = nullptr;
  TPanel* pnlSeparator0 = nullptr;
  QWidget* pnlEdit = nullptr;
  TPanel* pnlCat = nullptr;
  QLineEdit* edtName = nullptr;
  QLineEdit* edtData = nullptr;
  TOwnerDrawList* lsbChord = nullptr;
  QAction* mniBack = nullptr;
  QMenu* mniCancel = nullptr;  // "File"
  QAction* actOpen = nullptr;
  QAction* actSaveAs = nullptr;
  QAction* actRestoreDefaults = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The chord of the selected row; null when no row is selected.
  TGuitarChord* SelectedChord();
  // After a file replaced chords: the list drawn again, row 0 selected and in the fields.
  void ShowFirstChord();

  TfrmFileDialog* FOpenDialog = nullptr;
  TfrmFileDialog* FSaveDialog = nullptr;
};

// Creates the dialog on first use (kept with the main window) and shows it.
void ShowGuitarChords();
// The dialog, once it has been shown.
TfrmGuitar* GuitarDialog();
