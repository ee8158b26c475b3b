// The isosurface of the four surface modes, extracted only when its geometry key changes.

#include <cmath>
#include <stdexcept>

#include "depth_painter/depth_painter.h"
#include "kestrel_support/logging.h"

namespace kestrel {

bool DepthPainter::_is_surface_family_mode() const { return is_surface_family(render_mode); }

bool DepthPainter::_uses_sheen_surface() const { return is_sheen_mode(render_mode); }

SurfaceExtractionMode DepthPainter::_surface_extraction_mode() const {
  if (render_mode == RenderMode::SURFACE || render_mode == RenderMode::MESH) return SurfaceExtractionMode::ENVELOPE;
  return SurfaceExtractionMode::DIRECT;
}

bool DepthPainter::_surface_show_mesh() const { return is_wireframe_mode(render_mode); }

double DepthPainter::_current_surface_level() const { return render_state.iso; }

void DepthPainter::_rebuild_surface_geometry(bool force) {
  const double level = _current_surface_level();
  const SurfaceExtractionMode extraction = _surface_extraction_mode();
  const GeometryCacheKey key = geometry_cache_key(static_cast<std::int64_t>(scan_grid->data_version()), level,
                                                  render_step, _surface_options, extraction);
  if (!force && _surface_geometry_key == key) return;

  try {
    // A contour at NaN or infinity is meaningless; fail here so the old surface stays.
    if (!std::isfinite(level)) throw std::invalid_argument("Surface level must be a finite number");
    vtkSmartPointer<vtkImageData> image = _get_binary_surface_vtk_image();
    vtkSmartPointer<vtkPolyData> surface = extract_isosurface_from_vtk(image, level, _surface_options, extraction);
    if (!surface) throw std::runtime_error("Isosurface extraction returned no surface");
    _surface_polydata->DeepCopy(surface);
    _surface_geometry_key = key;
    _surface_polydata->Modified();
    _surface_freebox_clip_filter->Modified();
  } catch (...) {
    try {
      log_current_exception(logger(), QString::asprintf("Failed to extract isosurface at level %.3g", level));
    } catch (...) {
    }
  }
}

void DepthPainter::surface_render_pipeline() {
  _surface_mapper->ScalarVisibilityOff();
  vtkMapper::SetResolveCoincidentTopologyToOff();
  _surface_actor->SetMapper(_surface_mapper);
  // Extraction is the costly part of a painter; it waits until a surface mode is drawn, and
  // entering one always comes through here.
  if (_is_surface_family_mode()) _rebuild_surface_geometry(true);
  _update_surface_appearance();
}

}  // namespace kestrel
