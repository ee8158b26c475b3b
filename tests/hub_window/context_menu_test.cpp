// The 3D view's right-button bookkeeping and context menu: a click opens the menu at the
// release, a drag pans and swallows the next menu request until its deadline.
#include <vtkActor.h>

#include <QContextMenuEvent>
#include <QTest>

#include "scan_registry/scan_registry.h"
#include "support/fixtures.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "window_fixture.h"

namespace {

using kestrel::KestrelExtensionWidget;
using kestrel::test::MenuEntry;
using kestrel::test::MenuProbe;

class ContextMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<KestrelExtensionWidget>();
    view = window->viewport_3d;
    // Not shown: the events go to the view directly (shown, it needs OpenGL; see the GL tests).
    view->resize(400, 300);
    view->_clock = [this] { return now; };
  }

  QPoint centre() const { return {view->width() / 2, view->height() / 2}; }
  void right_press(QPoint at = {}) { QTest::mousePress(view, Qt::RightButton, {}, at.isNull() ? centre() : at); }
  void move_to(QPoint offset) { QTest::mouseMove(view, centre() + offset); }
  // Releases the right button at `offset`; true when a menu opened.
  bool right_release(QPoint offset = {}) {
    probe.run([&] { QTest::mouseRelease(view, Qt::RightButton, {}, centre() + offset); });
    return probe.entries.has_value();
  }
  bool right_click() {
    right_press();
    return right_release();
  }
  bool keyboard_request() {
    probe.run([&] {
      QContextMenuEvent request(QContextMenuEvent::Keyboard, centre(), view->mapToGlobal(centre()));
      QApplication::sendEvent(view, &request);
    });
    return probe.entries.has_value();
  }
  void right_drag(QPoint by, double cross_at, double release_at) {
    now = cross_at;
    right_press();
    move_to(by);
    now = release_at;
    EXPECT_FALSE(right_release(by)) << "a drag never opens the menu";
  }

  std::unique_ptr<KestrelExtensionWidget> window;
  KestrelExtensionWidget::RenderInteractor* view = nullptr;
  double now = 1000.0;
  MenuProbe probe;
};

TEST_F(ContextMenu, AClickOpensTheMenuAtTheReleaseADragDoesNot) {
  struct Case {
    QPoint move;
    bool drag;
  };
  // Farther than 6 pixels (Manhattan) is a drag; exactly 6 is still a click.
  for (const Case& c : {Case{{0, 0}, false}, Case{{3, 3}, false}, Case{{6, 0}, false}, Case{{0, -6}, false},
                        Case{{4, 3}, true}, Case{{7, 0}, true}, Case{{-2, -5}, true}}) {
    SCOPED_TRACE(testing::Message() << c.move.x() << "," << c.move.y());
    view->_suppress_context_until = 0.0;
    right_press();
    EXPECT_EQ(view->_right_pressed_pos, centre());
    move_to(c.move);
    EXPECT_EQ(view->_right_dragged, c.drag);
    EXPECT_EQ(right_release(c.move), !c.drag);
    EXPECT_FALSE(view->_right_pressed_pos.has_value());
    EXPECT_FALSE(view->_right_dragged);
  }
}

TEST_F(ContextMenu, OneDragSwallowsOneRequestUntilItsDeadline) {
  // Released 0.1 s after crossing: the crossing's deadline (0.5 s) holds.
  right_drag({10, 0}, 0.0, 0.1);
  EXPECT_DOUBLE_EQ(view->_suppress_context_until, 0.5);
  now = 0.45;
  EXPECT_FALSE(keyboard_request()) << "keyboard requests are swallowed like mouse ones";
  EXPECT_EQ(view->_suppress_context_until, 0.0);
  EXPECT_TRUE(keyboard_request()) << "the second request opens the menu";

  // Released 2 s after crossing: 0.25 s after the release.
  right_drag({0, 12}, 10.0, 12.0);
  EXPECT_DOUBLE_EQ(view->_suppress_context_until, 12.25);
  now = 12.2;
  EXPECT_FALSE(right_click());
  EXPECT_TRUE(right_click());

  // Only the first crossing sets the deadline; a left click in between cancels nothing.
  now = 20.0;
  right_press();
  move_to({8, 0});
  now = 20.3;
  move_to({30, 0});
  EXPECT_DOUBLE_EQ(view->_suppress_context_until, 20.5);
  right_release({30, 0});
  QTest::mouseClick(view, Qt::LeftButton, {}, centre());
  QTest::mouseClick(view, Qt::MiddleButton, {}, centre());
  EXPECT_FALSE(view->_right_pressed_pos.has_value());
  EXPECT_FALSE(right_click());

  // A deadline that has passed swallows nothing.
  right_drag({9, 9}, 30.0, 30.1);
  now = 30.6;
  EXPECT_TRUE(right_click());
}

TEST_F(ContextMenu, TheMenuShowsTheViewStateAndRunsItsCommands) {
  ASSERT_TRUE(right_click());
  const std::vector<MenuEntry> fresh{{"Default View", false, false},
                                     {"Trackball", true, true},
                                     {"Bounding Box", true, false},
                                     {"Save Snapshot", false, false}};
  EXPECT_EQ(*probe.entries, fresh);

  probe.run([&] { right_press(), QTest::mouseRelease(view, Qt::RightButton, {}, centre()); }, "Trackball");
  EXPECT_FALSE(window->_trackball_visible) << "the action runs the toggle";
  ASSERT_TRUE(right_click());
  EXPECT_FALSE((*probe.entries)[1].checked);

  window->scan_registry->add_volume(kestrel::test::small_grid(5, 5, 5));
  probe.run([&] { right_press(), QTest::mouseRelease(view, Qt::RightButton, {}, centre()); }, "Bounding Box");
  ASSERT_NE(window->_bounding_box_actor, nullptr);
  ASSERT_TRUE(right_click());
  EXPECT_TRUE((*probe.entries)[2].checked);
  window->_bounding_box_actor->VisibilityOff();
  ASSERT_TRUE(right_click());
  EXPECT_FALSE((*probe.entries)[2].checked);

  kestrel::test::ScopedScriptedDialogs dialogs;
  probe.run([&] { right_press(), QTest::mouseRelease(view, Qt::RightButton, {}, centre()); }, "Save Snapshot");
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(dialogs->asked[0].title, "Save Snapshot");
}

}  // namespace
