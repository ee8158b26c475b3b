// The card's clipping controls reach the volume's painter through the window, one render
// request per change (painters placed in the window the way the scene routing places them).
#include <gtest/gtest.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImplicitPlaneRepresentation.h>
#include <vtkRenderWindowInteractor.h>

#include <QTimer>

#include "hub_window/window_fixture.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {
namespace {

// Each instance holds a window with painters at volume indices 0 and 1, each on a 10 x 12 x 14
// grid drawn by the window's renderer, and each given the 3D view's interactor as its widget
// interactor.
struct RoutingWindow {
  RoutingWindow() {
    for (int index : {0, 1}) {
      auto painter = std::make_unique<DepthPainter>(test::small_grid(10, 12, 14), window.mv_renderer.get());
      painter->_plane_widget_interactor = window.viewport_3d->GetRenderWindow()->GetInteractor();
      window.volume_renderers[index] = std::move(painter);
    }
  }
  // at() throws for an index with no painter instead of adding one, so a test that asks for a
  // missing painter fails loudly.
  DepthPainter& painter(int index) { return *window.volume_renderers.at(index); }
  // A render counts as requested while the window's render timer exists and runs, so several
  // changes before it fires still make only one request.
  bool render_requested() const { return window._render_timer && window._render_timer->isActive(); }
  // Stopping the pending timer between steps lets the next expectation see only the request caused
  // by the next call.
  void settle() {
    if (window._render_timer) window._render_timer->stop();
  }
  KestrelExtensionWidget window;
};

// Plane and axis box together give 1 + 6 = 7 keep planes; the free box adds no keep plane and
// shows up as the exclude box instead.
TEST(ClippingRouting, EachSwitchReachesOnlyItsVolumeAndAsksForOneRender) {
  RoutingWindow w;
  w.window._on_clipping_plane_changed(0, true);
  EXPECT_TRUE(w.render_requested());
  w.settle();
  w.window._on_axis_clipping_changed(0, true);
  EXPECT_TRUE(w.render_requested());
  w.settle();
  w.window._on_free_box_clipping_changed(0, true);
  EXPECT_TRUE(w.render_requested());

  DepthPainter& p = w.painter(0);
  EXPECT_EQ(p._active_keep_planes_world().size(), 7u) << "plane and box together";
  EXPECT_TRUE(p._active_exclude_box_world().has_value());
  EXPECT_TRUE(p._clipping_plane_widget->GetEnabled());
  EXPECT_TRUE(p._axis_clipping_widget->GetEnabled());
  EXPECT_TRUE(p._free_box_clipping_widget->GetEnabled());
  // Volume 1 must be untouched: it has no keep planes and no plane widget was ever made for it.
  DepthPainter& other = w.painter(1);
  EXPECT_TRUE(other._active_keep_planes_world().empty());
  EXPECT_EQ(other._clipping_plane_widget, nullptr);

  // The handles toggle hides every widget and keeps every cut.
  w.window._on_clipping_plane_visibility_changed(0, false);
  EXPECT_FALSE(p._clipping_plane_widget->GetEnabled() || p._axis_clipping_widget->GetEnabled() ||
               p._free_box_clipping_widget->GetEnabled());
  EXPECT_EQ(p._active_keep_planes_world().size(), 7u);
  EXPECT_TRUE(p._active_exclude_box_world().has_value());
  w.window._on_clipping_plane_visibility_changed(0, true);
  EXPECT_TRUE(p._free_box_clipping_widget->GetEnabled());

  // Switching the plane off removes its one keep plane (7 to 6) while the axis box and free box
  // stay on.
  w.window._on_clipping_plane_changed(0, false);
  EXPECT_EQ(p._active_keep_planes_world().size(), 6u);
  EXPECT_TRUE(p._axis_clipping_enabled && p._free_box_clipping_enabled) << "switches are independent";
}

// The plane is tilted to (0, 1, 0) and then switched off, so the reset is checked on a kind that
// is off and not at its default.
TEST(ClippingRouting, ResetsActOnTheirOwnKindEvenWhenOff) {
  RoutingWindow w;
  DepthPainter& p = w.painter(0);
  w.window._on_clipping_plane_changed(0, true);
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(p._clipping_plane_widget->GetRepresentation());
  rep->SetNormal(0, 1, 0);
  // Pushes the representation's new normal into the painter, so its stored plane is tilted before
  // the reset.
  p._on_plane_interaction();
  w.window._on_clipping_plane_changed(0, false);
  w.settle();

  w.window._on_clip_reset_requested(0);
  EXPECT_TRUE(w.render_requested()) << "a reset of a kind that is off still renders";
  EXPECT_EQ(p.get_clipping_plane_params().second, (Vec3{1, 0, 0}));
  EXPECT_FALSE(p._clipping_plane_enabled);
  w.settle();
  w.window._on_axis_clip_reset_requested(0);
  EXPECT_TRUE(w.render_requested());
  w.settle();
  w.window._on_free_box_clip_reset_requested(0);
  EXPECT_TRUE(w.render_requested());
  EXPECT_EQ(p._free_box_crop_bounds, std::nullopt) << "the free box is off: nothing cropped";
}

// Index 5 has no painter: every handler must return without asking for a render and without
// touching painter 0.
TEST(ClippingRouting, AVolumeWithoutAPainterIsLeftAlone) {
  RoutingWindow w;
  w.window._on_clipping_plane_changed(5, true);
  w.window._on_axis_clipping_changed(5, true);
  w.window._on_clipping_plane_visibility_changed(5, false);
  w.window._on_clip_reset_requested(5);
  w.window._on_axis_clip_reset_requested(5);
  w.window._on_free_box_clipping_changed(5, true);
  w.window._on_free_box_clip_reset_requested(5);
  EXPECT_FALSE(w.render_requested());
  EXPECT_FALSE(w.painter(0)._clipping_plane_enabled);
}

}  // namespace
}  // namespace kestrel
