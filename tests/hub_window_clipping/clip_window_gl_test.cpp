// The card's clipping controls drive a volume's clipping through the real window.
#include <vtkBoxRepresentation.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImplicitPlaneRepresentation.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>

#include "depth_painter/painter_fixtures.h"
#include "scan_registry/scan_registry.h"
#include "support/fixtures.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {
namespace {

class ClipWindowGl : public test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    window = std::make_unique<KestrelExtensionWidget>();
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kestrel::test::hang_limit_ms));
    ASSERT_TRUE(kestrel::test::wait_until([&] { return window->viewport_3d->paint_render_count() > 0; }));
  }
  void TearDown() override { window.reset(); }
  // Pictures for a person to look at, when asked for.
  void save_picture(const QString& name) {
    const QByteArray dir = qgetenv("KESTREL_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    window->viewport_3d->GetRenderWindow()->Render();
    QTest::qWait(100);
    window->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
  }
  // The point of the view (Qt's pixels) where a world point is drawn.
  QPoint view_point_of(const Vec3& world) const {
    vtkRenderer* renderer = window->renderer_3d;
    renderer->SetWorldPoint(world[0], world[1], world[2], 1.0);
    renderer->WorldToDisplay();
    const double* display = renderer->GetDisplayPoint();
    const int height = window->viewport_3d->GetRenderWindow()->GetSize()[1];
    const double ratio = window->viewport_3d->devicePixelRatioF();
    return QPoint(static_cast<int>(std::lround(display[0] / ratio)),
                  static_cast<int>(std::lround((height - 1 - display[1]) / ratio)));
  }
  // A drag with real mouse events on the 3D view: onto the point, press, five moves, release.
  void drag(Qt::MouseButton button, QPoint from, QPoint by) {
    QWidget* view = window->viewport_3d;
    // Qt's test move with no button held warps the display server's pointer, which sends nothing
    // when the pointer is already there and arrives late otherwise: the view gets the move itself.
    QMouseEvent move(QEvent::MouseMove, from, view->mapToGlobal(from), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QTest::mousePress(view, button, {}, from);
    for (int step = 1; step <= 5; ++step) QTest::mouseMove(view, from + by * step / 5);
    QTest::mouseRelease(view, button, {}, from + by);
    QCoreApplication::processEvents();
  }
  Vec3 camera_position() const {
    Vec3 p{};
    window->renderer_3d->GetActiveCamera()->GetPosition(p.data());
    return p;
  }
  // A volume with the free box moved inside it, the view turned so that the plane shows its face,
  // and `other` (the card's "Box" or "Plane") switched on beside "Cube".
  DepthPainter& cube_inside_the_volume(QCheckBox* ScanCard::*other) {
    window->scan_registry->add_volume(test::ball_grid(48, 18.0));
    ScanCard* card = window->scan_cards.at(0);
    DepthPainter& p = *window->volume_renderers.at(0);
    p.update_render_state({.low = 100.0, .high = 255.0, .opacity = 1.0});
    vtkCamera* camera = window->renderer_3d->GetActiveCamera();
    camera->Azimuth(35.0);
    camera->Elevation(25.0);
    window->renderer_3d->ResetCameraClippingRange();
    (card->*other)->click();
    card->free_box_clipping_checkbox->click();
    auto* cube = vtkBoxRepresentation::SafeDownCast(p._free_box_clipping_widget->GetRepresentation());
    Bounds6 inside{16, 32, 16, 32, 16, 32};
    cube->PlaceWidget(inside.data());
    p._sync_crop(p._free_box_clipping_widget);
    window->viewport_3d->GetRenderWindow()->Render();
    QCoreApplication::processEvents();
    return p;
  }
  // A right drag of the cube moves the cube alone and ends with the release: the view has its own
  // style back, and a left drag beside the volume turns the camera and leaves the cube alone.
  void expect_the_cube_drag_ends_cleanly(DepthPainter& p, const QString& picture) {
    vtkRenderWindowInteractor* interactor = window->viewport_3d->GetRenderWindow()->GetInteractor();
    const Bounds6 crop = *p._free_box_crop_bounds;
    const std::optional<Bounds6> axis_box = p.get_axis_clipping_bounds();
    const auto plane = p.get_clipping_plane_params();
    const Vec3 camera = camera_position();

    drag(Qt::RightButton, view_point_of({24, 24, 24}), QPoint(110, -50));
    EXPECT_FALSE(p._free_box_rb_active) << "the release ended the drag";
    EXPECT_EQ(interactor->GetInteractorStyle(), window->_vtk_right_pan_style.GetPointer());
    EXPECT_EQ(p._free_box_saved_style, nullptr);
    const Bounds6 moved = *p._free_box_crop_bounds;
    EXPECT_GT(std::abs(moved[0] - crop[0]) + std::abs(moved[2] - crop[2]) + std::abs(moved[4] - crop[4]), 2.0)
        << "the cube followed the cursor";
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(moved[2 * a + 1] - moved[2 * a], 16.0, 1e-6) << "moved, not resized";
    EXPECT_EQ(p.get_axis_clipping_bounds(), axis_box) << "the axis box took no part of the drag";
    EXPECT_EQ(p.get_clipping_plane_params(), plane) << "the plane took no part of the drag";
    EXPECT_EQ(camera_position(), camera);
    save_picture(picture);

    drag(Qt::LeftButton, QPoint(window->viewport_3d->width() / 12, window->viewport_3d->height() / 2),
         QPoint(80, 0));
    EXPECT_NE(camera_position(), camera) << "a left drag turns the camera again";
    EXPECT_EQ(*p._free_box_crop_bounds, moved) << "and does not carry the cube";
  }

  std::unique_ptr<KestrelExtensionWidget> window;
};

TEST_F(ClipWindowGl, ARightDragOfACubeInsideTheAxisBoxIsTheCubesAlone) {
  DepthPainter& p = cube_inside_the_volume(&ScanCard::axis_clipping_checkbox);
  expect_the_cube_drag_ends_cleanly(p, QStringLiteral("cube_drag_with_box.png"));
}

TEST_F(ClipWindowGl, ARightDragOfACubeOnThePlaneIsTheCubesAlone) {
  DepthPainter& p = cube_inside_the_volume(&ScanCard::clipping_plane_checkbox);
  expect_the_cube_drag_ends_cleanly(p, QStringLiteral("cube_drag_with_plane.png"));
}

Bounds6 bounds_of(const double* b) { return {b[0], b[1], b[2], b[3], b[4], b[5]}; }

// A block longer in x than in z, so that swapping x and z changes the bounds.
std::shared_ptr<ScanGrid> long_block() {
  auto data = orrery::NdArray::generate<std::uint8_t>({24, 32, 48}, [](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(60 + i % 190);
  });
  return std::make_shared<ScanGrid>(data);
}

TEST_F(ClipWindowGl, AFlipOrSwapPutsPlaneAndAxisBoxOnTheNewImageAndKeepsTheCube) {
  window->scan_registry->add_volume(long_block());
  ScanCard* card = window->scan_cards.at(0);
  DepthPainter& p = *window->volume_renderers.at(0);
  card->threshold_slider->setValue(100);
  window->renderer_3d->GetActiveCamera()->Azimuth(30.0);
  window->renderer_3d->GetActiveCamera()->Elevation(20.0);
  window->renderer_3d->ResetCameraClippingRange();
  card->clipping_plane_checkbox->click();
  card->axis_clipping_checkbox->click();
  card->free_box_clipping_checkbox->click();
  auto* plane = vtkImplicitPlaneRepresentation::SafeDownCast(p._clipping_plane_widget->GetRepresentation());
  auto* cube = vtkBoxRepresentation::SafeDownCast(p._free_box_clipping_widget->GetRepresentation());

  struct Case {
    const char* op;
    QCheckBox* ScanCard::*checkbox;
    Bounds6 bounds_after;
  };
  for (const Case& c : {Case{"flip_x", &ScanCard::flip_x_checkbox, {0, 47, 0, 31, 0, 23}},
                        Case{"transpose_xz", &ScanCard::transpose_xz_checkbox, {0, 23, 0, 31, 0, 47}}}) {
    SCOPED_TRACE(c.op);
    // The user's cuts: the plane near the x-max face keeping the slab beyond it, the axis box's
    // x-max face pulled in to a third, the cube inside.
    plane->SetOrigin(40, 15.5, 11.5);
    plane->SetNormal(1, 0, 0);
    p._on_plane_interaction();
    Bounds6 box{0, 16, 0, 31, 0, 23};
    vtkBoxRepresentation::SafeDownCast(p._axis_clipping_widget->GetRepresentation())->PlaceWidget(box.data());
    p._update_axis_clipping_planes_from_bounds(box);
    Bounds6 inside{10, 20, 10, 20, 5, 15};
    cube->PlaceWidget(inside.data());
    p._sync_crop(p._free_box_clipping_widget);

    (card->*c.checkbox)->click();

    const Bounds6& b = c.bounds_after;
    const Vec3 centre{(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    const auto [origin, normal] = p.get_clipping_plane_params();
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(origin[a], centre[a], 1e-6) << "the plane at the new centre";
    EXPECT_EQ(normal, (Vec3{1, 0, 0}));
    EXPECT_NEAR(p._clipping_plane->GetOrigin()[0], centre[0], 1e-6) << "and it cuts there";
    EXPECT_EQ(p.get_axis_clipping_bounds(), b) << "the axis box on the whole new image";
    EXPECT_NEAR(p._axis_clipping_planes[1]->GetOrigin()[0], b[1] + 1.0, 1e-9);
    EXPECT_EQ(bounds_of(cube->GetBounds()), inside) << "the cube stays";
    EXPECT_EQ(p._free_box_crop_bounds, inside);
    save_picture(QStringLiteral("clipping_after_%1.png").arg(QString::fromLatin1(c.op)));
  }
}

TEST_F(ClipWindowGl, CardCheckBoxesAndResetButtonsDriveItThroughTheWindow) {
  window->scan_registry->add_volume(test::ball_grid(48, 18.0));
  ASSERT_EQ(window->volume_renderers.count(0), 1u);
  ScanCard* card = window->scan_cards.at(0);
  DepthPainter& p = *window->volume_renderers.at(0);
  p.update_render_state({.low = 100.0, .high = 255.0, .opacity = 1.0});

  card->clipping_plane_checkbox->click();
  card->axis_clipping_checkbox->click();
  card->free_box_clipping_checkbox->click();
  ASSERT_NE(p._clipping_plane_widget, nullptr);
  EXPECT_TRUE(p._clipping_plane_widget->GetEnabled());
  EXPECT_TRUE(p._axis_clipping_widget->GetEnabled());
  EXPECT_TRUE(p._free_box_clipping_widget->GetEnabled());
  EXPECT_EQ(p._active_keep_planes_world().size(), 7u);
  EXPECT_TRUE(p._active_exclude_box_world().has_value());
  save_picture(QStringLiteral("clipping_widgets.png"));
  const int renders = window->coalesced_render_count();
  ASSERT_TRUE(kestrel::test::wait_until([&] { return window->coalesced_render_count() > renders; }));

  // Handles off: every widget hidden, every cut kept; on again brings them back.
  card->clipping_plane_visible_button->click();
  EXPECT_FALSE(p._clipping_plane_widget->GetEnabled() || p._axis_clipping_widget->GetEnabled() ||
               p._free_box_clipping_widget->GetEnabled());
  EXPECT_EQ(p._active_keep_planes_world().size(), 7u);
  card->clipping_plane_visible_button->click();
  EXPECT_TRUE(p._clipping_plane_widget->GetEnabled());

  // Resets: a tilted plane comes back to the centre across x.
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(p._clipping_plane_widget->GetRepresentation());
  rep->SetNormal(0, 0.6, 0.8);
  p._on_plane_interaction();
  card->clip_reset_button->click();
  EXPECT_EQ(p.get_clipping_plane_params().second, (Vec3{1, 0, 0}));
  card->axis_clip_reset_button->click();
  EXPECT_EQ(p.get_axis_clipping_bounds(), (Bounds6{0, 47, 0, 47, 0, 47}));
  card->free_box_clip_reset_button->click();
  EXPECT_NEAR((*p._free_box_crop_bounds)[0], 47.0, 1e-9);

  card->axis_clipping_checkbox->click();
  card->free_box_clipping_checkbox->click();
  rep->SetNormal(1, 0, 0.4);
  p._on_plane_interaction();
  save_picture(QStringLiteral("clipping_window.png"));
  EXPECT_EQ(p._active_keep_planes_world().size(), 1u);
}

}  // namespace
}  // namespace kestrel
