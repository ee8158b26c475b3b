#include "ui/flight_planner/reorder_list.h"

#include <QDropEvent>
#include <QKeyEvent>

namespace kestrel {

namespace {
// The callbacks report their own failures; a failure here must not leave the event handler.
void call_quietly(const std::function<void()>& callback) noexcept {
  try {
    if (callback) callback();
  } catch (...) {
  }
}
}  // namespace

_ReorderList::_ReorderList(std::function<void()> on_reorder, std::function<void()> on_delete)
    : QListWidget(nullptr), _on_reorder(std::move(on_reorder)), _on_delete(std::move(on_delete)) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
}

// Only rows of this list may be dropped here: the row order is rebuilt from their texts.
void _ReorderList::dragEnterEvent(QDragEnterEvent* e) {
  if (e->source() != this) {
    e->ignore();
    return;
  }
  QListWidget::dragEnterEvent(e);
}

void _ReorderList::dragMoveEvent(QDragMoveEvent* e) {
  if (e->source() != this) {
    e->ignore();
    return;
  }
  QListWidget::dragMoveEvent(e);
}

void _ReorderList::dropEvent(QDropEvent* e) {
  if (e->source() != this) {
    e->ignore();
    return;
  }
  try {
    QListWidget::dropEvent(e);
  } catch (...) {
  }
  call_quietly(_on_reorder);
}

void _ReorderList::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
    call_quietly(_on_delete);
    e->accept();
    return;
  }
  QListWidget::keyPressEvent(e);
}

}  // namespace kestrel
