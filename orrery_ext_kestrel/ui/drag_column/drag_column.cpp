/*
 * Keeps child widgets in a vertical layout whose last item is a stretch, so every index method
 * treats layout->count() - 1 as the widget count and never returns the stretch. Each added widget
 * gets this column as its event filter: a left press records the widget and position, and a move
 * past DRAG_THRESHOLD starts a QDrag whose text is the widget's current index. The column accepts
 * drops whose text is all digits after leading minus signs. It maps the drop point to an index
 * over the visible widgets, moves the widget in the layout and emits order_changed.
 * reorder_widgets rearranges the widgets from code and emits nothing.
 */
#include "ui/drag_column/drag_column.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QSet>
#include <QVBoxLayout>
#include <limits>
#include <stdexcept>

#include "kestrel_support/guard.h"
#include "kestrel_support/logging.h"

KESTREL_LOGGING_CATEGORY(lc_drag_column, "ui.drag_column")

namespace kestrel {
namespace {

// Only ASCII 0 to 9 count, so digits from other scripts are rejected here and in _is_reorder_mime.
bool is_ascii_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The index a drag carries: decimal digits with at most one leading minus sign.
int parse_index(const QString& text) {
  const bool negative = text.startsWith(QLatin1Char('-'));
  const QStringView digits = QStringView(text).mid(negative ? 1 : 0);
  if (digits.isEmpty()) throw std::invalid_argument("invalid index text '" + text.toStdString() + "'");
  // The value builds up in a long long and is checked after each digit, so it throws before it can
  // pass int range. "2147483648" throws out_of_range, and so does "-2147483648", because the check
  // is on the magnitude. "-" and "--1" throw invalid_argument.
  long long value = 0;
  for (const QChar c : digits) {
    if (!is_ascii_digit(c)) throw std::invalid_argument("invalid index text '" + text.toStdString() + "'");
    value = value * 10 + (c.unicode() - u'0');
    if (value > std::numeric_limits<int>::max()) {
      throw std::out_of_range("index text out of range '" + text.toStdString() + "'");
    }
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

// The stretch is added before any widget, and add_widget inserts in front of it, so it stays the
// last layout item.
DragColumn::DragColumn(QWidget* parent) : QWidget(parent), layout(new QVBoxLayout(this)), logger(lc_drag_column()) {
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(3);
  layout->setAlignment(Qt::AlignTop);
  layout->addStretch(1);
  setAcceptDrops(true);
}

void DragColumn::add_widget(QWidget* widget) {
  // A second insertion of the same widget would land behind the trailing stretch.
  if (widget == nullptr || get_widget_index(widget) >= 0) return;
  // count() - 1 is the stretch's slot, so the new widget goes in just above it. Example: with two
  // widgets the count is 3, so the insert is at 2.
  layout->insertWidget(layout->count() - 1, widget);
  widget->setMouseTracking(true);
  widget->installEventFilter(this);
}

// The filter is removed even when the widget is not in the column. Layout removal leaves the
// widget's parent and visibility as they are.
void DragColumn::remove_widget(QWidget* widget) {
  if (widget == nullptr) return;
  widget->removeEventFilter(this);
  if (get_widget_index(widget) >= 0) layout->removeWidget(widget);
}

// An empty column has only the stretch, so this gives 0.
int DragColumn::get_widget_count() const { return layout->count() - 1; }

QWidget* DragColumn::get_widget_at_index(int index) const {
  if (index < 0 || index >= get_widget_count()) return nullptr;
  // A layout item that holds no widget yields null, which iter_widgets then skips.
  QLayoutItem* item = layout->itemAt(index);
  return item != nullptr ? item->widget() : nullptr;
}

int DragColumn::get_widget_index(const QWidget* widget) const {
  if (widget == nullptr) return -1;
  const int count = get_widget_count();
  for (int i = 0; i < count; ++i) {
    if (get_widget_at_index(i) == widget) return i;
  }
  return -1;
}

QList<QWidget*> DragColumn::iter_widgets() const {
  QList<QWidget*> widgets;
  const int count = get_widget_count();
  for (int i = 0; i < count; ++i) {
    if (QWidget* widget = get_widget_at_index(i)) widgets.append(widget);
  }
  return widgets;
}

QList<QWidget*> DragColumn::get_ordered_widgets() const { return iter_widgets(); }

void DragColumn::reorder_widgets(const QList<QWidget*>& ordered_widgets) {
  const QList<QWidget*> ordered = ordered_widgets;
  const QList<QWidget*> current = get_ordered_widgets();
  // When the order already matches, the layout is left untouched.
  if (ordered == current) return;
  // Every current widget leaves the layout first. A current widget missing from ordered_widgets is
  // left out of the layout.
  for (QWidget* widget : current) layout->removeWidget(widget);
  // Each widget goes in once, so the stretch stays last even when a caller repeats one.
  QSet<QWidget*> placed;
  int position = 0;
  for (QWidget* widget : ordered) {
    if (widget == nullptr || placed.contains(widget)) continue;
    placed.insert(widget);
    layout->insertWidget(position++, widget);
  }
}

bool DragColumn::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The isWidgetType check comes before the static_cast to QWidget.
      if (mouse->button() == Qt::LeftButton && watched->isWidgetType()) {
        _drag_widget = static_cast<QWidget*>(watched);
        _drag_start_pos = mouse->position().toPoint();
      }
      break;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // _drag_widget is a QPointer, so it reads null if the pressed widget has been destroyed. The
      // move must come from the same widget that was pressed, with the left button still down.
      if (_drag_widget != nullptr && _drag_widget == watched && _drag_start_pos &&
          mouse->buttons().testFlag(Qt::LeftButton)) {
        const QPoint delta = mouse->position().toPoint() - *_drag_start_pos;
        // Example: a press at (5,5) and a move to (12,9) give 7 + 4 = 11, which exceeds 10, so a
        // drag starts. A total of exactly 10 does not.
        if (delta.manhattanLength() > DRAG_THRESHOLD) {
          guarded(lc_drag_column(), QStringLiteral("Failed to start drag"), [this] { _start_drag(); });
        }
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        _drag_widget = nullptr;
        _drag_start_pos.reset();
      }
      break;
    default:
      break;
  }
  // The base filter's result is returned, so the widget still gets its own mouse events.
  return QWidget::eventFilter(watched, event);
}

void DragColumn::_start_drag() {
  if (_drag_widget == nullptr) return;
  QWidget* source = _drag_widget;
  const int index = get_widget_index(source);

  // The drag is parented to the source widget.
  auto* drag = new QDrag(source);  // Qt deletes it once the drag has ended
  auto* mime_data = new QMimeData;
  // The index is taken when the drag starts and travels as plain decimal text, which parse_index
  // reads back on drop.
  mime_data->setText(QString::number(index));
  drag->setMimeData(mime_data);
  drag->setPixmap(source->grab());
  // The hot spot is the press point, so the grabbed pixmap stays where the user grabbed the card.
  drag->setHotSpot(_drag_start_pos.value_or(QPoint()));

  qCDebug(lc_drag_column).noquote() << QStringLiteral("Starting drag for widget at index %1").arg(index);
  // exec blocks until the drag ends. Clearing the state afterwards keeps the next mouse move from
  // starting a second drag.
  drag->exec(Qt::MoveAction);

  _drag_widget = nullptr;
  _drag_start_pos.reset();
}

bool DragColumn::_is_reorder_mime(const QMimeData* mime_data) {
  // Data that carries URLs is rejected, so a file drag that also holds text is not taken as a
  // reorder.
  if (mime_data == nullptr || !mime_data->hasText() || mime_data->hasUrls()) return false;
  const QString text = mime_data->text();
  qsizetype start = 0;
  while (start < text.size() && text.at(start) == QLatin1Char('-')) ++start;
  if (start == text.size()) return false;
  for (qsizetype i = start; i < text.size(); ++i) {
    if (!is_ascii_digit(text.at(i))) return false;
  }
  return true;
}

int DragColumn::_get_drop_index(const QPoint& pos) const {
  // Only the cards the user can see decide the place: a hidden (filtered-out) card keeps the
  // geometry it last had, which overlaps the visible ones and would misplace the drop.
  const int count = get_widget_count();
  for (int i = 0; i < count; ++i) {
    QWidget* widget = get_widget_at_index(i);
    if (widget == nullptr || widget->isHidden()) continue;
    const int top = widget->mapTo(this, QPoint(0, 0)).y();
    // Example: visible cards with tops 0 and 50 and height 40 have middles at 20 and 70. A y of 30
    // gives index 1, and a y of 100 gives count.
    const int middle = top + widget->height() / 2;
    if (pos.y() < middle) return i;
  }
  return count;
}

void DragColumn::dragEnterEvent(QDragEnterEvent* event) {
  if (_is_reorder_mime(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void DragColumn::dragMoveEvent(QDragMoveEvent* event) {
  // Every move is checked again; an ignored move leaves the drop unaccepted at that point.
  if (_is_reorder_mime(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void DragColumn::dropEvent(QDropEvent* event) {
  const QMimeData* mime_data = event->mimeData();
  if (mime_data == nullptr || !mime_data->hasText()) {
    event->ignore();
    return;
  }
  // A parse failure or a missing widget surfaces here as an exception. The drop is then ignored
  // and the failure is logged.
  try {
    _move_widget(mime_data->text(), event->position().toPoint(), event);
  } catch (const std::exception& failure) {
    event->ignore();
    qCCritical(lc_drag_column).noquote() << QStringLiteral("Error during drop: ") + QString::fromUtf8(failure.what());
  } catch (...) {
    event->ignore();
    qCCritical(lc_drag_column).noquote() << QStringLiteral("Error during drop: unknown error");
  }
}

void DragColumn::_move_widget(const QString& text, const QPoint& pos, QDropEvent* event) {
  const int old_index = parse_index(text);
  int target = _get_drop_index(pos);
  // A drop back onto its own slot is ignored and emits nothing.
  if (target == old_index) {
    event->ignore();
    return;
  }
  // Taking the widget out first shifts every later widget up one place, hence the final -1.
  // Example: dragging A from A,B,H,C (H hidden) below B gives a drop index of 3. The loop steps
  // back past H to 2, and the -1 makes it 1, giving B,A,H,C.
  if (target > old_index) {
    // Moving down, the widget settles right below the visible card it was dropped under,
    // in front of any hidden cards that follow that card.
    while (target - 1 > old_index) {
      QWidget* before = get_widget_at_index(target - 1);
      if (before == nullptr || !before->isHidden()) break;
      --target;
    }
    target -= 1;
  }
  QWidget* widget = get_widget_at_index(old_index);
  // A stale or negative index from the drag text finds no widget and throws, and dropEvent catches
  // it.
  if (widget == nullptr) throw std::out_of_range("no widget at index " + std::to_string(old_index));
  layout->removeWidget(widget);
  layout->insertWidget(target, widget);
  qCInfo(lc_drag_column).noquote() << QStringLiteral("Reordered widget from index %1 to %2").arg(old_index).arg(target);
  // Both indices are layout positions: where the widget was, and where it now sits after the move.
  emit order_changed(old_index, target);
  event->acceptProposedAction();
}

}  // namespace kestrel
