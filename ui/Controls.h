// The small controls the windows are built of: coloured panels, pictures that are
// also drawing canvases, and flat speed buttons with a glyph strip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QToolButton>
#include <QWidget>

class QAction;

// A colour as 0x00BBGGRR (ColorOfTColor makes it a QColor).
using TColor = uint32_t;

// Mouse state of an event: ssLeft while the left button (the stylus) is down.
using TShiftState = uint32_t;
inline constexpr TShiftState ssLeft = 1;
inline constexpr TShiftState ssRight = 2;
inline constexpr TShiftState ssMiddle = 4;
TShiftState ShiftOf(Qt::MouseButtons buttons);

using TMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int32_t X, int32_t Y)>;

// A widget that passes the mouse to its handlers, in its own coordinates.
class TMouseControl : public QWidget {
  Q_OBJECT

public:
  using QWidget::QWidget;

  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A panel filled with one colour.
class TPanel : public TMouseControl {
  Q_OBJECT

public:
  TPanel(QWidget* parent, TColor color);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TColor FColor = 0;
};

// A picture shown at its own size from the top left corner, or stretched over the
// control. Its picture is also the canvas the program draws on.
class TImage : public TMouseControl {
  Q_OBJECT

public:
  explicit TImage(QWidget* parent);

  bool Stretch = false;
  const QImage& Picture() const { return FPicture; }
  QImage& Canvas() { return FPicture; }
  void SetPicture(const QImage& picture);
  void ClearPicture();
  // A fresh canvas of the control's size filled with brush.
  void NewCanvas(TColor brush);
  // Fills the whole canvas with brush.
  void FillCanvas(TColor brush);
  // The canvas changed: shows it again.
  void Changed() { update(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage FPicture;
};

// A flat button without caption bound to an action; its glyph strip holds five images
// side by side (normal, disabled, down, exclusive, hot).
class TSpeedButton : public QToolButton {
  Q_OBJECT

public:
  TSpeedButton(QWidget* parent, QAction* action, const QImage& glyph, int32_t glyphSize);
  // The glyph strip as loaded (empty when its file was missing).
  const QImage& Glyph() const { return FGlyph; }

private:
  QImage FGlyph;
};

// The hourglass while it lives.
class TWaitCursor {
public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

struct TRawImage;
// A decoded picture as an image of its own.
QImage ToQImage(const TRawImage& raw);
// A picture file as an image; raises EFileError or EPictureError.
QImage LoadImageFile(const std::string& fileName);
// A picture of the program folder (a name relative to it); null when it cannot be read.
QImage LoadWindowPicture(const std::string& name);
// The pictures of a list, count pictures of size x size side by side in the program
// folder's file; null pictures when it cannot be read.
std::vector<QImage> LoadPictureList(const std::string& name, int32_t count, int32_t size);
