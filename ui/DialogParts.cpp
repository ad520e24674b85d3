/*
 * Supplies the pieces the dialogs share: 8-bit text converted to and from Latin-1 QStrings, a
 * control placed by a TRect, a dialog form, an owner-drawn list and opaque text drawing. The
 * dialog form keeps a menu bar above a client widget. On a size change it runs PlaceClient first,
 * so the client already has its final size when FormResize lays the controls out on it. The list
 * paints its rows through a TRowDelegate that calls back OnDrawItem and asks FRowHeight for each
 * row's height.
 */
#include "ui/DialogParts.h"

#include <QFontMetrics>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>

#include "common/qt/App.h"
#include "common/qt/Drawing.h"
#include "common/qt/RowDelegate.h"

QString Latin1Text(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Latin1Bytes(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(text.size()));
  // Each character becomes one byte, and any code point above 0xFF becomes '?': "é" (0xE9) stays a
  // single byte, while "€" (0x20AC) becomes '?'.
  for (const QChar ch : text) bytes.push_back(ch.unicode() > 0xFF ? '?' : static_cast<char>(ch.unicode()));
  return bytes;
}

void PlaceControl(QWidget* control, const TRect& r) {
  // A rectangle whose Right lies left of Left, or whose Bottom lies above Top, gives zero width or
  // height, never a negative one.
  control->setGeometry(r.Left, r.Top, MaxValue(r.Right - r.Left, 0), MaxValue(r.Bottom - r.Top, 0));
}

TDialogForm::TDialogForm(QWidget* Owner, const char* name, int32_t clientWidth, int32_t clientHeight) : TForm(Owner) {
  setObjectName(QString::fromLatin1(name));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  MainMenu = new QMenuBar(this);
  MainMenu->setNativeMenuBar(false);
  FClient = new QWidget(this);
  FClient->setObjectName(QStringLiteral("Client"));
  // The menu's size hint is added to the height so that the client itself gets clientHeight: a 240
  // x 320 client under a 25-pixel menu makes a 240 x 345 form.
  resize(clientWidth, clientHeight + MenuHeight());
  // A hidden form hears of its size only when it is shown.
  PlaceClient();
}

int32_t TDialogForm::MenuHeight() const { return MainMenu->sizeHint().height(); }

int32_t TDialogForm::Execute() {
  if (!App) return ShowModal();
  App->CoverTopForm(this);
  return App->ShowModal(this);
}

void TDialogForm::PlaceClient() {
  const int32_t menu = MenuHeight();
  MainMenu->setGeometry(0, 0, width(), menu);
  FClient->setGeometry(0, menu, width(), MaxValue(height() - menu, 0));
}

void TDialogForm::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  PlaceClient();
  FormResize();
}

TOwnerDrawList::TOwnerDrawList(QWidget* parent) : QListWidget(parent) {
  setFrameShape(QFrame::NoFrame);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FDelegate = new TRowDelegate(
      this,
      [this](QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected) {
        if (OnDrawItem) OnDrawItem(Canvas, Index, Rect, Selected);
      },
      [this] { return FRowHeight; });
  setItemDelegate(FDelegate);
}

void TOwnerDrawList::SetRowHeight(int32_t height) {
  // Heights below 1 become 1, and an unchanged height does nothing. An empty list has no index
  // with which to tell the delegate.
  height = MaxValue(height, 1);
  if (height == FRowHeight) return;
  FRowHeight = height;
  if (count() > 0) FDelegate->RowHeightChanged(model()->index(0, 0));
}

int32_t TOwnerDrawList::SelectedIndex() const {
  const QListWidgetItem* current = currentItem();
  return current && current->isSelected() ? row(current) : -1;
}

void TOwnerDrawList::SelectSilently(int32_t index) {
  // The blocker silences all of this list's signals, itemSelectionChanged included, so no
  // connected handler runs; the viewport is then repainted by hand.
  const QSignalBlocker blocker(this);
  if (index < 0 || index >= count()) {
    setCurrentRow(-1);
    clearSelection();
  } else {
    setCurrentRow(index);
  }
  viewport()->update();
}

void TOwnerDrawList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  if (OnDblClick) OnDblClick(this);
}

void TextOutOpaque(QPainter& canvas, int32_t X, int32_t Y, const QString& text, const QColor& background) {
  const QFontMetrics metrics(canvas.font());
  // The box is the text's advance wide and one font line tall, and the baseline sits ascent pixels
  // below Y, so Y is the text's top edge.
  canvas.fillRect(QRect(X, Y, metrics.horizontalAdvance(text), metrics.height()), background);
  canvas.drawText(QPoint(X, Y + metrics.ascent()), text);
}
