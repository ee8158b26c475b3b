// The stand-in host with the two sample volumes added to the viewer's registry: both are drawn,
// both cards are listed, and the window's parts do not overlap. Leaves a screenshot of the host
// in the build tree (screenshots/routing_host.png).
#include <vtkGenericOpenGLRenderWindow.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QTest>

#include "orrery/app/extension_loader.h"
#include "orrery/app/host_services.h"
#include "orrery/app/host_window.h"
#include "routing_fixture.h"
#include "support/fixtures.h"
#include "ui/drag_column/drag_column.h"

namespace {

using kestrel::KestrelExtensionWidget;
using kestrel::ScanCard;
using kestrel::test::wait_until;

QRect global_rect(const QWidget* widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }

class HostScreenshot : public kestrel::test::GlTest {};

TEST_F(HostScreenshot, SampleVolumesAreDrawnAndListedWithoutOverlap) {
  orrery::install_host_services(*qobject_cast<QApplication*>(QCoreApplication::instance()));
  orrery::HostWindow host;
  ASSERT_TRUE(host.load_extension(orrery::default_extension_library())) << host.extension_error().toStdString();
  host.resize(1500, 900);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kestrel::test::hang_limit_ms));
  auto* viewer = qobject_cast<KestrelExtensionWidget*>(host.extension_window());
  ASSERT_NE(viewer, nullptr);

  const QString samples = kestrel::test::build_dir() + QStringLiteral("/samples/");
  for (const char* name : {"head_phantom.tif", "head_labels.tif"})
    viewer->scan_registry->add_volume(kestrel::ScanGrid::load_from_file(samples + QLatin1String(name)));
  ASSERT_EQ(viewer->scan_cards.size(), 2u);
  ASSERT_EQ(viewer->volume_renderers.size(), 2u);
  // The labels get a colour of their own and let the phantom show through.
  emit viewer->scan_cards.at(1)->colormap_changed(
      1, {.mode = QStringLiteral("continuous"), .colors = {{1.0, 0.5, 0.0}, {1.0, 0.5, 0.0}}});
  ScanCard* labels = viewer->scan_cards.at(1);
  labels->opacity_spinbox->setValue(0.2);
  ASSERT_TRUE(
      wait_until([&] { return !labels->_opacity_timer->isActive() && !viewer->_state_update_timer->isActive(); }));
  EXPECT_DOUBLE_EQ(viewer->volume_renderers.at(1)->render_state.opacity, labels->opacity_spinbox->value());

  const int before = viewer->coalesced_render_count();
  viewer->_refresh_all_views();
  ASSERT_TRUE(wait_until([&] { return viewer->coalesced_render_count() > before; }));

  ScanCard* first = viewer->scan_cards.at(0);
  ScanCard* second = viewer->scan_cards.at(1);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(second->isVisible());
  EXPECT_FALSE(global_rect(first).intersects(global_rect(second))) << "cards overlap";
  EXPECT_FALSE(global_rect(viewer->viewport_3d).intersects(global_rect(viewer->volume_list_container->parentWidget())))
      << "the 3D view overlaps the list";
  EXPECT_EQ(viewer->roster_bar->summary_label->text(), "2 volumes · 2 visible");

  // Something other than the background is drawn in the middle of the view.
  const int* size = viewer->viewport_3d->GetRenderWindow()->GetSize();
  const kestrel::test::Rgb centre =
      kestrel::test::read_pixel(viewer->viewport_3d->GetRenderWindow(), size[0] / 2, size[1] / 2);
  EXPECT_FALSE(kestrel::test::is_close(centre, {0, 0, 0}, 10)) << kestrel::test::to_string(centre);

  QDir().mkpath(kestrel::test::build_dir() + QStringLiteral("/screenshots"));
  const QString shot = kestrel::test::build_dir() + QStringLiteral("/screenshots/routing_host.png");
  EXPECT_TRUE(host.grab().save(shot));
  host.close();
}

}  // namespace
