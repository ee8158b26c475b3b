// The display image in every pipeline, its down-sampled copy for the binary and surface modes,
// and the render step that sets the down-sampling.

#include <vtkImageResample.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "depth_painter/depth_painter.h"

namespace kestrel {

// The order matters: the new image goes to the shared caster, every cache key is dropped so both
// pipelines rebuild from it, and then slices and clipping widgets follow. Clipping is refreshed
// twice, once after the pipelines rebuild and again after the widgets have moved onto the image.
void DepthPainter::update_scan_grid(vtkImageData* vtk_image_data, const DisplayImageChange& change) {
  if (!vtk_image_data) throw std::invalid_argument("update_scan_grid needs an image");

  if (_mv) _mv->set_image(_mv_key, vtk_image_data);

  _last_threshold.reset();
  _last_binary_opacity_key.reset();
  _surface_geometry_key.reset();
  _invalidate_resampled_cache();

  binary_render_pipeline();
  surface_render_pipeline();
  _refresh_clipping();

  _slices_take_image(vtk_image_data);

  _follow_clipping_widgets_to_image(vtk_image_data, change.axes_moved);

  _refresh_clipping();
}

void DepthPainter::update_render_step(double step) {
  // A step is a voxel count: NaN or infinity has none, and converting it would be undefined.
  if (!std::isfinite(step)) throw std::invalid_argument("Render step must be a finite number");
  // Worked values: 2.7 truncates to 2, while 0.4 and -3 both become 1. The check against INT_MAX
  // comes before the cast because converting an out-of-range double to int is undefined.
  const double truncated = std::trunc(step);
  if (truncated > static_cast<double>(INT_MAX)) throw std::out_of_range("Render step is too large");
  const int new_step = truncated < 1.0 ? 1 : static_cast<int>(truncated);

  // An unchanged step returns here and skips the costly rebuild below.
  if (new_step == render_step) return;
  render_step = new_step;

  // The cache is dropped before the pipelines run, so they resample at the new step instead of
  // reusing the old image.
  _invalidate_resampled_cache();
  _surface_geometry_key.reset();
  _last_binary_opacity_key.reset();

  surface_render_pipeline();
  binary_render_pipeline();
  _refresh_clipping();
}

// At step 1 the source itself is returned with no copy. For any other step the cached resample is
// reused until the step changes or the cache is invalidated.
vtkSmartPointer<vtkImageData> DepthPainter::_get_binary_surface_vtk_image() {
  vtkSmartPointer<vtkImageData> source = scan_grid->get_vtk_image_data();
  const int step = std::max(1, render_step);
  if (step == 1) return source;
  if (!_resampled_vtk || _resampled_step != step) {
    _resampled_vtk = _resample_vtk_image(source, step);
    _resampled_step = step;
  }
  return _resampled_vtk;
}

vtkSmartPointer<vtkImageData> DepthPainter::_resample_vtk_image(vtkImageData* source, int step) const {
  if (!source) throw std::invalid_argument("Cannot resample a missing image");
  if (step < 1) throw std::invalid_argument("Resampling step must be at least 1");
  auto resample = vtkSmartPointer<vtkImageResample>::New();
  resample->SetInputData(source);
  resample->SetInterpolationModeToNearestNeighbor();
  // For example, step 3 gives a magnification of 1/3, so a 300-voxel axis shrinks to about 100.
  // Nearest neighbour keeps the original voxel values and blends none of them.
  const double factor = 1.0 / step;
  resample->SetAxisMagnificationFactor(0, factor);
  resample->SetAxisMagnificationFactor(1, factor);
  resample->SetAxisMagnificationFactor(2, factor);
  resample->Update();
  auto copy = vtkSmartPointer<vtkImageData>::New();
  // The deep copy gives the cached image its own data, separate from the local filter that is
  // released on return.
  copy->DeepCopy(resample->GetOutput());
  return copy;
}

void DepthPainter::_invalidate_resampled_cache() {
  _resampled_vtk = nullptr;
  _resampled_step.reset();
}

std::array<int, 6> DepthPainter::_pad_extent_for_vtk_image(vtkImageData* image) {
  if (!image) throw std::invalid_argument("Cannot pad a missing image");
  int dims[3];
  image->GetDimensions(dims);
  // With dimensions 10×20×30 this gives {-2,11,-2,21,-2,31}, which is two voxels of padding before
  // index 0 and two past the last index on every axis.
  return {-2, dims[0] + 1, -2, dims[1] + 1, -2, dims[2] + 1};
}

}  // namespace kestrel
