// The render throttle through which every redraw the window asks for passes, and the
// transparent-surface settings it refreshes before each render.
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <QTimer>

#include "kestrel_support/guard.h"
#include "skin_shading/skin_shading.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

void KestrelExtensionWidget::_refresh_all_views() {
  if (!_render_timer) {
    _render_timer = new QTimer(this);
    _render_timer->setSingleShot(true);
    _render_timer->setInterval(RENDER_THROTTLE_MS);
    connect(_render_timer, &QTimer::timeout, this, &KestrelExtensionWidget::_do_coalesced_render);
  }
  // Never restarted while pending: the render comes 16 ms after the first request of a burst.
  if (_render_timer->isActive()) return;
  _render_timer->start();
}

void KestrelExtensionWidget::_do_coalesced_render() {
  ++_coalesced_renders;
  guarded(logger, QStringLiteral("Render failed"), [this] {
    _update_sheen_surface_renderer();
    viewport_3d->GetRenderWindow()->Render();
  });
}

ActorList KestrelExtensionWidget::_sheen_transparent_surface_actors() const {
  ActorList actors;
  for (const auto& [index, painter] : volume_renderers) {
    if (painter && painter->is_sheen_surface_transparent()) actors.push_back(painter->_surface_actor);
  }
  return actors;
}

void KestrelExtensionWidget::_update_sheen_surface_renderer() {
  bool any_visible = false;
  bool any_transparent = false;
  for (const auto& [index, painter] : volume_renderers) {
    if (!painter) continue;
    any_visible = any_visible || painter->is_sheen_surface_visible();
    any_transparent = any_transparent || painter->is_sheen_surface_transparent();
  }
  configure_renderer_for_sheen_surfaces(renderer_3d, {.any_visible_surfaces = any_visible,
                                                      .any_transparent_surfaces = any_transparent,
                                                      .render_window = viewport_3d->GetRenderWindow()});
}

}  // namespace kestrel
