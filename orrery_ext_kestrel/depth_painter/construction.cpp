// Building a painter: every VTK object of the volume, binary and surface modes, the registration
// with the joint ray caster and the empty clipping state.

#include <cmath>
#include <stdexcept>

#include "depth_painter/depth_painter.h"
#include "kestrel_support/logging.h"

KESTREL_LOGGING_CATEGORY(lc_depth_painter, "depth_painter")

namespace kestrel {

DepthPainter::DepthPainter(std::shared_ptr<ScanGrid> grid, StackPainter* stack_painter) : scan_grid(std::move(grid)) {
  if (!scan_grid) throw std::invalid_argument("DepthPainter needs a scan grid");

  const auto [lo, hi] = scan_grid->data_range();
  // Every transfer function is spread over this range; a non-finite end would poison them all.
  if (!std::isfinite(lo) || !std::isfinite(hi)) throw std::invalid_argument("Data range must be two finite numbers");
  render_state.lower = lo;
  render_state.upper = hi;

  _mv = stack_painter;
  _mv_key = StackPainter::new_key();

  _volume_property = vtkSmartPointer<vtkVolumeProperty>::New();
  _volume_opacity = vtkSmartPointer<vtkPiecewiseFunction>::New();
  _volume_opacity_sampled = vtkSmartPointer<vtkPiecewiseFunction>::New();

  _binary_mapper = vtkSmartPointer<vtkGPUVolumeRayCastMapper>::New();
  _binary_property = vtkSmartPointer<vtkVolumeProperty>::New();
  _binary_opacity = vtkSmartPointer<vtkPiecewiseFunction>::New();
  _binary_actor = vtkSmartPointer<vtkVolume>::New();

  _surface_polydata = vtkSmartPointer<vtkPolyData>::New();
  _surface_freebox_clip_filter = vtkSmartPointer<vtkClipPolyData>::New();
  _surface_freebox_clip_filter->SetInputData(_surface_polydata);
  _surface_freebox_clip_filter->InsideOutOff();
  _surface_mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  _surface_mapper->SetInputConnection(_surface_freebox_clip_filter->GetOutputPort());
  _surface_actor = vtkSmartPointer<vtkActor>::New();

  _clipping_plane = vtkSmartPointer<vtkPlane>::New();
  for (auto& plane : _axis_clipping_planes) plane = vtkSmartPointer<vtkPlane>::New();

  color_tf = vtkSmartPointer<vtkColorTransferFunction>::New();
  color_tf->SetColorSpaceToRGB();
  color_tf->AddRGBPoint(lo, 0.0, 0.0, 0.0);
  color_tf->AddRGBPoint(hi, 1.0, 1.0, 1.0);

  // The first surface level is a convenience; without it the record defaults stand.
  try {
    const double level = scan_grid->get_initial_surface_level();
    if (std::isfinite(level)) {
      render_state.iso = level;
      render_state.lower = render_state.iso;
    }
  } catch (...) {
  }

  _visible = true;

  try {
    volume_render_pipeline();
    surface_render_pipeline();
    binary_render_pipeline();
    _refresh_clipping();
  } catch (...) {
    // No destructor runs for a half-built painter: take the registration back so the joint
    // ray caster is not left drawing a volume nobody owns.
    if (_mv && _mv->has_volume(_mv_key)) _mv->remove_volume(_mv_key);
    throw;
  }

  _surface_actor->SetVisibility(false);
  _binary_actor->SetVisibility(false);
}

DepthPainter::~DepthPainter() {
  if (_disposed) return;
  try {
    dispose();
  } catch (...) {
    try {
      log_current_exception(logger(), QStringLiteral("Failed to dispose painter"));
    } catch (...) {
    }
  }
}

}  // namespace kestrel
