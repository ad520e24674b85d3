// An owner-drawn list's rows: every row is drawn by the form's handler at the form's
// row height.
#pragma once

#include <cstdint>
#include <functional>

#include <QStyledItemDelegate>

class TRowDelegate : public QStyledItemDelegate {
public:
  using TDrawItem = std::function<void(QPainter& Canvas, int32_t Index, const QRect& Rect, bool Selected)>;
  TRowDelegate(QObject* parent, TDrawItem drawItem, std::function<int32_t()> rowHeight);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The row height changed: the view lays its rows out again.
  void RowHeightChanged(const QModelIndex& first) { emit sizeHintChanged(first); }

private:
  TDrawItem FDrawItem;
  std::function<int32_t()> FRowHeight;
};
