// The program's own open and save dialog: one folder at a time, its folders first and
// then the files of the selected filter; the name field takes a file name, a folder
// or a mask. An instance keeps its folder, mask and name between calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <QImage>

#include "common/qt/Forms.h"
#include "filebrowser/FileDialogModel.h"
#include "filebrowser/FileSearch.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPainter;
class QToolButton;
class TRowDelegate;

class TfrmFileDialog : public TForm {
  Q_OBJECT

public:
  // filter: "description|mask|description|mask..."; empty keeps "All Files". The
  // title shows in the title line; the dialog starts in the program folder.
  TfrmFileDialog(QWidget* Owner, TFileDialogKind Kind, const std::string& Filter, const std::string& Title,
                 bool MultiSelect = false);
  ~TfrmFileDialog() override;

  // Lists the kept folder again, shows the dialog through App->ShowModal and, when
  // it closed with OK, vibrates for the length the vibration setting gives.
  bool Execute();
  // The chosen path. The filter's extension is added to a name without one, in the
  // name field as well.
  std::string FileName();
  void LoadDirectory(const std::string& Folder, const std::string& Mask);
  // Enters the selected folder, or confirms a selected file as OK when Accept is set.
  void OpenSelected(bool Accept);

  void actOkExecute();
  void actCancelExecute();
  void actUpExecute();
  void cmbMaskSelect(int Index);
  void FormActivate();
  // Examines an OK: navigates, refuses or confirms; true when the dialog may close.
  bool FormCloseQuery();
  void FormResize();
  void lsbFileClick();
  void lsbFileDrawItem(QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected);
  // Enter, Left and Right; true when the key was used.
  bool lsbFileKeyDown(int Key);
  void lsbFileMouseDown(Qt::MouseButton Button, const QPoint& Pos);
  void lsbFileMouseUp(Qt::MouseButton Button, const QPoint& Pos);

  TFileDialogKind Kind() const { return FKind; }
  // The folder shown and the mask of its files.
  const std::string& Directory() const { return FDirectory; }
  const std::string& Mask() const { return FMask; }
  int32_t DownIndex() const { return FDownIndex; }
  // The rows: names with their records.
  const TFileList& Files() const { return FFiles; }
  // The selected row; -1 for none.
  int32_t SelectedIndex() const;
  int32_t RowHeight() const { return FRowHeight; }

  QMenuBar* MainMenu = nullptr;
  QAction* actOk = nullptr;
  QAction* actCancel = nullptr;
  QAction* actUp = nullptr;
  QLabel* lblCaption = nullptr;
  QWidget* pnlSeparator0 = nullptr;
  QWidget* pnlFileName = nullptr;
  QToolButton* btnUp = nullptr;
  QLineEdit* edtFileName = nullptr;
  QComboBox* cmbMask = nullptr;
  QLabel* lblRoot = nullptr;
  QWidget* Panel4 = nullptr;
  QListWidget* lsbFile = nullptr;
  // Index 0 a folder, 1 a file; a picture missing from the program folder stays null.
  std::array<QImage, 2> ImageList1;

  // Test hook: when set, it is called with the shown dialog (on the modal stack, with
  // the title) in place of its modal run, and its result is the run's result. There is
  // no modal loop meanwhile, so an OK is examined at once: ModalResult() is then mrOK,
  // or mrNone when the dialog would have stayed open.
  static std::function<int32_t(TfrmFileDialog& Dialog)> ExecuteHook;

  int32_t ShowModal() override;

protected:
  bool CloseQuery() override { return FormCloseQuery(); }
  void resizeEvent(QResizeEvent* event) override;

private:
  std::string NameText() const;
  void SetNameText(const std::string& name);
  std::string SelectedFilterMask() const;

  TFileDialogKind FKind = dkOpen;
  std::string FDirectory;
  std::string FMask;
  int32_t FDownIndex = -1;
  TFileList FFiles;
  std::vector<TFilterEntry> FFilters;
  int32_t FRowHeight = 34;
  TRowDelegate* FDelegate = nullptr;
};

// Where the dialog reads the length of its vibration on OK, in milliseconds (the main
// window's "Vibrate" setting). Without a provider the length is 0.
void SetFileDialogVibrate(std::function<int32_t()> Provider);
