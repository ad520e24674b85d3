/*
 * Adapts Qt widgets to an event style in which plain handler members receive the control, the
 * button, a shift-state set and integer coordinates. Mouse events on every TMouseControl go
 * through the same two helpers, which copy the handler before calling it. The file also has a
 * panel and an image widget that repaint themselves whenever their content changes, a flat tool
 * button whose icon comes from a glyph strip, and loaders that turn picture files into QImages. A
 * failed load gives null images.
 */
#include "ui/Controls.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "common/Utils.h"
#include "common/qt/Drawing.h"
#include "platform/Picture.h"

// Each pressed Qt button sets its own flag, so several held buttons combine into one set.
TShiftState ShiftOf(Qt::MouseButtons buttons) {
  TShiftState shift = 0;
  if (buttons & Qt::LeftButton) shift |= ssLeft;
  if (buttons & Qt::RightButton) shift |= ssRight;
  if (buttons & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

namespace {

// Qt reports positions as floating point; rounding to a QPoint gives the integer coordinates the
// handlers take.
QPoint Position(const QMouseEvent* event) { return event->position().toPoint(); }

void MouseButton(QObject* control, const TMouseEvent& handler, QMouseEvent* event) {
  if (!handler) return;
  // A copy is called so that the handler can replace or clear the control's own handler member
  // while it runs.
  const TMouseEvent call = handler;
  const QPoint p = Position(event);
  call(control, event->button(), ShiftOf(event->buttons()), p.x(), p.y());
}

void MouseMove(QObject* control, const TMouseMoveEvent& handler, QMouseEvent* event) {
  if (!handler) return;
  const TMouseMoveEvent call = handler;
  const QPoint p = Position(event);
  call(control, ShiftOf(event->buttons()), p.x(), p.y());
}

}  // namespace

// Press and release report event->button(), the button that changed, while the shift set comes
// from the buttons still held; on release the released button is therefore not in the set.
void TMouseControl::mousePressEvent(QMouseEvent* event) { MouseButton(this, OnMouseDown, event); }
void TMouseControl::mouseMoveEvent(QMouseEvent* event) { MouseMove(this, OnMouseMove, event); }
void TMouseControl::mouseReleaseEvent(QMouseEvent* event) { MouseButton(this, OnMouseUp, event); }

TPanel::TPanel(QWidget* parent, TColor color) : TMouseControl(parent), FColor(color) {}

void TPanel::SetColor(TColor color) {
  FColor = color;
  update();
}

void TPanel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorOfTColor(FColor));
}

TImage::TImage(QWidget* parent) : TMouseControl(parent) {}

void TImage::SetPicture(const QImage& picture) {
  FPicture = picture;
  update();
}

void TImage::ClearPicture() {
  FPicture = QImage();
  update();
}

void TImage::NewCanvas(TColor brush) {
  // The canvas is at least 1 × 1, so a widget that has not been laid out yet still gets an image
  // that is not null.
  FPicture = QImage(MaxValue(width(), 1), MaxValue(height(), 1), QImage::Format_RGB32);
  FillCanvas(brush);
}

void TImage::FillCanvas(TColor brush) {
  // A null picture is left as it is, but the widget is still asked to repaint.
  if (!FPicture.isNull()) FPicture.fill(ColorOfTColor(brush));
  update();
}

void TImage::paintEvent(QPaintEvent* /*event*/) {
  if (FPicture.isNull()) return;
  QPainter painter(this);
  // With Stretch the picture is scaled to fill the widget; without it the picture is drawn at its
  // own size from the top left corner.
  if (Stretch) painter.drawImage(rect(), FPicture);
  else painter.drawImage(0, 0, FPicture);
}


TSpeedButton::TSpeedButton(QWidget* parent, QAction* action, const QImage& glyph, int32_t glyphSize)
    : QToolButton(parent), FGlyph(glyph) {
  setDefaultAction(action);
  setAutoRaise(true);
  // NoFocus keeps a click on the button from taking keyboard focus away from other widgets.
  setFocusPolicy(Qt::NoFocus);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setIconSize(QSize(glyphSize, glyphSize));
  setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
  // Without a glyph the action keeps whatever icon it already had.
  if (glyph.isNull()) return;
  // The icon belongs to the action: the button takes it again whenever the action changes.
  action->setIcon(GlyphStripIcon(glyph, glyphSize));
  action->setIconVisibleInMenu(false);
}

QImage LoadImageFile(const std::string& fileName) { return ToQImage(LoadPicture(fileName)); }

QImage LoadWindowPicture(const std::string& name) {
  try {
    // Any exception from finding or decoding the file gives a null image, which callers test for
    // with isNull.
    return LoadImageFile(AppPath(name));
  } catch (...) {
    return QImage();
  }
}

std::vector<QImage> LoadPictureList(const std::string& name, int32_t count, int32_t size) {
  const QImage strip = LoadWindowPicture(name);
  // Always has count entries, or none when count is negative; any picture that cannot be cut stays
  // a null image.
  std::vector<QImage> pictures(static_cast<size_t>(MaxValue(count, 0)));
  if (strip.isNull()) return pictures;
  for (int32_t i = 0; i < count; ++i)
    if ((i + 1) * size <= strip.width()) pictures[static_cast<size_t>(i)] = strip.copy(i * size, 0, size, size);
  return pictures;
}

QImage ToQImage(const TRawImage& raw) {
  // Four channels are read as RGBA; any other count is read as three-byte RGB, with rows Width ×
  // Channels bytes long.
  const QImage::Format format = raw.Channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
  const QImage view(raw.Pixels.data(), raw.Width, raw.Height, raw.Width * raw.Channels, format);
  // The view borrows raw's pixels: the copy owns its own.
  return view.copy();
}

// Override cursors stack in Qt, so nested wait cursors each undo only their own when they are
// destroyed.
TWaitCursor::TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

TWaitCursor::~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
