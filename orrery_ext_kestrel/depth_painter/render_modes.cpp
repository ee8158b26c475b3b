// Choosing the render mode, showing and hiding the volume, and letting go of it.

#include <optional>

#include "depth_painter/depth_painter.h"

namespace kestrel {

// The steps run in order: note the old extraction, switch the mode, drop the resample cache,
// rebuild the new mode's pipeline, then set visibility, slices and clipping, and finally re-apply
// state, light and blend to the new path.
void DepthPainter::update_render_mode(const RenderModeArg& mode) {
  const RenderMode prev_mode = render_mode;
  std::optional<SurfaceExtractionMode> prev_extraction;
  // This is read while the old mode is still set, so it can be compared with the extraction of the
  // new mode after resolve().
  if (is_surface_family(prev_mode)) prev_extraction = _surface_extraction_mode();

  render_mode = mode.resolve();

  const bool new_family = is_surface_family(render_mode);
  // Only the binary and surface modes use the resampled image, so switching between volume and
  // slice keeps the cache.
  if (new_family || is_surface_family(prev_mode) || render_mode == RenderMode::BINARY ||
      prev_mode == RenderMode::BINARY) {
    _invalidate_resampled_cache();
  }

  if (new_family) {
    // Geometry survives only a move within the surface family that keeps the same extraction;
    // anything else forces it to be rebuilt.
    if (prev_extraction != _surface_extraction_mode() || !is_surface_family(prev_mode)) _surface_geometry_key.reset();
    surface_render_pipeline();
  }
  if (render_mode == RenderMode::BINARY) binary_render_pipeline();

  // The shared caster shows the volume only in volume mode, and only while the painter is visible.
  const bool volume_active = render_mode == RenderMode::VOLUME && _visible;
  if (_mv) _mv->set_active(_mv_key, volume_active);

  switch (render_mode) {
    case RenderMode::VOLUME:
      _surface_actor->SetVisibility(false);
      _binary_actor->SetVisibility(false);
      break;
    case RenderMode::BINARY:
      _surface_actor->SetVisibility(false);
      _binary_actor->SetVisibility(_visible);
      break;
    case RenderMode::SLICE:
      _surface_actor->SetVisibility(false);
      _binary_actor->SetVisibility(false);
      break;
    default:  // surface family
      _surface_actor->SetVisibility(_visible);
      _binary_actor->SetVisibility(false);
      break;
  }
  const bool slices_on = render_mode == RenderMode::SLICE && _visible;
  for (const auto& widget : _slice_plane_widgets) {
    if (!widget) continue;
    if (slices_on)
      widget->On();
    else
      widget->Off();
  }
  enable_slice_control_widgets(slices_on);

  _update_clipping_widget_visibility();
  _refresh_clipping();

  update_render_state();
  // The light and blend methods write only to the current mode's path, so they are called again
  // here to reach the path just switched to.
  update_light_mode(light_mode);
  update_blend_mode(blend_mode);
}

// Only the current mode's display is touched here; the others stay hidden as update_render_mode
// left them.
void DepthPainter::set_visible(bool visible) {
  _visible = visible;
  if (render_mode == RenderMode::VOLUME) {
    if (_mv) _mv->set_active(_mv_key, visible);
  } else if (is_surface_family(render_mode)) {
    _surface_actor->SetVisibility(visible);
  } else if (render_mode == RenderMode::BINARY) {
    _binary_actor->SetVisibility(visible);
  } else {
    for (const auto& widget : _slice_plane_widgets) {
      if (!widget) continue;
      if (visible)
        widget->On();
      else
        widget->Off();
    }
    enable_slice_control_widgets(visible);
  }
  _update_clipping_widget_visibility();
  update_render_state();
}

bool DepthPainter::_is_3d_actor_mode() const { return is_3d_prop_mode(render_mode); }

DepthPainter::CurrentActor DepthPainter::get_current_actor() const {
  if (render_mode == RenderMode::VOLUME) return static_cast<vtkProp*>(_volume_actor.GetPointer());
  if (is_surface_family(render_mode)) return static_cast<vtkProp*>(_surface_actor.GetPointer());
  if (render_mode == RenderMode::BINARY) return static_cast<vtkProp*>(_binary_actor.GetPointer());
  // In slice mode there is no single prop, so a pointer to the widget list is returned instead.
  return &_slice_plane_widgets;
}

void DepthPainter::dispose() {
  _dispose_clipping_widgets();
  _dispose_slice_widgets();
  // The volume is removed from the shared caster only if it was registered under this key.
  if (_mv && _mv->has_volume(_mv_key)) _mv->remove_volume(_mv_key);
  _volume_actor = nullptr;
  _disposed = true;
}

}  // namespace kestrel
