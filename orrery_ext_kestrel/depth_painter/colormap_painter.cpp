// Colour maps of the volume, the slice planes and the surface, and the reset to the data range.

#include <stdexcept>

#include "depth_painter/colormap.h"
#include "depth_painter/depth_painter.h"

namespace kestrel {

namespace {

std::pair<double, double> data_range_of(const ScanGrid& grid) {
  const ValueRange range = grid.data_range();
  return {range.first, range.second};
}

// Label maps use nearest interpolation so that no colour blended between two label values appears;
// continuous maps use linear.
void set_interpolation(vtkVolumeProperty* volume, vtkVolumeProperty* binary, bool nearest) {
  for (vtkVolumeProperty* prop : {volume, binary}) {
    if (nearest)
      prop->SetInterpolationTypeToNearest();
    else
      prop->SetInterpolationTypeToLinear();
  }
}

}  // namespace

void DepthPainter::update_colormap(const ColorTable& colors) { _set_colormap(false, normalize_colors(colors)); }

void DepthPainter::update_colormap(const ColorRow& color) { _set_colormap(false, normalize_colors(color)); }

void DepthPainter::update_colormap(const orrery::NdArray& colors) { _set_colormap(false, normalize_colors(colors)); }

void DepthPainter::update_colormap(const ColormapChoice& choice) {
  if (!choice.colors) throw std::invalid_argument("The colour-map record holds no \"colors\"");
  // The mode must equal "label" exactly; any other text selects a continuous map.
  _set_colormap(choice.mode == QLatin1String(COLORMAP_MODE_LABEL), normalize_colors(*choice.colors));
}

void DepthPainter::_set_colormap(bool label, const ColorTable& table) {
  if (label)
    _apply_label_colormap(table);
  else
    _apply_continuous_colormap(table);
  // The flag is set only after the apply returns, so a table that throws leaves the slice table in
  // its previous mode.
  _slice_label_map = label;
  _update_slice_lut();
  _update_surface_appearance();
  if (_mv) _mv->touch();
}

// Both maps check their table before anything changes, so a bad table leaves the previous colours
// in place (and a NaN never reaches the slice lookup table).
void DepthPainter::_apply_continuous_colormap(const ColorTable& table) {
  // Normalising again is harmless for an already clipped table and yields the same rows.
  const ColorRows colors = normalize_colors(table);
  check_continuous_table(colors);
  set_interpolation(_volume_property, _binary_property, false);
  const auto [lo, hi] = data_range_of(*scan_grid);
  fill_continuous_colormap(color_tf, colors, lo, hi);
  const auto& last = colors.back();
  // The table is non-empty after the check, so the last row is always present to become the
  // surface colour.
  color_surface = {last[0], last[1], last[2]};
}

void DepthPainter::_apply_label_colormap(const ColorTable& table) {
  const ColorRows label_colors = normalize_colors(table);
  check_label_table(label_colors);
  set_interpolation(_volume_property, _binary_property, true);
  fill_label_colormap(color_tf, label_colors);
  // An empty label table turns the map black but keeps the previous surface colour.
  if (!label_colors.empty()) {
    const auto& last = label_colors.back();
    color_surface = {last[0], last[1], last[2]};
  }
}

void DepthPainter::sync_transfer_functions_to_data_range() {
  const auto [lo, hi] = data_range_of(*scan_grid);
  render_state.lower = lo;
  render_state.upper = hi;
  set_interpolation(_volume_property, _binary_property, false);
  fill_grey_ramp(color_tf, lo, hi);
  _slice_label_map = false;
  _update_slice_lut();
  // Forgetting the last key makes the next threshold application do its work even when low, high
  // and the opacity match the previous call.
  _last_threshold.reset();
  apply_volume_thresholds(lo, hi);
}

}  // namespace kestrel
