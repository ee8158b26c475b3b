// Slice mode in the main window, from the card's controls to the in-view sliders and buttons.
// With KESTREL_SCREENSHOT_DIR set, writes a picture of the window for a person to look at.
#include <gtest/gtest.h>
#include <vtkCoordinate.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSliderRepresentation2D.h>
#include <vtkUnsignedCharArray.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPixmap>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <optional>

#include "scan_registry/scan_registry.h"
#include "support/fixtures.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {
namespace {

// Labels 1, 2, 3 as nested balls on label 0.
std::shared_ptr<ScanGrid> nested_labels(std::size_t n) {
  // Fills an n×n×n grid with x varying fastest, then y, then z, so `i` steps through the buffer in
  // that order. Each voxel gets a label from its distance to the grid's centre.
  auto data = orrery::NdArray::generate<std::uint8_t>({n, n, n}, [n](std::span<std::uint8_t> out) {
    // `c` is both the centre coordinate and the radius used to normalise distances. For n = 48, c
    // = 23.5.
    const double c = (double(n) - 1.0) / 2.0;
    std::size_t i = 0;
    for (std::size_t z = 0; z < n; ++z)
      for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
          // `d` is the distance from the centre divided by `c`, so face centres sit near d = 1 and
          // corners near d = √3.
          const double d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c)) / c;
          // Thresholds 0.35, 0.6 and 0.85 give the labels 3, 2, 1 and 0. For n = 32 (c = 15.5),
          // voxel (15,15,15) has d ≈ 0.056 and gets label 3. Voxel (0,15,15) has d ≈ 1.001 and
          // gets label 0.
          out[i++] = static_cast<std::uint8_t>(d < 0.35 ? 3 : d < 0.6 ? 2 : d < 0.85 ? 1 : 0);
        }
  });
  // Unit spacing on each axis, origin at zero, named "labels".
  return std::make_shared<ScanGrid>(data, Triple{1.0, 1.0, 1.0}, Triple{0.0, 0.0, 0.0}, QStringLiteral("labels"));
}

class WindowSlicesGl : public test::GlTest {};

TEST_F(WindowSlicesGl, TheCardSwitchesSliceModeWithItsControlsAndLabelColours) {
  KestrelExtensionWidget window;
  window.resize(1400, 860);
  window.show();
  // The volume is added only once the window is exposed, and the wait gives up after the fixture's
  // hang limit.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kestrel::test::hang_limit_ms));
  window.scan_registry->add_volume(nested_labels(48));
  ASSERT_EQ(window.scan_cards.size(), 1u);
  ScanCard* card = window.scan_cards.at(0);
  DepthPainter* painter = window.volume_renderers.at(0).get();
  // One added volume gives one card and one painter, which must hold three slice planes, one per
  // axis.
  ASSERT_EQ(painter->_slice_plane_widgets.size(), 3u);

  // findData gives -1 when no entry carries "slice", which the next assertion catches.
  const int slice = card->render_mode_combo->findData(QStringLiteral("slice"));
  ASSERT_GE(slice, 0);
  card->render_mode_combo->setCurrentIndex(slice);
  // Triggers only the action whose text matches exactly. With no match nothing happens, and only
  // the later checks would fail.
  for (QAction* action : card->label_colormap_button->menu()->actions())
    if (action->text() == QStringLiteral("4 labels")) action->trigger();
  // Waits until no render timer exists or it has stopped, so any deferred render from the mode and
  // colour changes has run before the painter's state is read.
  ASSERT_TRUE(test::wait_until([&] { return !window._render_timer || !window._render_timer->isActive(); }));

  EXPECT_EQ(painter->render_mode, RenderMode::SLICE);
  for (const auto& plane : painter->_slice_plane_widgets) EXPECT_TRUE(plane->GetEnabled());
  for (const auto& slider : painter->_slice_position_sliders) EXPECT_TRUE(slider->GetEnabled());
  for (const auto& button : painter->_rotation_reset_buttons) EXPECT_TRUE(button->GetEnabled());

  // Only when the variable is set; the result of save is not checked.
  if (const char* dir = std::getenv("KESTREL_SCREENSHOT_DIR"))
    window.grab().save(QString::fromUtf8(dir) + QStringLiteral("/window_slices.png"));
}

// The in-view slice controls of one volume in slice mode, worked with real mouse events.
class SliceControlsGl : public test::GlTest {
 protected:
  // When the base set-up skips the test, the members stay null and nothing below runs.
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    window = std::make_unique<KestrelExtensionWidget>();
    window->resize(1200, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kestrel::test::hang_limit_ms));
    view = window->viewport_3d;
    window->scan_registry->add_volume(nested_labels(32));
    ScanCard* card = window->scan_cards.at(0);
    painter = window->volume_renderers.at(0).get();
    card->render_mode_combo->setCurrentIndex(card->render_mode_combo->findData(QStringLiteral("slice")));
    ASSERT_EQ(painter->render_mode, RenderMode::SLICE);
    // At least one painted render is needed before slider geometry or pixels can be read.
    ASSERT_TRUE(kestrel::test::wait_until([&] { return view->paint_render_count() > 0; }));
  }
  // Destroying the window also ends the view and painter that `view` and `painter` point into.
  void TearDown() override { window.reset(); }

  vtkRenderWindow* render_window() const { return view->GetRenderWindow(); }
  // The slider's end points in display pixels (from the lower left, as VTK counts).
  std::pair<std::array<int, 2>, std::array<int, 2>> slider_ends(vtkSliderWidget* slider) const {
    auto* rep2d = vtkSliderRepresentation2D::SafeDownCast(slider->GetRepresentation());
    // The returned pointer refers to the coordinate object's own storage, so its values are copied
    // out at once.
    const int* p1 = rep2d->GetPoint1Coordinate()->GetComputedDisplayValue(window->renderer_3d);
    const std::array<int, 2> first{p1[0], p1[1]};
    const int* p2 = rep2d->GetPoint2Coordinate()->GetComputedDisplayValue(window->renderer_3d);
    return {first, {p2[0], p2[1]}};
  }
  // The rectangle (x0, y0, x1, y1, display pixels) where the button of a slider row is drawn now:
  // the blue of its picture, searched at the right of the view around the row.
  std::optional<std::array<int, 4>> drawn_button(vtkSliderWidget* slider) {
    // Renders first so the back buffer, read below with front=0, holds the current frame.
    render_window()->Render();
    const int* size = render_window()->GetSize();
    const int row = slider_ends(slider).first[1];
    // The search covers the rightmost fifth of the view and a band of ±4% of its height around the
    // slider's row. For a 1000×700 view that is x 800..999 and rows ±28.
    const int x0 = size[0] * 8 / 10;
    const int y0 = std::max(0, row - size[1] * 4 / 100);
    const int y1 = std::min(size[1] - 1, row + size[1] * 4 / 100);
    auto pixels = vtkSmartPointer<vtkUnsignedCharArray>::New();
    render_window()->GetPixelData(x0, y0, size[0] - 1, y1, /*front=*/0, pixels);
    const int width = size[0] - x0;
    std::optional<std::array<int, 4>> found;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x < size[0]; ++x) {
        // Three bytes per pixel, rows from the bottom of the band. With width 200, pixel (x0+5,
        // y0+2) starts at byte 3·(2·200+5) = 1215.
        const vtkIdType i = 3 * (static_cast<vtkIdType>(y - y0) * width + (x - x0));
        const int r = pixels->GetValue(i), g = pixels->GetValue(i + 1), b = pixels->GetValue(i + 2);
        // Counts a pixel only if it is strongly blue: blue ≥ 150, green ≤ 130, red ≤ 90.
        if (!(b >= 150 && g <= 130 && r <= 90)) continue;
        if (!found) found = std::array<int, 4>{x, y, x, y};
        auto& f = *found;
        // Grows the bounding box over every matching pixel; with no match the result stays empty.
        f = {std::min(f[0], x), std::min(f[1], y), std::max(f[2], x), std::max(f[3], y)};
      }
    return found;
  }
  QPoint view_point(int x, int y) const {
    const double ratio = view->devicePixelRatioF();
    const int height = render_window()->GetSize()[1];
    // Turns VTK display pixels (device pixels, origin lower left) into Qt widget points (logical
    // pixels, origin top left). At ratio 2 and height 1600, (400, 100) becomes (200,
    // lround(1499/2) = 750).
    return QPoint(static_cast<int>(std::lround(x / ratio)), static_cast<int>(std::lround((height - 1 - y) / ratio)));
  }
  // A user's click: onto the point, press, release.
  void click_at(int x, int y) {
    const QPoint at = view_point(x, y);
    // Qt's test move with no button held warps the display server's pointer, which sends nothing
    // when the pointer is already there and arrives late otherwise: the view gets the move itself.
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the move at once, so the view's interactor knows the pointer position
    // before the press.
    QCoreApplication::sendEvent(view, &move);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    // Lets work queued by the click run before the caller checks the result.
    QCoreApplication::processEvents();
  }
  double value_of(vtkSliderWidget* slider) const {
    return vtkSliderRepresentation::SafeDownCast(slider->GetRepresentation())->GetValue();
  }
  // Moves a control away from its reset value, as a drag of its slider would.
  void move_off(bool rotation, int i) {
    vtkSliderWidget* slider = rotation ? painter->_slice_rotation_sliders[std::size_t(i)].GetPointer()
                                       : painter->_slice_position_sliders[std::size_t(i)].GetPointer();
    const double value = rotation ? 45.0 : painter->_default_slice_positions[std::size_t(i)] + 5.0;
    vtkSliderRepresentation::SafeDownCast(slider->GetRepresentation())->SetValue(value);
    if (rotation)
      painter->set_slice_rotation(i, value);
    else
      painter->set_slice_index(i, static_cast<int>(value));
  }
  bool is_reset(bool rotation, int i) const {
    // A rotation counts as reset when its slider reads 0. A position counts as reset only when
    // both the slider and the painter's index equal the default.
    if (rotation) return value_of(painter->_slice_rotation_sliders[std::size_t(i)]) == 0.0;
    const int home = painter->_default_slice_positions[std::size_t(i)];
    return value_of(painter->_slice_position_sliders[std::size_t(i)]) == home && painter->get_slice_index(i) == home;
  }

  std::unique_ptr<KestrelExtensionWidget> window;
  KestrelExtensionWidget::RenderInteractor* view = nullptr;
  DepthPainter* painter = nullptr;
};

// Covers all six buttons (rotation and position on three axes), with six click points on each.
TEST_F(SliceControlsGl, AClickAnywhereOnADrawnResetButtonResetsItsSlider) {
  for (const bool rotation : {true, false})
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(QStringLiteral("%1 button %2").arg(rotation ? "rotation" : "position").arg(i).toStdString());
      vtkSliderWidget* slider = rotation ? painter->_slice_rotation_sliders[std::size_t(i)].GetPointer()
                                         : painter->_slice_position_sliders[std::size_t(i)].GetPointer();
      const std::optional<std::array<int, 4>> drawn = drawn_button(slider);
      ASSERT_TRUE(drawn.has_value()) << "no button drawn beside the slider";
      const auto [x0, y0, x1, y1] = *drawn;
      // The box is in VTK display pixels; its left edge must lie right of the slider's far end.
      EXPECT_GT(x0, slider_ends(slider).second[0]) << "the button lies clear of its slider";
      // Across the whole picture: its left edge, left third, centre, right edge, bottom and top.
      const int mid_y = (y0 + y1) / 2;
      for (const auto& [x, y] : {std::pair{x0, mid_y}, {x0 + (x1 - x0) / 3, mid_y}, {(x0 + x1) / 2, mid_y},
                                 {x1, mid_y}, {(x0 + x1) / 2, y0}, {(x0 + x1) / 2, y1}}) {
        // Moving off before each click makes every reset observable, not just the first.
        move_off(rotation, i);
        click_at(x, y);
        EXPECT_TRUE(is_reset(rotation, i)) << "click at " << x << ", " << y << " of " << x0 << ".." << x1 << ", " << y0
                                           << ".." << y1 << ": slider at " << value_of(slider);
      }
    }

  // The reverse: a click on a slider's right end cap moves the slider to its end, no reset.
  vtkSliderWidget* slider = painter->_slice_rotation_sliders[0];
  // Moves rotation slider 0 to 45 so that a jump to 180 cannot be confused with a reset to 0.
  move_off(true, 0);
  const auto [start, end] = slider_ends(slider);
  // Two pixels inside the right end, on the slider's own row.
  click_at(end[0] - 2, end[1]);
  EXPECT_EQ(value_of(slider), 180.0);

  if (const char* dir = std::getenv("KESTREL_SCREENSHOT_DIR")) {
    render_window()->Render();
    // The short wait lets the rendered frame reach the widget before it is grabbed.
    QTest::qWait(100);
    window->grab().save(QString::fromUtf8(dir) + QStringLiteral("/slice_controls.png"));
  }
}

TEST_F(SliceControlsGl, AfterAResizeTheButtonsAreDrawnAndClickedBesideTheirSliders) {
  const int paints = view->paint_render_count();
  const QSize old_size = view->size();
  window->resize(1000, 620);
  // Waits for both the new size and a paint after the resize, so slider ends and drawn buttons
  // reflect the new geometry.
  ASSERT_TRUE(kestrel::test::wait_until([&] { return view->size() != old_size && view->paint_render_count() > paints; }));

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    vtkSliderWidget* slider = painter->_slice_rotation_sliders[std::size_t(i)];
    const auto [start, end] = slider_ends(slider);
    const std::optional<std::array<int, 4>> drawn = drawn_button(slider);
    ASSERT_TRUE(drawn.has_value());
    const auto [x0, y0, x1, y1] = *drawn;
    // The button's vertical centre must be within 2 px of the slider's row.
    EXPECT_NEAR((y0 + y1) / 2.0, end[1], 2.0) << "the button sits on its slider's row";
    EXPECT_GT(x0, end[0]);
    // The button's right edge must be within 3 px of the resized view's right edge.
    EXPECT_GE(x1, render_window()->GetSize()[0] - 3) << "at the right edge of the resized view";
    move_off(true, i);
    click_at((x0 + x1) / 2, (y0 + y1) / 2);
    EXPECT_TRUE(is_reset(true, i)) << "slider at " << value_of(slider);
  }
  if (const char* dir = std::getenv("KESTREL_SCREENSHOT_DIR")) {
    render_window()->Render();
    QTest::qWait(100);
    window->grab().save(QString::fromUtf8(dir) + QStringLiteral("/slice_controls_resized.png"));
  }
}

}  // namespace
}  // namespace kestrel
