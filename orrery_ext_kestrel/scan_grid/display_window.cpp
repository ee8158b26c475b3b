// The display window: which interval of the source values is spread over the display array.

#include "scan_grid/scan_grid.h"
#include "scan_grid/value_kernels.h"

namespace kestrel {

using orrery::NdArray;

Mat2GrayResult mat2gray(const NdArray& mat, const std::optional<std::vector<double>>& min_max, bool autoAjust) {
  std::vector<double> window;
  if (min_max && min_max->size() == 2) {
    window = {(*min_max)[0], (*min_max)[1]};
  } else if (autoAjust) {
    const auto [low, high] = detail::percentile_window(mat);
    window = {low, high};
  } else {
    const auto [low, high] = orrery::nd::minmax(mat);
    window = {low, high};
  }
  return {detail::window_to_unit(mat, window[0], window[1]), window};
}

void ScanGrid::set_display_range(double min_val, double max_val) {
  // Written as "not below" so that a not-a-number bound is refused like a reversed window.
  if (!(min_val < max_val)) return;
  _display_range = {min_val, max_val};
  if (values_kept()) {
    raw_scan_grid_ = detail::kept_clamp(*_original_raw_data, min_val, max_val);
    _data_range = {min_val, max_val};
  } else {
    raw_scan_grid_ = detail::window_to_u8(_original_data, min_val, max_val);
    _data_range = {0.0, 255.0};
  }
  _invalidate_vtk_cache();
}

ValueRange ScanGrid::auto_adjust_display_range() {
  const auto [low, high] = detail::percentile_window(_original_data);
  _display_range = {low, high};
  if (values_kept()) {
    raw_scan_grid_ = detail::kept_clamp(*_original_raw_data, low, high);
    _data_range = {low, high};
  } else {
    raw_scan_grid_ = detail::window_to_u8(_original_data, low, high);
    _data_range = {0.0, 255.0};
  }
  _invalidate_vtk_cache();
  return {low, high};
}

void ScanGrid::reset_raw_data() {
  if (values_kept()) {
    // The kept copy is immutable, so the display array may share its buffer.
    raw_scan_grid_ = *_original_raw_data;
    _data_range = detail::u8_value_range(raw_scan_grid_);
  } else {
    raw_scan_grid_ = detail::window_to_u8(_original_data, _physical_range.first, _physical_range.second);
    _data_range = {0.0, 255.0};
  }
  _display_range = _physical_range;
  _invalidate_vtk_cache();
}

}  // namespace kestrel
