// The routed scene on a display: added volumes are drawn, card changes change the picture after
// the coalescing pause, hiding removes exactly one volume's colour, and the list order is the
// drawing order.
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "routing_fixture.h"
#include "support/fixtures.h"
#include "ui/drag_column/drag_column.h"
#include "ui/scan_card/colormap_choice.h"

namespace {

using kestrel::KestrelExtensionWidget;
using kestrel::ScanCard;
using kestrel::test::wait_until;

// An n^3 volume, dark outside and a bright ramp (along x) in a centred cube of half its size.
std::shared_ptr<kestrel::ScanGrid> block_grid(const QString& name, int n, kestrel::Triple origin) {
  const auto size = static_cast<std::size_t>(n);
  auto data = orrery::NdArray::generate<std::uint8_t>({size, size, size}, [&](std::span<std::uint8_t> out) {
    for (std::size_t z = 0; z < size; ++z)
      for (std::size_t y = 0; y < size; ++y)
        for (std::size_t x = 0; x < size; ++x) {
          const auto inside = [&](std::size_t v) { return v >= size / 4 && v < size - size / 4; };
          out[(z * size + y) * size + x] =
              inside(x) && inside(y) && inside(z) ? static_cast<std::uint8_t>(120 + 4 * x) : std::uint8_t{0};
        }
  });
  return std::make_shared<kestrel::ScanGrid>(data, kestrel::Triple{1.0, 1.0, 1.0}, origin, name);
}

// Counts of the pixels of one frame where red or green clearly dominates.
struct ColourCounts {
  int red = 0;
  int green = 0;
  long red_sum = 0;
};

class RoutingGl : public kestrel::test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    window = std::make_unique<KestrelExtensionWidget>();
    window->resize(760, 420);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kestrel::test::hang_limit_ms));
    ASSERT_TRUE(wait_until([this] { return window->viewport_3d->paint_render_count() > 0; }));
  }
  void TearDown() override { window.reset(); }

  // Adds a red volume on the left and a green one on the right of it.
  void add_red_and_green(double green_z = 0.0) {
    window->scan_registry->add_volume(block_grid("red", 32, {0.0, 0.0, 0.0}));
    window->scan_registry->add_volume(block_grid("green", 32, {20.0, 0.0, green_z}));
    paint(0, {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}});
    paint(1, {{0.0, 1.0, 0.0}, {0.0, 1.0, 0.0}});
    reveal(0);
    reveal(1);
  }
  // A low threshold, so the whole bright cube is drawn.
  void reveal(int index) {
    ScanCard* card = window->scan_cards.at(index);
    card->threshold_slider->setValue(60);
    ASSERT_TRUE(wait_until([card] { return !card->_threshold_timer->isActive(); }));
  }
  void paint(int index, std::vector<kestrel::LabelColor> colours) {
    ScanCard* card = window->scan_cards.at(index);
    emit card->colormap_changed(index, {.mode = QStringLiteral("continuous"), .colors = std::move(colours)});
  }
  // Waits for pending coalescing and one finished render after it.
  void wait_for_picture() {
    ASSERT_TRUE(wait_until([this] { return !window->_state_update_timer->isActive(); }));
    window->_refresh_all_views();
    const int before = window->coalesced_render_count();
    ASSERT_TRUE(wait_until([&] { return window->coalesced_render_count() > before; }));
  }
  ColourCounts count_colours() const {
    vtkRenderWindow* rw = window->viewport_3d->GetRenderWindow();
    const int* size = rw->GetSize();
    auto pixels = vtkSmartPointer<vtkUnsignedCharArray>::New();
    rw->GetPixelData(0, 0, size[0] - 1, size[1] - 1, /*front=*/0, pixels.Get());
    ColourCounts counts;
    const int comps = pixels->GetNumberOfComponents();
    for (vtkIdType i = 0; i < pixels->GetNumberOfTuples(); ++i) {
      // The orientation widget's coloured axes sit in the top-right corner.
      const int x = static_cast<int>(i % size[0]), y = static_cast<int>(i / size[0]);
      if (x > size[0] * 3 / 4 && y > size[1] * 3 / 5) continue;
      const int r = pixels->GetValue(i * comps), g = pixels->GetValue(i * comps + 1),
                b = pixels->GetValue(i * comps + 2);
      if (r > 40 && r > g + 30 && r > b + 30) ++counts.red, counts.red_sum += r;
      if (g > 40 && g > r + 30 && g > b + 30) ++counts.green;
    }
    return counts;
  }

  std::unique_ptr<KestrelExtensionWidget> window;
};

TEST_F(RoutingGl, TwoAddedVolumesAreBothDrawn) {
  add_red_and_green();
  wait_for_picture();
  const ColourCounts counts = count_colours();
  EXPECT_GT(counts.red, 200);
  EXPECT_GT(counts.green, 200);
}

TEST_F(RoutingGl, OpacityAndThresholdChangeThePictureAfterThePause) {
  add_red_and_green();
  wait_for_picture();
  const ColourCounts before = count_colours();

  ScanCard* red = window->scan_cards.at(0);
  emit red->opacity_changed(0, 0.05);
  EXPECT_TRUE(window->_state_update_timer->isActive());
  wait_for_picture();
  const ColourCounts faint = count_colours();
  EXPECT_LT(faint.red_sum, before.red_sum * 3 / 4) << "a fainter red volume";
  EXPECT_NEAR(faint.green, before.green, before.green / 10 + 5) << "the other volume is untouched";

  emit red->opacity_changed(0, 1.0);
  wait_for_picture();
  const ColourCounts full = count_colours();
  emit red->threshold_changed(0, 250.0, 255.0);
  wait_for_picture();
  const ColourCounts thresholded = count_colours();
  EXPECT_LT(thresholded.red, full.red * 3 / 4) << "a high threshold leaves less of the volume";
}

TEST_F(RoutingGl, HidingAVolumeRemovesExactlyItsColour) {
  add_red_and_green();
  wait_for_picture();
  const ColourCounts before = count_colours();
  window->scan_cards.at(0)->visibility_button->click();
  wait_for_picture();
  const ColourCounts hidden = count_colours();
  EXPECT_EQ(hidden.red, 0);
  EXPECT_NEAR(hidden.green, before.green, before.green / 10 + 5);
  window->_on_volume_list_show_all();
  wait_for_picture();
  EXPECT_NEAR(count_colours().red, before.red, before.red / 10 + 5);
}

TEST_F(RoutingGl, ReorderingTheListReordersTheDrawing) {
  // Two overlapping translucent binary masks: separate ray casts blend in drawing order, so the
  // order shows in the overlap.
  window->scan_registry->add_volume(block_grid("green", 32, {0.0, 0.0, 0.0}));
  window->scan_registry->add_volume(block_grid("red", 32, {6.0, 6.0, 40.0}));
  paint(0, {{0.0, 1.0, 0.0}, {0.0, 1.0, 0.0}});
  paint(1, {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}});
  for (int i : {0, 1}) {
    reveal(i);
    emit window->scan_cards.at(i)->render_mode_changed(i, QStringLiteral("binary"));
    emit window->scan_cards.at(i)->opacity_changed(i, 0.5);
  }
  wait_for_picture();
  const ColourCounts green_first = count_colours();

  kestrel::DragColumn* column = window->volume_list_container;
  column->reorder_widgets({window->scan_cards.at(1), window->scan_cards.at(0)});
  emit column->order_changed(0, 1);
  wait_for_picture();
  const ColourCounts red_first = count_colours();
  EXPECT_NE(green_first.red, red_first.red) << "the overlap changes with the order";
  EXPECT_GT(green_first.red + green_first.green, 500) << "both masks are drawn";
}

}  // namespace
