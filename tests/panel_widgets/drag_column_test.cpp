// The reorderable column: queries, the drag gesture, the drop rule and reordering.
#include "ui/drag_column/drag_column.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "orrery/core/logging.h"
#include "support/signal_log.h"

namespace kestrel::test {
namespace {

constexpr const char* kCategory = "orrery_ext_kestrel.ui.drag_column";
constexpr int kCardHeight = 40;

// A card stand-in that counts the mouse events it still receives through the column's filter.
class Card : public QWidget {
 public:
  explicit Card(const QString& name) {
    setObjectName(name);
    setFixedHeight(kCardHeight);
  }
  int presses = 0, moves = 0, releases = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void mouseMoveEvent(QMouseEvent*) override { ++moves; }
  void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// A shown column of 40 px cards. With margins 1 and spacing 3 the cards' tops are 1, 44, 87,
// 130, 173 and their middles 21, 64, 107, 150, 193.
struct Column {
  explicit Column(const QString& names) {
    column.resize(200, 400);
    for (const QChar name : names) {
      cards.push_back(new Card(QString(name)));
      column.add_widget(cards.back());
    }
    column.show();
    settle();
  }
  void settle() {
    column.layout->activate();
    QApplication::processEvents();
  }
  Card* card(int i) const { return cards.at(i); }
  QString order() const {
    QString text;
    for (QWidget* widget : column.get_ordered_widgets()) text += widget->objectName();
    return text;
  }
  // The order of the cards the user sees.
  QString visible_order() const {
    QString text;
    for (QWidget* widget : column.get_ordered_widgets()) {
      if (!widget->isHidden()) text += widget->objectName();
    }
    return text;
  }
  bool stretch_is_last() const {
    QLayoutItem* last = column.layout->itemAt(column.layout->count() - 1);
    return last != nullptr && last->spacerItem() != nullptr;
  }

  DragColumn column;
  std::vector<Card*> cards;
};

void send_mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// The drag that _start_drag made on `source`, if any (Qt deletes it later, once events run).
QDrag* pending_drag(QWidget* source) { return source->findChild<QDrag*>(QString(), Qt::FindDirectChildrenOnly); }

void discard_pending_drags() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::unique_ptr<QMimeData> text_mime(const QString& text) {
  auto mime = std::make_unique<QMimeData>();
  mime->setText(text);
  return mime;
}

// Drops `mime` at height `y` of the column; returns whether the drop was accepted. The event goes
// straight to the widget: QApplication's own routing of a drop expects a drag in progress, and
// under the offscreen platform QDrag::exec has already returned.
bool drop(DragColumn& column, const QMimeData& mime, int y) {
  QDropEvent event(QPointF(50, y), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject&>(column).event(&event);
  return event.isAccepted();
}

bool drag_enter_accepted(DragColumn& column, const QMimeData& mime) {
  QDragEnterEvent enter(QPoint(50, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&column, &enter);
  QDragMoveEvent move(QPoint(50, 12), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&column, &move);
  EXPECT_EQ(enter.isAccepted(), move.isAccepted());
  return enter.isAccepted() && move.isAccepted();
}

TEST(DragColumnTest, QueriesAddAndRemove) {
  DragColumn column;
  EXPECT_EQ(column.get_widget_count(), 0);
  EXPECT_TRUE(column.get_ordered_widgets().isEmpty());
  EXPECT_EQ(column.get_widget_at_index(0), nullptr);
  QWidget stranger;
  EXPECT_EQ(column.get_widget_index(&stranger), -1);
  EXPECT_EQ(column.layout->contentsMargins(), QMargins(1, 1, 1, 1));
  EXPECT_EQ(column.layout->spacing(), 3);
  EXPECT_TRUE(column.acceptDrops());

  Column filled("AB");
  EXPECT_EQ(filled.order(), "AB");
  EXPECT_TRUE(filled.stretch_is_last());
  EXPECT_EQ(filled.column.get_widget_count(), 2);
  EXPECT_EQ(filled.column.get_widget_at_index(1), filled.card(1));
  EXPECT_EQ(filled.column.get_widget_at_index(2), nullptr);
  EXPECT_EQ(filled.column.get_widget_at_index(-1), nullptr);
  EXPECT_EQ(filled.column.get_widget_index(filled.card(1)), 1);
  EXPECT_TRUE(filled.card(0)->hasMouseTracking());

  // Adding a widget twice must not put it behind the stretch.
  filled.column.add_widget(filled.card(0));
  EXPECT_EQ(filled.order(), "AB");
  EXPECT_TRUE(filled.stretch_is_last());

  filled.column.remove_widget(&stranger);
  EXPECT_EQ(filled.order(), "AB");

  Card* a = filled.card(0);
  filled.column.remove_widget(a);
  EXPECT_EQ(filled.order(), "B");
  EXPECT_TRUE(filled.stretch_is_last());
  EXPECT_EQ(a->parent(), &filled.column);  // taken out, not deleted or re-parented
  EXPECT_FALSE(a->isHidden());
  // Its filter is gone: a drag gesture on it starts nothing.
  send_mouse(a, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  send_mouse(a, QEvent::MouseMove, {40, 5}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(pending_drag(a), nullptr);
}

TEST(DragColumnTest, DragStartsOnlyBeyondTheThreshold) {
  struct Case {
    const char* what;
    QPoint move_to;  // the press is at (20, 10)
    Qt::MouseButton pressed;
    Qt::MouseButtons held_while_moving;
    bool release_first;
    bool starts;
  };
  const Case cases[] = {
      {"Manhattan length 10 is not enough", {26, 14}, Qt::LeftButton, Qt::LeftButton, false, false},
      {"Manhattan length 11 starts", {26, 15}, Qt::LeftButton, Qt::LeftButton, false, true},
      {"negative deltas count by size", {9, 10}, Qt::LeftButton, Qt::LeftButton, false, true},
      {"only the right button held", {60, 10}, Qt::LeftButton, Qt::RightButton, false, false},
      {"a right press arms nothing", {60, 10}, Qt::RightButton, Qt::LeftButton, false, false},
      {"after the left release", {60, 10}, Qt::LeftButton, Qt::LeftButton, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Column fixture("ABC");
    Card* b = fixture.card(1);
    orrery::ScopedLogCapture log;
    send_mouse(b, QEvent::MouseButtonPress, {20, 10}, c.pressed, c.pressed);
    if (c.release_first) send_mouse(b, QEvent::MouseButtonRelease, {20, 10}, c.pressed, Qt::NoButton);
    send_mouse(b, QEvent::MouseMove, c.move_to, Qt::NoButton, c.held_while_moving);

    QDrag* drag = pending_drag(b);
    EXPECT_EQ(drag != nullptr, c.starts);
    EXPECT_EQ(log.count_containing("Starting drag for widget at index 1"), c.starts ? 1 : 0);
    // The column only watches: the card still gets every event.
    EXPECT_EQ(b->presses, 1);
    EXPECT_EQ(b->moves, 1);
    if (drag != nullptr) {
      EXPECT_EQ(drag->source(), b);
      EXPECT_EQ(drag->mimeData()->text(), "1");
      EXPECT_EQ(drag->hotSpot(), QPoint(20, 10));
      EXPECT_EQ(drag->pixmap().deviceIndependentSize().toSize(), b->size());
      // The gesture ended with the drag: a further move starts no second one.
      discard_pending_drags();
      send_mouse(b, QEvent::MouseMove, {60, 30}, Qt::NoButton, Qt::LeftButton);
      EXPECT_EQ(pending_drag(b), nullptr);
    }
    discard_pending_drags();
  }
}

TEST(DragColumnTest, ReorderDragsAreRecognisedByTheirText) {
  Column fixture("AB");
  const struct {
    const char* text;
    bool accepted;
  } texts[] = {{"3", true},  {"007", true}, {"-1", true},   {"--7", true}, {"", false},
               {"-", false}, {"3a", false}, {"3.0", false}, {" 3", false}, {"٣", false}};
  for (const auto& t : texts) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(drag_enter_accepted(fixture.column, *text_mime(QString::fromUtf8(t.text))), t.accepted);
  }
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/a.tif")});
  EXPECT_FALSE(drag_enter_accepted(fixture.column, files));
  files.setText("1");  // digits alongside URLs are still a file drag
  EXPECT_FALSE(drag_enter_accepted(fixture.column, files));
  QMimeData no_text;
  no_text.setData("application/octet-stream", "1");
  EXPECT_FALSE(drag_enter_accepted(fixture.column, no_text));
}

TEST(DragColumnTest, DropMovesTheWidgetAndReportsBothIndices) {
  struct Case {
    const char* what;
    const char* text;
    int y;
    const char* order;
    bool moves;  // emits, logs and accepts
    int new_index;
  };
  const Case cases[] = {
      {"first below the last one's middle", "0", 160, "BCDA", true, 3},
      {"last onto the first one's upper half", "3", 10, "DABC", true, 0},
      {"onto the next widget's upper half", "1", 90, "ABCD", true, 1},
      {"last below its own middle", "3", 160, "ABCD", true, 3},
      {"onto its own upper half", "1", 50, "ABCD", false, -1},
      {"onto the lower half of the widget above", "1", 30, "ABCD", false, -1},
      {"a foreign drag of digits moves like our own", "2", 10, "CABD", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Column fixture("ABCD");
    SignalLog emitted(&fixture.column);
    orrery::ScopedLogCapture log;
    const int old_index = QString(c.text).toInt();
    EXPECT_EQ(drop(fixture.column, *text_mime(c.text), c.y), c.moves);
    EXPECT_EQ(fixture.order(), c.order);
    EXPECT_TRUE(fixture.stretch_is_last());
    if (c.moves) {
      EXPECT_EQ(emitted.entries(),
                QStringList{QStringLiteral("order_changed(%1, %2)").arg(old_index).arg(c.new_index)});
      EXPECT_EQ(
          log.count_containing(QStringLiteral("Reordered widget from index %1 to %2").arg(old_index).arg(c.new_index)),
          1);
    } else {
      EXPECT_TRUE(emitted.entries().isEmpty());
      EXPECT_TRUE(log.records(QtInfoMsg, kCategory).empty());
    }
  }
}

TEST(DragColumnTest, InvalidDropChangesNothing) {
  struct Case {
    const char* text;
    int y;
    bool logs_error;
  };
  const Case cases[] = {
      {"-1", 10, true}, {"--7", 10, true}, {"9", 10, true},   {"99999999999", 10, true},
      {"", 10, true},   {"abc", 10, true}, {"4", 160, false},  // the widget count, dropped below the last middle: same
                                                               // place, silent
      {"4", 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Column fixture("ABCD");
    SignalLog emitted(&fixture.column);
    orrery::ScopedLogCapture log;
    EXPECT_FALSE(drop(fixture.column, *text_mime(c.text), c.y));
    EXPECT_EQ(fixture.order(), "ABCD");
    EXPECT_TRUE(fixture.stretch_is_last());
    EXPECT_TRUE(emitted.entries().isEmpty());
    const auto errors = log.records(QtCriticalMsg, kCategory);
    EXPECT_EQ(errors.size(), c.logs_error ? 1u : 0u);
    if (!errors.empty()) {
      EXPECT_TRUE(errors.front().message.startsWith("Error during drop: "));
    }
  }

  Column fixture("AB");
  SignalLog emitted(&fixture.column);
  QMimeData no_text;
  no_text.setData("application/octet-stream", "1");
  orrery::ScopedLogCapture log;
  EXPECT_FALSE(drop(fixture.column, no_text, 10));
  EXPECT_EQ(fixture.order(), "AB");
  EXPECT_TRUE(emitted.entries().isEmpty());
  EXPECT_TRUE(log.records().empty());
}

TEST(DragColumnTest, DropAmongHiddenCardsLandsWhereTheUserDroppedIt) {
  // B and C are filtered out by a search: they keep their last geometry (tops 44 and 87), which
  // overlaps the visible D (now top 44, middle 64) and E (top 87, middle 107).
  struct Case {
    const char* what;
    const char* text;
    int y;
    const char* visible;
    const char* order;
    int new_index;  // -1: nothing happens
  };
  const Case cases[] = {
      {"A just below D's middle", "0", 70, "DAE", "BCDAE", 3},
      {"A below everything", "0", 150, "DEA", "BCDEA", 4},
      {"E onto D's upper half", "4", 50, "AED", "ABCED", 3},
      {"D onto A's upper half", "3", 10, "DAE", "DABCE", 0},
      {"D below its own middle stays", "3", 100, "ADE", "ABCDE", 3},
      {"A below its own middle stays", "0", 30, "ADE", "ABCDE", 0},
      {"D onto its own upper half", "3", 50, "ADE", "ABCDE", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Column fixture("ABCDE");
    fixture.card(1)->hide();
    fixture.card(2)->hide();
    fixture.settle();
    ASSERT_EQ(fixture.card(3)->y(), 44);
    ASSERT_EQ(fixture.card(2)->y(), 87);  // stale

    SignalLog emitted(&fixture.column);
    const bool moved = drop(fixture.column, *text_mime(c.text), c.y);
    EXPECT_EQ(moved, c.new_index >= 0);
    EXPECT_EQ(fixture.visible_order(), c.visible);
    EXPECT_EQ(fixture.order(), c.order);
    EXPECT_EQ(fixture.column.get_widget_count(), 5);  // hidden cards keep their place in the count
    const QStringList expected =
        moved ? QStringList{QStringLiteral("order_changed(%1, %2)").arg(c.text).arg(c.new_index)} : QStringList{};
    EXPECT_EQ(emitted.entries(), expected);
  }
}

TEST(DragColumnTest, ReorderWidgetsRearrangesSilently) {
  Column fixture("ABCD");
  SignalLog emitted(&fixture.column);
  orrery::ScopedLogCapture log;
  const auto cards = [&](std::initializer_list<int> indices) {
    QList<QWidget*> list;
    for (int i : indices) list << fixture.card(i);
    return list;
  };

  fixture.column.reorder_widgets(cards({0, 1, 2, 3}));
  EXPECT_EQ(fixture.order(), "ABCD");
  fixture.column.reorder_widgets(cards({3, 1, 0, 2}));
  EXPECT_EQ(fixture.order(), "DBAC");
  EXPECT_TRUE(fixture.stretch_is_last());
  // Filters stay: the moved cards can still be dragged.
  send_mouse(fixture.card(3), QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  send_mouse(fixture.card(3), QEvent::MouseMove, {40, 5}, Qt::NoButton, Qt::LeftButton);
  ASSERT_NE(pending_drag(fixture.card(3)), nullptr);
  EXPECT_EQ(pending_drag(fixture.card(3))->mimeData()->text(), "0");
  discard_pending_drags();

  // A repeated widget is placed once; a missing one stays a child of the column, out of the list.
  fixture.column.reorder_widgets(cards({2, 2, 0}));
  EXPECT_EQ(fixture.order(), "CA");
  EXPECT_TRUE(fixture.stretch_is_last());
  EXPECT_EQ(fixture.card(1)->parent(), &fixture.column);

  EXPECT_TRUE(emitted.entries().isEmpty());
  EXPECT_TRUE(log.records(QtInfoMsg, kCategory).empty());
}

}  // namespace
}  // namespace kestrel::test
