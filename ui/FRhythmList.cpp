/*
 * Builds the rhythm list dialog on TDialogForm's client area, refills it from the music's parts
 * each time it is shown and, on Select, hands the chosen rhythm's id to AssignRhythmKeys.
 * ShowRhythmList reads the rows under the music lock and rebuilds the list with signals blocked.
 * It then restores the earlier selection through RhythmListSelection and runs the dialog; only
 * mrOK with a selected row writes, again under the lock. Each item stores its rhythm id in
 * Qt::UserRole, and lsbRhythmDrawItem paints the rows with one shared picture and the list's bold
 * font.
 */
#include "ui/FRhythmList.h"

#include <span>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>

#include "common/qt/Drawing.h"
#include "ui/DataFiles.h"
#include "ui/FMain.h"
#include "ui/RhythmSelection.h"

namespace {

// Null until the first ShowRhythmList, and again after the form is destroyed; RhythmListDialog
// hands it out.
QPointer<TfrmRhythmList> frmRhythmList;

constexpr int32_t PictureSize = 32;

}  // namespace

TfrmRhythmList::TfrmRhythmList(QWidget* Owner)
    : TDialogForm(Owner, "frmRhythmList", RhythmDesignWidth, RhythmDesignHeight) {
  // Select and Cancel only set the modal result; ShowRhythmList does the work afterwards.
  mniSelect = MainMenu->addAction(QStringLiteral("Select"));
  mniCancel = MainMenu->addAction(QStringLiteral("Cancel"));
  connect(mniSelect, &QAction::triggered, this, [this] { mniSelectClick(mniSelect); });
  connect(mniCancel, &QAction::triggered, this, [this] { mniCancelClick(mniCancel); });

  lblCaption = NewCaptionLabel(Client(), QStringLiteral(" Rhythms"));
  lblCaption->setObjectName(QStringLiteral("lblCaption"));
  pnlSeparator0 = new TPanel(Client(), clCaptionLine);
  pnlSeparator0->setObjectName(QStringLiteral("pnlSeparator0"));
  lsbRhythm = new TOwnerDrawList(Client());
  lsbRhythm->setObjectName(QStringLiteral("lsbRhythm"));
  // The draw handler paints with the list's font, so the bold set here is what the rows show.
  QFont font = lsbRhythm->font();
  font.setBold(true);
  lsbRhythm->setFont(font);
  lsbRhythm->OnDrawItem = [this](QPainter& canvas, int32_t index, const QRect& rect, bool selected) {
    lsbRhythmDrawItem(canvas, index, rect, selected);
  };
  lsbRhythm->OnDblClick = [this](QObject* sender) { lsbRhythmDblClick(sender); };
  // A picture that cannot be read leaves the rows without it.
  ImageList[0] = QImage(QFile::decodeName(QByteArray::fromStdString(AppPath(RhythmPictureFile))));
  // Placed once now, so the controls have positions before any resize arrives.
  FormResize();
}

void TfrmRhythmList::FormResize() {
  const int32_t w = Client()->width();
  const int32_t h = Client()->height();
  // A 14 px caption, a 1 px separator and the list below; MaxValue keeps the list's bottom from
  // rising above its top on a client shorter than 15.
  PlaceControl(lblCaption, TRect{0, 0, w, 14});
  PlaceControl(pnlSeparator0, TRect{0, 14, w, 15});
  PlaceControl(lsbRhythm, TRect{0, 15, w, MaxValue(h, 15)});
  // Scales the 34 px design row by the shorter side: a 240 x 300 client gives 34 * 240 / 240 = 34,
  // a 120 x 300 one gives 17, and a negative size gives 0.
  lsbRhythm->SetRowHeight(34 * MaxValue(MinValue(w, h), 0) / RhythmDesignWidth);
}

void TfrmRhythmList::lsbRhythmDblClick(QObject* /*Sender*/) { SetModalResult(mrOK); }

void TfrmRhythmList::mniSelectClick(QObject* /*Sender*/) { SetModalResult(mrOK); }

void TfrmRhythmList::mniCancelClick(QObject* /*Sender*/) { SetModalResult(mrCancel); }

void TfrmRhythmList::lsbRhythmDrawItem(QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected) {
  // Indexes outside the list paint nothing.
  if (Index < 0 || Index >= lsbRhythm->count()) return;
  const QPalette& palette = lsbRhythm->palette();
  Canvas.fillRect(Rect, Selected ? palette.highlight() : palette.base());
  const int32_t h = lsbRhythm->RowHeight();
  if (!ImageList[0].isNull())
    DrawBitmap(ImageList[0], Canvas, 1, Rect.top() + (h - PictureSize) / 2, PictureSize, PictureSize, 255);
  Canvas.setFont(lsbRhythm->font());
  Canvas.setPen(Selected ? palette.highlightedText().color() : palette.text().color());
  const QFontMetrics metrics(Canvas.font());
  // Text starts 2 px after the picture column and is centred by the font height, with its baseline
  // placed at the ascent.
  Canvas.drawText(QPoint(Rect.left() + PictureSize + 2, Rect.top() + (h - metrics.height()) / 2 + metrics.ascent()),
                  lsbRhythm->item(Index)->text());
}

void ShowRhythmList() {
  if (!frmRhythmList) frmRhythmList = new TfrmRhythmList(frmMain);
  TfrmRhythmList& form = *frmRhythmList;
  TMusic& music = frmMain->Music();
  form.lblCaption->setText(Latin1Text(" " + frmMain->Caption() + " - Rhythms"));
  // Taken before the list is cleared, so reopening the dialog can return to the same row.
  const int32_t remembered = form.lsbRhythm->SelectedIndex();
  std::vector<TRhythmRow> rows;
  {
    const auto lock = music.Lock();
    const TTracks& tracks = *music.Tracks;
    // Only the first UsedParts parts are read.
    rows = RhythmRows(std::span(tracks.Parts.data(), static_cast<size_t>(tracks.UsedParts())));
  }
  {
    // Blocked so that clearing and refilling emit no selection signals.
    const QSignalBlocker blocker(form.lsbRhythm);
    form.lsbRhythm->clear();
    for (const TRhythmRow& row : rows) {
      auto* item = new QListWidgetItem(Latin1Text(row.Text), form.lsbRhythm);
      item->setData(Qt::UserRole, row.Id);
    }
  }
  // With no rows Select is disabled; a double click on the empty list still returns mrOK, but no
  // row is selected and nothing is written.
  form.mniSelect->setEnabled(!rows.empty());
  form.lsbRhythm->SelectSilently(RhythmListSelection(remembered, static_cast<int32_t>(rows.size())));
  if (form.Execute() != mrOK) return;
  const int32_t row = form.lsbRhythm->SelectedIndex();
  if (row < 0) return;
  // The id stored in the item is used rather than the row number, so it matches what RhythmRows
  // produced.
  const int32_t id = form.lsbRhythm->item(row)->data(Qt::UserRole).toInt();
  // This lock lasts to the end of the function and covers the assignment.
  const auto lock = music.Lock();
  TTracks& tracks = *music.Tracks;
  // Keys that changed are an edit of the music, asked about before it is given up.
  if (AssignRhythmKeys(std::span(tracks.Parts.data(), static_cast<size_t>(tracks.UsedParts())), id))
    music.Modified = true;
}

TfrmRhythmList* RhythmListDialog() { return frmRhythmList; }
