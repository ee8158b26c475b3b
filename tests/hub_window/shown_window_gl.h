#pragma once
// A main window shown on the display with its first frame drawn, and a count of the renders of
// its 3D view from then on.

#include <vtkCommand.h>
#include <vtkRenderer.h>

#include <QSize>
#include <QTest>
#include <memory>
#include <optional>

#include "kestrel_support/vtk_observer.h"
#include "support/fixtures.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel::test {

class ShownWindowGl : public GlTest {
 protected:
  // Call from SetUp through ASSERT_NO_FATAL_FAILURE.
  void open_window(QSize size) {
    window = std::make_unique<KestrelExtensionWidget>();
    window->resize(size);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kestrel::test::hang_limit_ms));
    view = window->viewport_3d;
    ASSERT_TRUE(kestrel::test::wait_until([&] { return view->paint_render_count() > 0; }));
    renders.emplace(window->renderer_3d, vtkCommand::StartEvent,
                    [this](vtkObject*, unsigned long, void*) { ++render_count; });
  }
  void TearDown() override {
    renders.reset();
    window.reset();
  }

  std::unique_ptr<KestrelExtensionWidget> window;
  KestrelExtensionWidget::RenderInteractor* view = nullptr;
  std::optional<VtkObserver> renders;
  int render_count = 0;
};

}  // namespace kestrel::test
