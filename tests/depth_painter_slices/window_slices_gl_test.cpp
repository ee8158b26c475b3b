// Slice mode in the main window, from the card's controls to the in-view sliders and buttons.
// With KESTREL_SCREENSHOT_DIR set, writes a picture of the window for a person to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

#include "scan_registry/scan_registry.h"
#include "support/fixtures.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {
namespace {

// Labels 1, 2, 3 as nested balls on label 0.
std::shared_ptr<ScanGrid> nested_labels(std::size_t n) {
  auto data = orrery::NdArray::generate<std::uint8_t>({n, n, n}, [n](std::span<std::uint8_t> out) {
    const double c = (double(n) - 1.0) / 2.0;
    std::size_t i = 0;
    for (std::size_t z = 0; z < n; ++z)
      for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
          const double d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c)) / c;
          out[i++] = static_cast<std::uint8_t>(d < 0.35 ? 3 : d < 0.6 ? 2 : d < 0.85 ? 1 : 0);
        }
  });
  return std::make_shared<ScanGrid>(data, Triple{1.0, 1.0, 1.0}, Triple{0.0, 0.0, 0.0}, QStringLiteral("labels"));
}

class WindowSlicesGl : public test::GlTest {};

TEST_F(WindowSlicesGl, TheCardSwitchesSliceModeWithItsControlsAndLabelColours) {
  KestrelExtensionWidget window;
  window.resize(1400, 860);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kestrel::test::hang_limit_ms));
  window.scan_registry->add_volume(nested_labels(48));
  ASSERT_EQ(window.scan_cards.size(), 1u);
  ScanCard* card = window.scan_cards.at(0);
  DepthPainter* painter = window.volume_renderers.at(0).get();
  ASSERT_EQ(painter->_slice_plane_widgets.size(), 3u);

  const int slice = card->render_mode_combo->findData(QStringLiteral("slice"));
  ASSERT_GE(slice, 0);
  card->render_mode_combo->setCurrentIndex(slice);
  for (QAction* action : card->label_colormap_button->menu()->actions())
    if (action->text() == QStringLiteral("4 labels")) action->trigger();
  ASSERT_TRUE(test::wait_until([&] { return !window._render_timer || !window._render_timer->isActive(); }));

  EXPECT_EQ(painter->render_mode, RenderMode::SLICE);
  for (const auto& plane : painter->_slice_plane_widgets) EXPECT_TRUE(plane->GetEnabled());
  for (const auto& slider : painter->_slice_position_sliders) EXPECT_TRUE(slider->GetEnabled());
  for (const auto& button : painter->_rotation_reset_buttons) EXPECT_TRUE(button->GetEnabled());

  if (const char* dir = std::getenv("KESTREL_SCREENSHOT_DIR"))
    window.grab().save(QString::fromUtf8(dir) + QStringLiteral("/window_slices.png"));
}

}  // namespace
}  // namespace kestrel
