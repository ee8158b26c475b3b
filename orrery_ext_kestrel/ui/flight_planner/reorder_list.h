#pragma once
// The key-frame editor's anchor list: plain text rows that the user drags into a new order and
// deletes with Delete or Backspace. It knows nothing of anchors; the editor rebuilds its rows
// and reads the new order back from the numbers at the start of the row texts.

#include <QListWidget>
#include <functional>

namespace kestrel {

class _ReorderList : public QListWidget {
 public:
  _ReorderList(std::function<void()> on_reorder, std::function<void()> on_delete);

  std::function<void()> _on_reorder;
  std::function<void()> _on_delete;

 protected:
  void dropEvent(QDropEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace kestrel
