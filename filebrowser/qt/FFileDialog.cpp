/*
 * Shows an open or save dialog over one folder: a menu with Ok and Cancel, a name panel with the
 * up button, name edit and filter box, a folder line, and a list painted by a row delegate.
 * LoadDirectory refills FFiles with the sorted folders and then the files matching FMask, and
 * mirrors it row for row into lsbFile, so a list row is also an index into FFiles and its records.
 * Keys and taps reach the handlers through TFileListBox. Ok sets mrOK, and FormCloseQuery turns
 * that back into mrNone unless the typed or selected name resolves to an acceptable file; a folder
 * or wildcard name reloads the list instead. FormResize places each control from FileDialogLayout.
 */
#include "filebrowser/qt/FFileDialog.h"

#include <cmath>
#include <utility>

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>

#include "common/DataFiles.h"
#include "common/Utils.h"
#include "common/Words.h"
#include "common/qt/App.h"
#include "common/qt/Drawing.h"
#include "common/qt/RowDelegate.h"
#include "platform/DirList.h"
#include "platform/Files.h"

// When set, ShowModal shows the dialog and takes the result from this function instead of running
// a modal loop.
std::function<int32_t(TfrmFileDialog& Dialog)> TfrmFileDialog::ExecuteHook;

namespace {

const TCharSet Wildcards{'*', '?'};
const char DesignFilter[] = "All Files|*.*;*";
const char EveryEntry[] = "*.*;*";
constexpr int32_t NameLength = 128;
constexpr int32_t PictureWidth = 32;
constexpr uint32_t SeparatorColor = 0x00FFFF;  // yellow
const QColor GreyText(160, 160, 160);

// Empty until SetFileDialogVibrate stores a provider; Execute then passes 0.
std::function<int32_t()>& VibrateProvider() {
  static std::function<int32_t()> provider;
  return provider;
}

// Names are kept as file-system bytes in FFiles and converted only at the widgets, using the local
// file-name encoding.
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string PathBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString Latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QImage LoadImage(const char* name) { return QImage(PathText(AppPath(name))); }

// The date part in the short date format; empty for no date.
std::string DateText(TDateTime value) {
  // No time (-1.0), a non-finite value or one far outside the date range gives an empty text.
  if (value == -1.0 || !std::isfinite(value) || std::fabs(value) > 3.0e6) return std::string();
  // Day 0 is 30 December 1899, and trunc drops the time of day, so 1.75 shows as 31 December 1899.
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(value)));
  return QLocale().toString(date, QLocale::ShortFormat).toStdString();
}

QWidget* Line(QWidget* parent, uint32_t color) {
  auto* line = new QWidget(parent);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, ColorOfTColor(color));
  line->setPalette(palette);
  return line;
}

void Place(QWidget* widget, const TControlBounds& b) { widget->setGeometry(b.Left, b.Top, b.Width, b.Height); }

bool CanFocus(const QWidget* widget) {
  return widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}

// The list hands its keys and taps to the dialog's handlers.
class TFileListBox : public QListWidget {
public:
  TFileListBox(TfrmFileDialog* dialog, QWidget* parent) : QListWidget(parent), FDialog(dialog) {}

protected:
  // Keys the dialog handles are consumed; any other key gets the list's own navigation.
  void keyPressEvent(QKeyEvent* event) override {
    if (FDialog->lsbFileKeyDown(event->key())) {
      event->accept();
      return;
    }
    QListWidget::keyPressEvent(event);
  }
  // The base handler runs first so the selection has already moved when the dialog records the
  // pressed row.
  void mousePressEvent(QMouseEvent* event) override {
    QListWidget::mousePressEvent(event);
    FDialog->lsbFileMouseDown(event->button(), event->position().toPoint());
  }
  // The second press of a double click comes as a double click.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QListWidget::mouseDoubleClickEvent(event);
    FDialog->lsbFileMouseDown(event->button(), event->position().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QListWidget::mouseReleaseEvent(event);
    FDialog->lsbFileMouseUp(event->button(), event->position().toPoint());
  }

private:
  TfrmFileDialog* FDialog;
};

}  // namespace

void SetFileDialogVibrate(std::function<int32_t()> Provider) { VibrateProvider() = std::move(Provider); }

TfrmFileDialog::TfrmFileDialog(QWidget* Owner, TFileDialogKind Kind, const std::string& Filter,
                               const std::string& Title, bool MultiSelect)
    : TForm(Owner), FKind(Kind) {
  setWindowTitle(QStringLiteral("Corvellina"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

  actOk = new QAction(QStringLiteral("Ok"), this);
  actOk->setToolTip(QStringLiteral("Ok"));
  actCancel = new QAction(QStringLiteral("Cancel"), this);
  actCancel->setShortcut(QKeySequence(Qt::Key_Escape));
  actUp = new QAction(QStringLiteral("Up"), this);
  connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
  connect(actCancel, &QAction::triggered, this, [this] { actCancelExecute(); });
  connect(actUp, &QAction::triggered, this, [this] { actUpExecute(); });
  MainMenu = new QMenuBar(this);
  MainMenu->setNativeMenuBar(false);
  MainMenu->addAction(actOk);
  MainMenu->addAction(actCancel);

  lblCaption = NewCaptionLabel(this, QStringLiteral("-"));
  pnlSeparator0 = Line(this, SeparatorColor);

  pnlFileName = new QWidget(this);
  btnUp = new QToolButton(pnlFileName);
  btnUp->setDefaultAction(actUp);
  btnUp->setAutoRaise(true);
  btnUp->setToolButtonStyle(Qt::ToolButtonIconOnly);
  btnUp->setFocusPolicy(Qt::NoFocus);
  edtFileName = new QLineEdit(pnlFileName);
  edtFileName->setMaxLength(NameLength);
  cmbMask = new QComboBox(pnlFileName);
  cmbMask->setEditable(false);
  connect(cmbMask, &QComboBox::activated, this, [this](int index) { cmbMaskSelect(index); });

  lblRoot = new QLabel(QStringLiteral("-"), this);
  lblRoot->setTextFormat(Qt::PlainText);
  {
    QFont font = lblRoot->font();
    font.setPixelSize(11);
    lblRoot->setFont(font);
  }
  Panel4 = Line(this, 0);

  lsbFile = new TFileListBox(this, this);
  lsbFile->setFrameShape(QFrame::NoFrame);
  lsbFile->setUniformItemSizes(true);
  lsbFile->setSelectionMode(MultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  lsbFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Rows are painted by lsbFileDrawItem, and each row's height is read from FRowHeight, which
  // FormResize keeps current.
  FDelegate = new TRowDelegate(
      this, [this](QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected) {
        lsbFileDrawItem(Canvas, Index, Rect, Selected);
      },
      [this] { return FRowHeight; });
  lsbFile->setItemDelegate(FDelegate);
  // After the selection has moved; the current row may move before or after it.
  connect(lsbFile, &QListWidget::itemSelectionChanged, this, [this] { lsbFileClick(); });

  ImageList1[0] = LoadImage(FolderPictureFile);
  ImageList1[1] = LoadImage(FilePictureFile);
  btnUp->setIcon(GlyphStripIcon(LoadImage(FileDialogUpFile), FileDialogGlyphSize));
  btnUp->setIconSize(QSize(FileDialogGlyphSize, FileDialogGlyphSize));

  // A non-empty filter gets a trailing "|", so a last description without a mask becomes an entry
  // with an empty mask instead of being dropped. "A|x|B|" gives (A, x) and (B, "").
  FFilters = ParseFilter(Filter.empty() ? std::string(DesignFilter) : Filter + "|");
  for (const TFilterEntry& entry : FFilters) cmbMask->addItem(Latin1(entry.Description));
  cmbMask->setCurrentIndex(FFilters.empty() ? -1 : 0);
  FDirectory = DialogFolder(AppPath());
  FMask = FFilters.empty() ? std::string() : FFilters.front().Mask;
  if (!Title.empty()) lblCaption->setText(Latin1(" " + Title));

  OnActivate = [this](QObject*) { FormActivate(); };
  // min(240, 320) = 240 equals the layout's design size, so the scaled sizes start at their design
  // values.
  resize(240, 320);
}

TfrmFileDialog::~TfrmFileDialog() = default;

// With several rows selected, the current row wins when it is itself selected, otherwise the first
// selected row. Nothing selected, or a row past FFiles, gives -1.
int32_t TfrmFileDialog::SelectedIndex() const {
  const QList<QListWidgetItem*> items = lsbFile->selectedItems();
  if (items.isEmpty()) return -1;
  QListWidgetItem* current = lsbFile->currentItem();
  const int row = lsbFile->row(current && current->isSelected() ? current : items.front());
  return row < FFiles.Count() ? row : -1;
}

std::string TfrmFileDialog::NameText() const { return PathBytes(edtFileName->text()); }

void TfrmFileDialog::SetNameText(const std::string& name) { edtFileName->setText(PathText(name)); }

// No selection or an index out of range gives an empty mask, and WithFilterExtension then leaves
// the name alone.
std::string TfrmFileDialog::SelectedFilterMask() const {
  const int index = cmbMask->currentIndex();
  if (index < 0 || static_cast<size_t>(index) >= FFilters.size()) return std::string();
  return FFilters[static_cast<size_t>(index)].Mask;
}

// The folder is reread on every Execute, so a reopened dialog shows the folder's present contents.
bool TfrmFileDialog::Execute() {
  LoadDirectory(FDirectory, FMask);
  // The dialog covers the window it was opened from, as on the device's screen.
  if (App) App->CoverTopForm(this);
  const int32_t result = App ? App->ShowModal(this) : ShowModal();
  if (result == mrOK && App) {
    const auto& provider = VibrateProvider();
    App->Vibrate(provider ? provider() : 0);
  }
  return result == mrOK;
}

// The hook is copied before the call, so it still runs if it reassigns ExecuteHook. The modal
// result is cleared first so that only the hook's value counts.
int32_t TfrmFileDialog::ShowModal() {
  if (!ExecuteHook) return TForm::ShowModal();
  const auto hook = ExecuteHook;
  SetModalResult(mrNone);
  show();
  const int32_t result = hook(*this);
  hide();
  SetModalResult(result);
  return result;
}

// Besides returning the path, this writes a name that gained the filter's extension back into the
// edit.
std::string TfrmFileDialog::FileName() {
  const std::string typed = NameText();
  const std::string name = WithFilterExtension(typed, SelectedFilterMask());
  if (name != typed) SetNameText(name);
  return DialogFileName(FDirectory, name);
}

// Painting is paused and the list's signals are blocked while it is rebuilt, so
// itemSelectionChanged does not fire for each added row. The first pass lists only folders under
// every mask and frees the old records through sfClear; after sorting, the files matching FMask
// are appended in the order the scan returns them.
void TfrmFileDialog::LoadDirectory(const std::string& Folder, const std::string& Mask) {
  lsbFile->setUpdatesEnabled(false);
  {
    const QSignalBlocker blocker(lsbFile);
    FDirectory = Folder;
    FMask = Mask;
    FindFilesInPath(FDirectory, MakeSearchFilter(EveryEntry, -1, std::string(), -1), FFiles,
                    sfObjects | sfFolders | sfClear, 0);
    SortFileList(FFiles);
    FindFilesInPath(FDirectory, MakeSearchFilter(FMask, -1, std::string(), -1), FFiles, sfObjects | sfFiles, 0);
    lsbFile->clear();
    for (const std::string& name : FFiles.Strings) lsbFile->addItem(PathText(name));
    if (lsbFile->count() > 0) lsbFile->setCurrentRow(0);
  }
  // With signals back on, the name edit is filled once from the current row.
  if (lsbFile->count() > 0) lsbFileClick();
  lblRoot->setText(PathText(FolderLine(FDirectory)));
  lsbFile->setUpdatesEnabled(true);
  if (isActiveWindow() && CanFocus(lsbFile)) lsbFile->setFocus();
}

// Selecting a folder, or nothing, empties the name edit; selecting a file puts its name there.
void TfrmFileDialog::lsbFileClick() {
  const int32_t i = SelectedIndex();
  if (i < 0 || IsFolderEntry(*FFiles.Objects[static_cast<size_t>(i)])) edtFileName->clear();
  else SetNameText(FFiles.Strings[static_cast<size_t>(i)]);
}

// A folder is always entered. A file is accepted only when Accept is set, as for Enter and taps
// but not for the Right key.
void TfrmFileDialog::OpenSelected(bool Accept) {
  const int32_t i = SelectedIndex();
  if (i < 0) return;
  if (IsFolderEntry(*FFiles.Objects[static_cast<size_t>(i)]))
    LoadDirectory(JoinPath(FDirectory, FFiles.Strings[static_cast<size_t>(i)], psNative), FMask);
  else if (Accept)
    actOkExecute();
}

void TfrmFileDialog::actOkExecute() {
  SetModalResult(mrOK);
  // Without a modal loop (a test hook drives the dialog) nobody else asks.
  if (!InModalRun()) FormCloseQuery();
}

void TfrmFileDialog::actCancelExecute() { SetModalResult(mrCancel); }

// At the root, PathDir returns the folder itself and nothing happens. Otherwise the folder just
// left is made current in the parent's list, e.g. /home/user/docs puts the row of docs in
// /home/user; signals stay blocked so the name edit keeps what LoadDirectory left. A folder not
// found leaves no selection.
void TfrmFileDialog::actUpExecute() {
  const std::string parent = PathDir(FDirectory, psNative);
  if (parent == FDirectory) return;
  const std::string left = PathName(FDirectory, psNative);
  LoadDirectory(parent, FMask);
  const QSignalBlocker blocker(lsbFile);
  for (int32_t i = 0; i < FFiles.Count(); ++i) {
    if (FFiles.Strings[static_cast<size_t>(i)] != left) continue;
    lsbFile->setCurrentRow(i);
    return;
  }
  lsbFile->setCurrentRow(-1);
  lsbFile->clearSelection();
}

void TfrmFileDialog::cmbMaskSelect(int Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= FFilters.size()) return;
  LoadDirectory(FDirectory, FFilters[static_cast<size_t>(Index)].Mask);
}

void TfrmFileDialog::FormActivate() {
  if (CanFocus(lsbFile)) lsbFile->setFocus();
}

// Only an Ok close is checked, and the result is reset to mrNone so that it ends as mrOK only when
// a file is accepted below. Returning false keeps the dialog open.
bool TfrmFileDialog::FormCloseQuery() {
  if (ModalResult() != mrOK) return true;
  SetModalResult(mrNone);
  std::string name = Trim(NameText());
  SetNameText(name);
  const int32_t selected = SelectedIndex();
  if (name.empty() && selected >= 0) {
    // A folder is entered by its path; a file is taken by its own name.
    const std::string& line = FFiles.Strings[static_cast<size_t>(selected)];
    name = IsFolderEntry(*FFiles.Objects[static_cast<size_t>(selected)]) ? JoinPath(FDirectory, line, psNative) : line;
    SetNameText(name);
  }
  if (name.empty()) return false;
  // A name such as "*.log" becomes the list's mask for the current folder, and the filter box
  // keeps its entry.
  if (ContainsChars(name, Wildcards)) {
    LoadDirectory(FDirectory, name);
    return false;
  }
  // A name that names a folder by itself, then one under the current folder.
  if (DirectoryExists(name)) {
    LoadDirectory(DialogFolder(name), FMask);
    return false;
  }
  const std::string under = DialogFileName(FDirectory, name);
  if (DirectoryExists(under)) {
    LoadDirectory(DialogFolder(under), FMask);
    return false;
  }
  const std::string path = FileName();
  const auto ask = [](const char* title, const char* msg, TDialogType type, TDialogButtons buttons) -> int32_t {
    return App ? App->MessageDlg(title, msg, type, buttons) : mrCancel;
  };
  // Open needs an existing file. Save asks only when the file exists, and any answer other than
  // Yes keeps the dialog open; without App, ask returns mrCancel.
  if (FKind == dkOpen) {
    if (FileExists(path)) SetModalResult(mrOK);
    else ask("Error", "File not Found.", dtError, {dbOK});
  } else if (!FileExists(path) || ask("Warning", "File Exists! Overwrite?", dtWarning, {dbYes, dbNo}) == mrYes) {
    SetModalResult(mrOK);
  }
  return ModalResult() == mrOK;
}

void TfrmFileDialog::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  FormResize();
}

void TfrmFileDialog::FormResize() {
  const TFileDialogLayout l = FileDialogLayout(width(), height(), MainMenu->sizeHint().height());
  Place(MainMenu, l.Menu);
  Place(lblCaption, l.Caption);
  Place(pnlSeparator0, l.Separator);
  Place(pnlFileName, l.FileNamePanel);
  Place(btnUp, l.UpButton);
  Place(edtFileName, l.FileNameEdit);
  Place(cmbMask, l.MaskBox);
  Place(lblRoot, l.Root);
  Place(Panel4, l.Line);
  Place(lsbFile, l.List);
  // The list uses uniform item sizes, so the delegate is told about one row, and rows are measured
  // again only when the height has actually changed.
  if (l.RowHeight != FRowHeight) {
    FRowHeight = l.RowHeight;
    if (lsbFile->count() > 0) FDelegate->RowHeightChanged(lsbFile->model()->index(0, 0));
  }
}

void TfrmFileDialog::lsbFileDrawItem(QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected) {
  if (Index < 0 || Index >= FFiles.Count() || !FFiles.Objects[static_cast<size_t>(Index)]) return;
  const TFileInfo& info = *FFiles.Objects[static_cast<size_t>(Index)];
  const QPalette& palette = lsbFile->palette();
  Canvas.fillRect(Rect, Selected ? palette.highlight() : palette.base());
  const bool folder = IsFolderEntry(info);
  const QImage& picture = ImageList1[folder ? 0 : 1];
  // With a row height of 34, the picture sits 1 pixel down, the bold name 3 pixels down and the
  // grey detail 18 pixels down.
  if (!picture.isNull())
    DrawBitmap(picture, Canvas, Rect.left() + 1, Rect.top() + FRowHeight / 20, picture.width(), picture.height(), 255);
  const int32_t x = Rect.left() + PictureWidth + 2;
  const int32_t textWidth = MaxValue(Rect.right() - x, 0);
  QFont font = lsbFile->font();
  font.setBold(true);
  Canvas.setFont(font);
  const QColor text = Selected ? palette.highlightedText().color() : palette.text().color();
  // Hidden and system entries stay grey even when selected.
  Canvas.setPen(IsGreyEntry(info) ? GreyText : text);
  Canvas.drawText(QRect(x, Rect.top() + FRowHeight / 10, textWidth, FRowHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                  PathText(FFiles.Strings[static_cast<size_t>(Index)]));
  font.setBold(false);
  Canvas.setFont(font);
  Canvas.setPen(GreyText);
  Canvas.drawText(QRect(x, Rect.top() + FRowHeight / 2 + 1, textWidth, FRowHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                  QString::fromStdString(FileRowDetail(info, DateText(info.Modified))));
}

// Left goes up a folder and Right enters a selected folder without accepting a file; other keys
// fall through to the list.
bool TfrmFileDialog::lsbFileKeyDown(int Key) {
  switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OpenSelected(true); return true;
    case Qt::Key_Left: actUpExecute(); return true;
    case Qt::Key_Right: OpenSelected(false); return true;
    default: return false;
  }
}

void TfrmFileDialog::lsbFileMouseDown(Qt::MouseButton /*Button*/, const QPoint& Pos) {
  const QModelIndex index = lsbFile->indexAt(Pos);
  FDownIndex = index.isValid() ? index.row() : -1;
}

// A file opens only when the left button is released over the same row it was pressed on, and that
// row is the selected one. A drag to another row does nothing, while a single tap enters a folder
// or accepts a file.
void TfrmFileDialog::lsbFileMouseUp(Qt::MouseButton Button, const QPoint& Pos) {
  if (Button != Qt::LeftButton) return;
  const int32_t selected = SelectedIndex();
  if (selected < 0 || selected != FDownIndex) return;
  const QModelIndex index = lsbFile->indexAt(Pos);
  if (!index.isValid() || index.row() != selected) return;
  OpenSelected(true);
}
