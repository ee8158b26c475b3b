// The card's clipping controls drive a volume's clipping through the real window.
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImplicitPlaneRepresentation.h>
#include <vtkRenderer.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>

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
  std::unique_ptr<KestrelExtensionWidget> window;
};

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
