// The rhythm selection dialog: the rhythms of the music; Select hands F2 to F5 to the
// parts of the chosen one.
#pragma once

#include <array>
#include <cstdint>

#include <QImage>

#include "ui/DialogParts.h"

class QAction;

inline constexpr int32_t RhythmDesignWidth = 240;
inline constexpr int32_t RhythmDesignHeight = 300;

class TfrmRhythmList : public TDialogForm {
  Q_OBJECT

public:
  explicit TfrmRhythmList(QWidget* Owner);

  void FormResize() override;
  void lsbRhythmDblClick(QObject* Sender);
  void lsbRhythmDrawItem(QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected);
  void mniSelectClick(QObject* Sender);
  void mniCancelClick(QObject* Sender);

  QLabel* lblCaption = nullptr;
  TPanel* pnlSeparator0 = nullptr;
  TOwnerDrawList* lsbRhythm = nullptr;
  QAction* mniSelect = nullptr;
  QAction* mniCancel = nullptr;
  // 32 x 32; picture 0 stands in every row (null when its file is missing).
  std::array<QImage, 1> ImageList;
};

// Fills the dialog from the music, shows it and, on Select, puts the keys on the chosen
// rhythm's parts. Made on first use and kept with the main window.
void ShowRhythmList();
TfrmRhythmList* RhythmListDialog();
