#pragma once
// A column of widgets, stacked top to bottom, that the user reorders by dragging one of them
// with the left mouse button. It knows nothing of what the widgets show.

#include <QList>
#include <QLoggingCategory>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <optional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QVBoxLayout;

Q_DECLARE_LOGGING_CATEGORY(lc_drag_column)

namespace kestrel {

class DragColumn : public QWidget {
  Q_OBJECT

 public:
  // Manhattan distance, in pixels, that a left-button move must exceed before a drag starts.
  static constexpr int DRAG_THRESHOLD = 10;

  explicit DragColumn(QWidget* parent = nullptr);

  // Appends `widget` after the last widget; the column filters its mouse events from now on.
  void add_widget(QWidget* widget);
  // Takes `widget` out of the column without deleting, hiding or re-parenting it.
  void remove_widget(QWidget* widget);
  int get_widget_count() const;
  // Null when `index` names no widget.
  QWidget* get_widget_at_index(int index) const;
  // -1 when `widget` is not in the column.
  int get_widget_index(const QWidget* widget) const;
  // The widgets top to bottom, as they stand when called.
  QList<QWidget*> iter_widgets() const;
  QList<QWidget*> get_ordered_widgets() const;
  // Puts the widgets into the given order; emits nothing.
  void reorder_widgets(const QList<QWidget*>& ordered_widgets);

  bool eventFilter(QObject* watched, QEvent* event) override;

  QVBoxLayout* const layout;
  const QLoggingCategory& logger;

 signals:
  void order_changed(int old_index, int new_index);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 public:
  // Internal steps, public so the gesture and the drop rule can be checked on their own.
  void _start_drag();
  static bool _is_reorder_mime(const QMimeData* mime_data);
  int _get_drop_index(const QPoint& pos) const;

 private:
  void _move_widget(const QString& text, const QPoint& pos, QDropEvent* event);

  QPointer<QWidget> _drag_widget;
  std::optional<QPoint> _drag_start_pos;
};

}  // namespace kestrel
