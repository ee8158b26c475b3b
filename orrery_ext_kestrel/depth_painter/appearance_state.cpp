// The render-state update: thresholds, surface level and opacity, recorded and applied to the
// current mode.

#include <cmath>
#include <stdexcept>

#include "depth_painter/depth_painter.h"
#include "depth_painter/lighting.h"
#include "kestrel_support/logging.h"

namespace kestrel {

namespace {

// The render state is read back by anchors and by the slice window; a NaN or infinity there
// would spread to every later update, so such a request is refused whole.
void check_finite(const DepthPainter::RenderStateUpdate& update) {
  if (update.low) require_finite(*update.low, "The low threshold");
  if (update.high) require_finite(*update.high, "The high threshold");
  if (update.iso) require_finite(*update.iso, "The surface level");
  if (update.opacity) require_finite(*update.opacity, "The opacity");
}

}  // namespace

void DepthPainter::update_render_state(const RenderStateUpdate& update) {
  try {
    check_finite(update);
  } catch (...) {
    try {
      log_current_exception(logger(), QStringLiteral("Failed to update render state"));
    } catch (...) {
    }
    return;
  }
  if (update.low) render_state.lower = *update.low;
  if (update.high) render_state.upper = *update.high;
  if (update.iso) render_state.iso = *update.iso;
  if (update.opacity) render_state.opacity = *update.opacity;

  try {
    if (render_mode == RenderMode::VOLUME) {
      apply_volume_thresholds(render_state.lower, render_state.upper);
      if (_mv) _mv->touch();
    } else if (_is_surface_family_mode()) {
      if (update.low) {
        render_state.iso = *update.low;
        render_state.lower = *update.low;
      }
      if (update.iso) render_state.iso = *update.iso;
      _rebuild_surface_geometry(false);
      _update_surface_appearance();
      _apply_surface_opacity(render_state.opacity);
    } else if (render_mode == RenderMode::BINARY) {
      apply_binary_thresholds(render_state.lower, render_state.upper);
      _binary_actor->Modified();
    } else if (render_mode == RenderMode::SLICE) {
      const double window = render_state.upper - render_state.lower;
      const double level = (render_state.upper + render_state.lower) / 2.0;
      // Finite ends can still overflow; the planes' lookup table must not get an infinite range.
      require_finite(window, "The slice window");
      require_finite(level, "The slice level");
      for (const auto& widget : _slice_plane_widgets) {
        if (!widget) continue;
        try {
          widget->SetWindowLevel(window, level);
          widget->Modified();
        } catch (...) {
        }
      }
    }
  } catch (...) {
    try {
      log_current_exception(logger(), QStringLiteral("Failed to update render state"));
    } catch (...) {
    }
  }
}

}  // namespace kestrel
