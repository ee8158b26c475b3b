#pragma once
// The stages of the isosurface chain, one filter (or a short run of them) each. Every stage
// connects to the one before it by output port, so nothing executes before the final update.

#include <vtkSmartPointer.h>

#include <array>
#include <string>

#include "skin_shading/skin_shading_options.h"

class vtkAlgorithm;
class vtkImageData;

namespace kestrel {

// (x min, x max, y min, y max, z min, z max): two voxels before index 0 and after n - 1.
std::array<int, 6> _pad_extent_for_vtk_image(vtkImageData* image);

vtkSmartPointer<vtkAlgorithm> _make_contour_filter(const std::string& algorithm);
vtkSmartPointer<vtkAlgorithm> _direct_contour_filter(vtkImageData* image, double level, const std::string& algorithm);
vtkSmartPointer<vtkAlgorithm> _threshold_envelope_contour_filter(vtkImageData* image, double level,
                                                                 const std::string& algorithm);
vtkSmartPointer<vtkAlgorithm> _build_surface_pipeline(vtkImageData* prepared, double level,
                                                      const SkinShadingOptions& options,
                                                      SurfaceExtractionMode extraction);
// The last of `levels` chained one-subdivision filters, or `source` itself when levels <= 0.
vtkSmartPointer<vtkAlgorithm> _subdivide(vtkAlgorithm* source, int levels);
vtkSmartPointer<vtkAlgorithm> _smooth(vtkAlgorithm* source, double factor, int iterations);
// VTK's normals with its serial consistency walk and auto-orientation; extraction orients by
// enclosed volume instead (outward_normals.h), and is checked against this.
vtkSmartPointer<vtkAlgorithm> _compute_normals(vtkAlgorithm* source);

}  // namespace kestrel
