// Ray casting: volume mode through the shared joint ray caster, binary mode through the
// painter's own smoothed, thresholded and padded mask.

#include <vtkImageConstantPad.h>
#include <vtkImageGaussianSmooth.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "depth_painter/depth_painter.h"
#include "depth_painter/lookup_sampling.h"

namespace kestrel {

void DepthPainter::volume_render_pipeline() {
  _volume_property->SetInterpolationTypeToLinear();
  const auto [dr0, dr1] = scan_grid->data_range();
  _volume_opacity->RemoveAllPoints();
  _volume_opacity->AddPoint(dr0, 0.0);
  _volume_opacity->AddPoint(dr1, 1.0);
  _hand_volume_opacity_to_vtk();
  _volume_property->SetScalarOpacity(_volume_opacity_sampled);
  _volume_property->SetColor(color_tf);

  if (!_mv) return;
  // The caster does not check for duplicates; a second registration under one key would give
  // the volume two ports.
  if (_mv->has_volume(_mv_key)) {
    _mv->set_property(_mv_key, _volume_property);
    _mv->set_image(_mv_key, scan_grid->get_vtk_image_data());
    return;
  }
  _volume_actor = _mv->add_volume(_mv_key, scan_grid->get_vtk_image_data(), _volume_property);
}

void DepthPainter::_hand_volume_opacity_to_vtk() {
  // VTK sizes its table over the scalar range of the image it draws.
  std::array<double, 2> range{0.0, 0.0};
  const vtkSmartPointer<vtkImageData> image = scan_grid->get_vtk_image_data();
  if (image) image->GetScalarRange(range.data());
  fit_to_lookup_texture(_volume_opacity, _volume_opacity_sampled, range);
}

void DepthPainter::binary_render_pipeline() {
  const double low = render_state.lower;
  // The threshold filter converts its threshold to the image's element type; NaN has no value
  // there (infinities are clamped by the filter itself).
  if (std::isnan(low)) throw std::invalid_argument("Low threshold must be a number, got nan");

  vtkSmartPointer<vtkImageData> vtk_image = _get_binary_surface_vtk_image();
  const std::array<int, 6> pad_extent = _pad_extent_for_vtk_image(vtk_image);

  auto smooth = vtkSmartPointer<vtkImageGaussianSmooth>::New();
  smooth->SetInputData(vtk_image);
  smooth->SetStandardDeviations(BINARY_SMOOTH_STDEV, BINARY_SMOOTH_STDEV, BINARY_SMOOTH_STDEV);

  _binary_threshold_filter = vtkSmartPointer<vtkImageThreshold>::New();
  _binary_threshold_filter->SetInputConnection(smooth->GetOutputPort());
  _binary_threshold_filter->ThresholdByLower(low);
  _binary_threshold_filter->SetInValue(0);
  _binary_threshold_filter->SetOutValue(255);
  _binary_threshold_filter->SetOutputScalarTypeToUnsignedChar();

  auto pad = vtkSmartPointer<vtkImageConstantPad>::New();
  pad->SetInputConnection(_binary_threshold_filter->GetOutputPort());
  pad->SetOutputWholeExtent(pad_extent[0], pad_extent[1], pad_extent[2], pad_extent[3], pad_extent[4], pad_extent[5]);
  pad->SetConstant(0);

  _binary_mapper->SetInputConnection(pad->GetOutputPort());
  _binary_actor->SetMapper(_binary_mapper);

  _configure_binary_mapper_sampling(vtk_image);

  _binary_property->SetInterpolationTypeToLinear();
  _binary_property->SetScalarOpacity(_binary_opacity);
  _binary_property->SetColor(color_tf);
  _binary_property->SetDisableGradientOpacity(1);
  _binary_actor->SetProperty(_binary_property);

  apply_binary_thresholds(render_state.lower, render_state.upper);
}

void DepthPainter::_configure_binary_mapper_sampling(vtkImageData* vtk_image) {
  double min_spacing = 1.0;
  if (vtk_image) {
    const double* spacing = vtk_image->GetSpacing();
    min_spacing = std::min({spacing[0], spacing[1], spacing[2]});
  }
  _binary_mapper->SetAutoAdjustSampleDistances(1);
  _binary_mapper->SetLockSampleDistanceToInputSpacing(0);
  // fmax: a NaN spacing falls back to the floor instead of reaching the mapper.
  _binary_mapper->SetSampleDistance(std::fmax(min_spacing * 0.5, 0.1));
  _binary_mapper->SetImageSampleDistance(1.0);
}

}  // namespace kestrel
