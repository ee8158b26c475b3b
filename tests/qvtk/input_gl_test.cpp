// Qt input reaching VTK: positions in device pixels, trackball rotation and wheel zoom, keys,
// double clicks, crossings, and the right button's drag report without a context menu.
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkRenderWindowInteractor.h>

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel_support/vtk_observer.h"
#include "qvtk/QVTKRenderWindowInteractor.h"
#include "scene.h"
#include "support/fixtures.h"

namespace {

// Side of the square test window in logical pixels; VTK's render window is this times the device
// pixel ratio.
constexpr int kViewSize = 240;
// An observer that sees every interactor event, even while the trackball style holds VTK's
// event focus (it grabs it at a button press).
kestrel::VtkObserver watch(vtkObject* subject, unsigned long event, std::function<void()> seen) {
  kestrel::VtkObserver observer(subject, event, [seen](vtkObject*, unsigned long, void*) { seen(); });
  observer.command()->PassiveObserverOn();
  return observer;
}

// ProbeView counts context-menu events that reach the VTK widget, and ProbeWindow counts those
// that reach its parent, so a menu raised at either level is seen.
class ProbeView : public QVTKRenderWindowInteractor {
 public:
  int menus = 0;

 protected:
  void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

class ProbeWindow : public QWidget {
 public:
  int menus = 0;

 protected:
  void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

// One left press as VTK saw it: display position, and repeat count (0 for a single click, 1 for
// the second press of a double click).
struct Press {
  int x, y, repeat;
};

class QvtkInput : public kestrel::test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // When GlTest::SetUp skipped the test, nothing is built and the test body does not run.
    if (IsSkipped()) return;
    window = std::make_unique<ProbeWindow>();
    auto* layout = new QVBoxLayout(window.get());
    // Zero margins let the view cover the whole window.
    layout->setContentsMargins(0, 0, 0, 0);
    view = new ProbeView;
    layout->addWidget(view);
    window->resize(kViewSize, kViewSize);
    // The scene is attached before Initialize, so its renderer is in place when the first paint
    // renders.
    scene = std::make_unique<kestrel::test::SphereScene>(view);
    view->Initialize();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kestrel::test::hang_limit_ms));
    // Waiting for a paint render ensures the context exists and VTK's window has its size before
    // any test reads them.
    ASSERT_TRUE(kestrel::test::wait_until([&] { return view->paint_render_count() > 0; }));
    interactor = view->GetInteractor();
    presses.emplace(watch(interactor, vtkCommand::LeftButtonPressEvent, [this] {
      const int* p = interactor->GetEventPosition();
      left_presses.push_back({p[0], p[1], interactor->GetRepeatCount()});
    }));
  }
  // Observers are dropped first, while the interactor they watch still exists. Then the window
  // goes, deleting the view it parents through the layout, and only after that the scene.
  void TearDown() override {
    presses.reset();
    window.reset();
    scene.reset();
  }
  vtkCamera* camera() { return scene->renderer->GetActiveCamera(); }
  QPoint centre() const { return {view->width() / 2, view->height() / 2}; }
  // Sends an angle delta straight to the view at its centre; 120 is one wheel notch.
  void wheel(int delta_y) {
    QWheelEvent event(QPointF(centre()), QPointF(view->mapToGlobal(centre())), QPoint(), QPoint(0, delta_y),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
  }

  std::unique_ptr<ProbeWindow> window;
  // Owned by window through Qt parenting, so this is a raw pointer.
  ProbeView* view = nullptr;
  std::unique_ptr<kestrel::test::SphereScene> scene;
  vtkRenderWindowInteractor* interactor = nullptr;
  // Emplaced: VtkObserver's move assignment leaves the source sharing the command, whose
  // destruction then silences this observer.
  std::optional<kestrel::VtkObserver> presses;
  std::vector<Press> left_presses;
};

TEST_F(QvtkInput, ClickAtTheWidgetCentreReachesVtkAtTheWindowCentre) {
  const double ratio = view->devicePixelRatioF();
  // Only under a scale factor of 2 is the ratio pinned; otherwise any ratio is accepted.
  if (qgetenv("QT_SCALE_FACTOR") == "2") {
    EXPECT_DOUBLE_EQ(ratio, 2.0);
  }
  // VTK's window is sized in device pixels, e.g. a 240 logical view at ratio 2 becomes 480.
  const int* size = view->GetRenderWindow()->GetSize();
  EXPECT_EQ(size[0], static_cast<int>(std::lround(view->width() * ratio)));
  EXPECT_EQ(size[1], static_cast<int>(std::lround(view->height() * ratio)));

  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre());
  ASSERT_EQ(left_presses.size(), 1u);
  // The 1.5 pixel tolerance covers rounding between the widget's centre and half of an even or odd
  // device size.
  EXPECT_NEAR(left_presses[0].x, size[0] / 2.0, 1.5);
  EXPECT_NEAR(left_presses[0].y, size[1] / 2.0, 1.5);

  // Near the top-left corner of the widget is near the top of VTK's display (origin at the bottom).
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  // Logical (1, 1) at ratio r becomes device x = r, and y flips to height − 1 − r, e.g. (1, 238)
  // at ratio 1 with height 240.
  ASSERT_EQ(left_presses.size(), 2u);
  const int one = static_cast<int>(std::lround(ratio));
  EXPECT_EQ(left_presses[1].x, one);
  EXPECT_EQ(left_presses[1].y, size[1] - one - 1);
}

TEST_F(QvtkInput, LeftDragRotatesTheCameraAndTheWheelZooms) {
  double before[3];
  camera()->GetPosition(before);
  const double distance = camera()->GetDistance();

  // Six 10-pixel moves make a 60-pixel horizontal drag. The trackball style turns the camera about
  // its focal point, so the position moves while the distance stays within 1e-6 relative.
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, centre());
  for (int step = 1; step <= 6; ++step) QTest::mouseMove(view, centre() + QPoint(10 * step, 0));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, centre() + QPoint(60, 0));

  double after[3];
  camera()->GetPosition(after);
  const double moved = std::hypot(after[0] - before[0], after[1] - before[1], after[2] - before[2]);
  EXPECT_GT(moved, 0.1 * distance) << "a horizontal drag turns the camera about the focal point";
  EXPECT_NEAR(camera()->GetDistance(), distance, 1e-6 * distance);

  // One notch forward zooms in. The -60 steps show that partial deltas accumulate: the first does
  // nothing, the second completes a notch back, and the final -120 moves past the starting
  // distance.
  wheel(120);
  const double closer = camera()->GetDistance();
  EXPECT_LT(closer, distance);
  wheel(-60);
  EXPECT_DOUBLE_EQ(camera()->GetDistance(), closer) << "half a notch does nothing yet";
  wheel(-60);
  wheel(-120);
  EXPECT_GT(camera()->GetDistance(), distance);
}

TEST_F(QvtkInput, KeysDoubleClicksAndCrossingsReachVtk) {
  struct Key {
    std::string keysym;
    int keycode, ctrl, shift;
  };
  std::vector<Key> keys;
  kestrel::VtkObserver on_key = watch(interactor, vtkCommand::KeyPressEvent, [&] {
    // GetKeySym may return null; an empty string is recorded then.
    keys.push_back({interactor->GetKeySym() ? interactor->GetKeySym() : "", interactor->GetKeyCode(),
                    interactor->GetControlKey(), interactor->GetShiftKey()});
  });
  QTest::keyClick(view, Qt::Key_A);
  QTest::keyClick(view, Qt::Key_Left);
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  // QTest gives Shift+R the text "r"; the window system gives "R".
  QKeyEvent shifted(QEvent::KeyPress, Qt::Key_R, Qt::ShiftModifier, QStringLiteral("R"));
  QApplication::sendEvent(view, &shifted);
  // Modifier keys are keys of their own to VTK.
  const std::vector<std::string> expected = {"a", "Left", "Control_L", "c", "R"};
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(keys[i].keysym, expected[i]) << i;
  EXPECT_EQ(keys[0].keycode, 'a');
  // An arrow key has no character, so its keycode is 0.
  EXPECT_EQ(keys[1].keycode, 0);
  EXPECT_EQ(keys[3].ctrl, 1);
  // The keycode follows the event's text "R", not the lower-case key.
  EXPECT_EQ(keys[4].keycode, 'R');
  EXPECT_EQ(keys[4].shift, 1);

  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre());
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, centre());
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, centre());
  ASSERT_GE(left_presses.size(), 2u);
  // The first recorded press comes from the plain click (repeat 0), and the last from the double
  // click (repeat 1).
  EXPECT_EQ(left_presses.front().repeat, 0);
  EXPECT_EQ(left_presses.back().repeat, 1);

  int enters = 0, leaves = 0;
  kestrel::VtkObserver on_enter = watch(interactor, vtkCommand::EnterEvent, [&] { ++enters; });
  kestrel::VtkObserver on_leave = watch(interactor, vtkCommand::LeaveEvent, [&] { ++leaves; });
  // Enter and Leave sent straight to the view must each raise exactly one VTK EnterEvent and
  // LeaveEvent.
  QEnterEvent enter{QPointF(centre()), QPointF(centre()), QPointF(view->mapToGlobal(centre()))};
  QApplication::sendEvent(view, &enter);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view, &leave);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(leaves, 1);
}

TEST_F(QvtkInput, RightButtonReportsDragAtReleaseAndOpensNoMenuAtThePress) {
  EXPECT_EQ(view->contextMenuPolicy(), Qt::PreventContextMenu);
  QSignalSpy released(view, &QVTKRenderWindowInteractor::right_button_released);
  int vtk_right_presses = 0, vtk_right_releases = 0;
  kestrel::VtkObserver on_press = watch(interactor, vtkCommand::RightButtonPressEvent, [&] { ++vtk_right_presses; });
  kestrel::VtkObserver on_release =
      watch(interactor, vtkCommand::RightButtonReleaseEvent, [&] { ++vtk_right_releases; });

  struct Case {
    QPoint move;
    bool dragged;
  };
  // Manhattan distance above 6 pixels is a drag; 6 or less is a click.
  const Case cases[] = {{{0, 0}, false}, {{3, 3}, false}, {{4, 3}, true}, {{6, 0}, false}, {{-30, 20}, true}};
  // Events go to the QWindow rather than the widget, so Qt's handling of a real right press runs,
  // including any context-menu event it raises.
  QWindow* handle = window->windowHandle();
  ASSERT_NE(handle, nullptr);
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "move " << c.move.x() << "," << c.move.y());
    // Through the window system path, where Qt raises the context-menu event at the press.
    const QPoint start = view->mapTo(window.get(), centre());
    QTest::mousePress(handle, Qt::RightButton, Qt::NoModifier, start);
    EXPECT_EQ(view->menus + window->menus, 0) << "no context menu at the press";
    if (!c.move.isNull()) {
      // A halfway move comes before the final one, so the drag is seen as motion and not as a jump
      // at release.
      QTest::mouseMove(handle, start + c.move / 2);
      QTest::mouseMove(handle, start + c.move);
    }
    QTest::mouseRelease(handle, Qt::RightButton, Qt::NoModifier, start + c.move);
    ++expected;
    ASSERT_EQ(released.count(), expected);
    // The signal carries the release position in global coordinates and whether the press counted
    // as a drag.
    EXPECT_EQ(released.last().at(1).toBool(), c.dragged);
    EXPECT_EQ(released.last().at(0).toPoint(), view->mapToGlobal(centre() + c.move));
  }
  EXPECT_EQ(view->menus + window->menus, 0);
  // Every press and release also reaches VTK: five cases give five of each.
  EXPECT_EQ(vtk_right_presses, expected);
  EXPECT_EQ(vtk_right_releases, expected);
}

}  // namespace
