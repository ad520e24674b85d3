// What the dialogs of the program are made of: a form with a menu bar over a client
// area laid out by its size, the title line, an owner-drawn list, and 8-bit text at
// the Qt boundary.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QListWidget>
#include <QString>

#include "common/Utils.h"
#include "common/qt/Forms.h"
#include "ui/Controls.h"

class QLabel;
class QMenuBar;
class TRowDelegate;

// The yellow line under a title line.
inline constexpr TColor clCaptionLine = 0x00FFFF;

// 8-bit text as Latin-1, and back; a character beyond Latin-1 becomes "?".
QString Latin1Text(const std::string& text);
std::string Latin1Bytes(const QString& text);

void PlaceControl(QWidget* control, const TRect& r);

// A dialog: a menu bar over a client area. A size change places both and runs
// FormResize, which lays the controls out on the client.
class TDialogForm : public TForm {
  Q_OBJECT

public:
  // Sized for the design client below the menu; name is the object name.
  TDialogForm(QWidget* Owner, const char* name, int32_t clientWidth, int32_t clientHeight);

  QMenuBar* MainMenu = nullptr;
  QWidget* Client() const { return FClient; }
  // Height of the menu bar over the client.
  int32_t MenuHeight() const;
  // Covers the front form, as on the device's screen, and runs through App->ShowModal.
  int32_t Execute();

protected:
  virtual void FormResize() {}
  void resizeEvent(QResizeEvent* event) override;

private:
  void PlaceClient();

  QWidget* FClient = nullptr;
};

// A list drawn by its owner, one row of a fixed height for each line.
class TOwnerDrawList : public QListWidget {
  Q_OBJECT

public:
  explicit TOwnerDrawList(QWidget* parent);

  // Draws row Index in Rect, with the normal or the selected colours.
  std::function<void(QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected)> OnDrawItem;
  // A double click anywhere on the list, on a row or not.
  TNotifyEvent OnDblClick;

  int32_t RowHeight() const { return FRowHeight; }
  void SetRowHeight(int32_t height);
  // The selected row; -1 for none.
  int32_t SelectedIndex() const;
  // Selects a row (-1: none) without running the selection's handlers.
  void SelectSilently(int32_t index);

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  int32_t FRowHeight = 1;
  TRowDelegate* FDelegate = nullptr;
};

// Text at (X, Y), its top left corner, on a box of the background colour.
void TextOutOpaque(QPainter& canvas, int32_t X, int32_t Y, const QString& text, const QColor& background);
