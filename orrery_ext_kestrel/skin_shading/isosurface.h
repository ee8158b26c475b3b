#pragma once
// Extraction of a closed, smoothed triangle surface with point normals from a volume image.

#include <vtkSmartPointer.h>

#include <optional>

#include "skin_shading/skin_shading_options.h"

class vtkImageData;
class vtkPolyData;

namespace kestrel {

// A standalone surface of `vtk_image` (one scalar component) at `level`; empty when nothing
// reaches the level. The input is only read and nothing is kept between calls. VTK errors
// reported while the filters run are thrown as std::runtime_error carrying VTK's text.
vtkSmartPointer<vtkPolyData> extract_isosurface_from_vtk(
    vtkImageData* vtk_image, double level, const std::optional<SkinShadingOptions>& options = std::nullopt,
    SurfaceExtractionMode extraction = SurfaceExtractionMode::DIRECT);

// Gaussian-smoothed copy of `vtk_image` with a border of two zero voxels on every side, so every
// surface above level 0 closes at the volume's edge.
vtkSmartPointer<vtkImageData> prepare_threshold_volume(vtkImageData* vtk_image);

}  // namespace kestrel
