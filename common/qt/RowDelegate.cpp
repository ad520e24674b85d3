/*
 * Hands every row's painting to a callback, passing the row index and selection state. Each row's
 * height comes from a second callback.
 */
#include "common/qt/RowDelegate.h"

#include <utility>

#include <QPainter>

TRowDelegate::TRowDelegate(QObject* parent, TDrawItem drawItem, std::function<int32_t()> rowHeight)
    : QStyledItemDelegate(parent), FDrawItem(std::move(drawItem)), FRowHeight(std::move(rowHeight)) {}

void TRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  // Save and restore keep the callback's painter changes from leaking into the next row.
  FDrawItem(*painter, index.row(), option.rect, (option.state & QStyle::State_Selected) != 0);
  painter->restore();
}

QSize TRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& /*index*/) const {
  return QSize(option.rect.width(), FRowHeight());
}
