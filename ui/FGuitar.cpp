/*
 * Runs the guitar chord dialog over the shared table GuitarChords. Each list row keeps its chord
 * number under Qt::UserRole and is painted by lsbChordDrawItem. Selecting a row copies that chord
 * into the name and frets fields with their signals blocked. Any later edit in either field writes
 * both fields back into the chord and repaints the list. Open and Restore Defaults load through
 * the main window and then reselect row 0, Save As writes through it, and Back closes with
 * mrCancel.
 */
#include "ui/FGuitar.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSignalBlocker>
#include <QValidator>

#include "common/Words.h"
#include "common/qt/App.h"
#include "common/qt/Drawing.h"
#include "filebrowser/qt/FFileDialog.h"
#include "platform/ErrorBox.h"
#include "platform/qt/InputPanel.h"
#include "ui/DataFiles.h"
#include "ui/FMain.h"
#include "ui/GuitarDialogModel.h"

namespace {

QPointer<TfrmGuitar> frmGuitar;

const char GuitarFilter[] = "Guitar file (*.Guitar)|*.Guitar";

// A name the chord file can hold, in 8-bit characters: one byte a character.
class TChordNameValidator : public QValidator {
public:
  using QValidator::QValidator;
  // A character beyond Latin-1 is refused before the byte check, because Latin1Bytes would turn it
  // into '?' and ChordNameAllowed would then judge different text.
  State validate(QString& input, int& /*pos*/) const override {
    for (const QChar ch : input)
      if (ch.unicode() > 0xFF) return Invalid;
    // Intermediate is never returned, so text that fails ChordNameAllowed cannot be typed at all,
    // not even on its way to a valid name.
    return ChordNameAllowed(Latin1Bytes(input)) ? Acceptable : Invalid;
  }
};

QString FretText(int32_t fret) { return fret == NoFret ? QStringLiteral("x") : QString::number(fret); }

}  // namespace

TfrmGuitar::TfrmGuitar(QWidget* Owner) : TDialogForm(Owner, "frmGuitar", GuitarDesignWidth, GuitarDesignHeight) {
  actOpen = new QAction(QStringLiteral("Open ..."), this);
  actSaveAs = new QAction(QStringLiteral("Save As ..."), this);
  actRestoreDefaults = new QAction(QStringLiteral("Restore Defaults"), this);
  for (QAction* action : {actOpen, actSaveAs, actRestoreDefaults}) action->setToolTip(action->text());
  connect(actOpen, &QAction::triggered, this, [this] { actOpenExecute(actOpen); });
  connect(actSaveAs, &QAction::triggered, this, [this] { actSaveAsExecute(actSaveAs); });
  connect(actRestoreDefaults, &QAction::triggered, this, [this] { actRestoreDefaultsExecute(actRestoreDefaults); });
  mniBack = MainMenu->addAction(QStringLiteral("Back"));
  connect(mniBack, &QAction::triggered, this, [this] { mniBackClick(mniBack); });
  mniCancel = MainMenu->addMenu(QStringLiteral("File"));
  mniCancel->addAction(actOpen);
  mniCancel->addAction(actSaveAs);
  mniCancel->addSeparator();
  mniCancel->addAction(actRestoreDefaults);

  QWidget* client = Client();
  lblCaption = NewCaptionLabel(client, QStringLiteral(" Guitar Chords  ( E, A, D, G, B, E )"));
  pnlSeparator0 = new TPanel(client, clCaptionLine);
  pnlEdit = new QWidget(client);
  pnlCat = new TPanel(pnlEdit, ChordSquareColor);
  edtName = new QLineEdit(pnlEdit);
  // With one byte per character, the character limit is also the byte limit of the name.
  edtName->setMaxLength(static_cast<int>(GuitarNameLength));
  edtName->setValidator(new TChordNameValidator(edtName));
  edtData = new QLineEdit(pnlEdit);
  for (QLineEdit* field : {edtName, edtData}) {
    // Both fields feed one handler, which reads both texts, so a change in either rewrites the
    // whole chord.
    connect(field, &QLineEdit::textChanged, this, [this, field] { edtDataChange(field); });
    field->installEventFilter(this);
  }
  lsbChord = new TOwnerDrawList(client);
  QFont font = lsbChord->font();
  font.setBold(true);
  lsbChord->setFont(font);
  lsbChord->OnDrawItem = [this](QPainter& canvas, int32_t index, const QRect& rect, bool selected) {
    lsbChordDrawItem(canvas, index, rect, selected);
  };
  // After the selection has moved; the current row may move before or after it.
  connect(lsbChord, &QListWidget::itemSelectionChanged, this, [this] { lsbChordClick(lsbChord); });

  const std::pair<QWidget*, const char*> names[] = {{lblCaption, "lblCaption"}, {pnlSeparator0, "pnlSeparator0"},
                                                    {pnlEdit, "pnlEdit"},       {pnlCat, "pnlCat"},
                                                    {edtName, "edtName"},       {edtData, "edtData"},
                                                    {lsbChord, "lsbChord"}};
  for (const auto& [widget, name] : names) widget->setObjectName(QString::fromLatin1(name));
  FormCreate(this);
  FormResize();
}

TfrmGuitar::~TfrmGuitar() { FormDestroy(this); }

void TfrmGuitar::FormCreate(QObject* /*Sender*/) {
  {
    // The list is blocked so that adding rows runs no selection handler before the list is
    // complete. Each item keeps its chord number k, which drawing and SelectedChord read instead
    // of assuming that the row equals the number.
    const QSignalBlocker blocker(lsbChord);
    for (int32_t k = 0; k < GuitarChordCount; ++k) {
      auto* item = new QListWidgetItem(QString(), lsbChord);
      item->setData(Qt::UserRole, k);
    }
  }
  // SelectSilently emits nothing, so lsbChordClick is called by hand to fill the fields with chord
  // 0.
  lsbChord->SelectSilently(0);
  lsbChordClick(lsbChord);
  FOpenDialog = new TfrmFileDialog(this, dkOpen, GuitarFilter, "Open Guitar");
  FSaveDialog = new TfrmFileDialog(this, dkSave, GuitarFilter, "Save Guitar");
}

void TfrmGuitar::FormDestroy(QObject* /*Sender*/) {
  delete FOpenDialog;
  FOpenDialog = nullptr;
  delete FSaveDialog;
  FSaveDialog = nullptr;
}

void TfrmGuitar::FormResize() {
  const TGuitarDialogLayout l = GuitarDialogLayout(Client()->width(), Client()->height());
  PlaceControl(lblCaption, l.Caption);
  PlaceControl(pnlSeparator0, l.Separator);
  PlaceControl(pnlEdit, l.Edit);
  PlaceControl(pnlCat, l.Cat);
  PlaceControl(edtName, l.Name);
  PlaceControl(edtData, l.Data);
  PlaceControl(lsbChord, l.List);
  QFont font = lsbChord->font();
  // The font follows the row at half its height: a 40-pixel row gets a 20-pixel font, and the size
  // never drops below 1.
  font.setPixelSize(MaxValue(l.RowHeight / 2, 1));
  lsbChord->setFont(font);
  lsbChord->SetRowHeight(l.RowHeight);
}

bool TfrmGuitar::eventFilter(QObject* watched, QEvent* event) {
  // Only a focus-in on one of the two fields raises the input panel. Every event still goes on to
  // the base filter.
  if (event->type() == QEvent::FocusIn && (watched == edtName || watched == edtData)) edtDataEnter(watched);
  return TDialogForm::eventFilter(watched, event);
}

TGuitarChord* TfrmGuitar::SelectedChord() {
  const int32_t row = lsbChord->SelectedIndex();
  if (row < 0) return nullptr;
  // A stored number outside the table gives no chord rather than an out-of-range access.
  const int32_t k = lsbChord->item(row)->data(Qt::UserRole).toInt();
  if (k < 0 || k >= GuitarChordCount) return nullptr;
  return &ChordByNumber(GuitarChords, k);
}

void TfrmGuitar::lsbChordClick(QObject* /*Sender*/) {
  const TGuitarChord* chord = SelectedChord();
  if (!chord) return;
  // Showing the chord writes nothing back.
  const QSignalBlocker nameBlocker(edtName);
  const QSignalBlocker dataBlocker(edtData);
  // The field shows the stored name trimmed. FretsField turns the frets into the field's text, and
  // FretsOfField reads that text back in edtDataChange.
  edtName->setText(Latin1Text(Trim(chord->Name())));
  edtData->setText(Latin1Text(FretsField(chord->Frets)));
}

void TfrmGuitar::edtDataChange(QObject* /*Sender*/) {
  TGuitarChord* chord = SelectedChord();
  if (!chord) return;
  // The field refuses what the chord file could not hold, so the name is always taken.
  chord->SetName(Latin1Bytes(edtName->text()));
  // Each change parses the whole fret text again, so a half-typed field is stored just as
  // FretsOfField reads it.
  chord->Frets = FretsOfField(Latin1Bytes(edtData->text()));
  lsbChord->viewport()->update();
}

void TfrmGuitar::edtDataEnter(QObject* /*Sender*/) {
  if (App) App->ShowSip(SIPF_ON);
}

void TfrmGuitar::ShowFirstChord() {
  lsbChord->SelectSilently(0);
  lsbChordClick(lsbChord);
}

void TfrmGuitar::actOpenExecute(QObject* /*Sender*/) {
  if (!FOpenDialog->Execute()) return;
  const std::string name = FOpenDialog->FileName();
  // A file that cannot be read leaves the table, the list and the fields as they were.
  if (RunShowingErrors([&] { frmMain->LoadGuitarChords(name); })) ShowFirstChord();
}

void TfrmGuitar::actSaveAsExecute(QObject* /*Sender*/) {
  if (!FSaveDialog->Execute()) return;
  const std::string name = FSaveDialog->FileName();
  // A failed write is reported. The table is untouched, so the list keeps its selection.
  RunShowingErrors([&] { frmMain->SaveGuitarChords(name); });
}

void TfrmGuitar::actRestoreDefaultsExecute(QObject* /*Sender*/) {
  // Without an App there is no way to ask, so nothing is restored; only an explicit Yes goes on.
  if (!App || App->MessageDlg("Restore Defaults", "Are you sure?", dtConfirmation, {dbYes, dbNo}) != mrYes) return;
  // Row 0 is reselected only after a load that succeeded.
  if (RunShowingErrors([] { frmMain->LoadGuitarChords(AppPath(DefaultGuitarFile)); })) ShowFirstChord();
}

void TfrmGuitar::mniBackClick(QObject* /*Sender*/) { SetModalResult(mrCancel); }

void TfrmGuitar::lsbChordDrawItem(QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected) {
  if (Index < 0 || Index >= lsbChord->count()) return;
  const int32_t k = lsbChord->item(Index)->data(Qt::UserRole).toInt();
  if (k < 0 || k >= GuitarChordCount) return;
  const TGuitarChord& chord = ChordByNumber(GuitarChords, k);
  const int32_t h = lsbChord->RowHeight();
  const TChordRowGeometry g = ChordRowGeometry(h);
  const int32_t L = Rect.left();
  const int32_t T = Rect.top();
  const int32_t R = Rect.left() + Rect.width();
  // R and B are one past the last pixel, which is why the lines drawn to them use -1.
  const int32_t B = Rect.top() + Rect.height();
  const QPalette& palette = lsbChord->palette();
  // Everything right of the first h pixels takes the selected or the normal background; the group
  // square drawn later covers the left side.
  Canvas.fillRect(QRect(L + h, T, MaxValue(R - L - h, 0), B - T), Selected ? palette.highlight() : palette.base());

  QFont font = lsbChord->font();
  font.setBold(true);
  Canvas.setFont(font);
  // Y centres one text line in the row: a 40-pixel row with an 18-pixel line starts the text 11
  // pixels down.
  const int32_t Y = T + (h - QFontMetrics(font).height()) / 2;
  const QColor text = Selected ? palette.highlightedText().color() : palette.text().color();
  const QColor orange = ColorOfTColor(ChordFretColor);
  const QColor dark = ColorOfTColor(ChordSquareColor);
  for (size_t s = 0; s < GuitarStringCount; ++s) {
    Canvas.setPen(dark);
    Canvas.drawLine(L + g.LineX[s], T, L + g.LineX[s], B - 1);
    const int32_t fret = chord.Frets[s];
    // A string that is not played shows its "x" in ChordOffColor, and a fretted string shows in
    // the normal or the selected text colour, each on an orange box.
    Canvas.setPen(fret == NoFret ? ColorOfTColor(ChordOffColor) : text);
    TextOutOpaque(Canvas, L + g.FretX[s], Y, FretText(fret), orange);
  }
  font.setBold(false);
  Canvas.setFont(font);
  Canvas.setPen(text);
  if (!chord.Name().empty()) TextOutOpaque(Canvas, L + g.NameX, Y, Latin1Text(chord.Name()), orange);

  // The square is painted after the text, so it covers anything that reached into it.
  Canvas.fillRect(QRect(L, T, g.Square, B - T), dark);
  // Only the first chord of each group gets the top line and the number. With 8 chords to a group,
  // for example, chord 16 is labelled 3 (16 / 8 + 1).
  if (k % GuitarChordsPerGroup != 0) return;
  // The first chord of a group: a line across the top and the group's number.
  Canvas.setPen(dark);
  Canvas.drawLine(L, T, R - 1, T);
  font.setBold(true);
  Canvas.setFont(font);
  Canvas.setPen(Qt::white);
  const QString group = QString::number(k / GuitarChordsPerGroup + 1);
  TextOutOpaque(Canvas, L + (h - QFontMetrics(font).horizontalAdvance(group)) / 2, Y, group, dark);
}

void ShowGuitarChords() {
  // The main window owns the dialog; if it is destroyed, the QPointer becomes null and the next
  // call makes a new one.
  if (!frmGuitar) frmGuitar = new TfrmGuitar(frmMain);
  frmGuitar->Execute();
}

TfrmGuitar* GuitarDialog() { return frmGuitar; }
