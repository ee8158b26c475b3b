#include "skin_shading/isosurface.h"

#include <vtkDataArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageConstantPad.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkImageThreshold.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkMarchingCubes.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkReverseSense.h>
#include <vtkSmoothPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "skin_shading/isosurface_stages.h"
#include "skin_shading/outward_normals.h"
#include "skin_shading/smoothed_padded_image.h"
#include "skin_shading/vtk_error_trap.h"

namespace kestrel {

namespace {

constexpr double kSmoothingDeviation = 1.0;  // voxels, on every axis
constexpr int kPadBorder = 2;                // zero voxels on every side

// The two contour filters share these settings but no base class that declares them.
template <class Fn>
void with_contour_filter(vtkAlgorithm* filter, Fn&& fn) {
  if (auto* flying = vtkFlyingEdges3D::SafeDownCast(filter)) return fn(flying);
  if (auto* marching = vtkMarchingCubes::SafeDownCast(filter)) return fn(marching);
  throw std::logic_error("not a contour filter");
}

void require_image(vtkImageData* image) {
  if (!image) throw std::invalid_argument("an image is required");
}

// VTK's image filters read the scalars without checking them: an image without a full scalar
// array must be turned away here, or the smoothing reads through a null or short buffer.
void require_scalars(vtkImageData* image) {
  require_image(image);
  vtkDataArray* scalars = image->GetPointData() ? image->GetPointData()->GetScalars() : nullptr;
  if (!scalars || scalars->GetNumberOfComponents() < 1 || scalars->GetNumberOfTuples() < image->GetNumberOfPoints())
    throw std::invalid_argument("The image has no point scalars covering its extent");
}

}  // namespace

std::array<int, 6> _pad_extent_for_vtk_image(vtkImageData* image) {
  require_image(image);
  int dims[3];
  image->GetDimensions(dims);
  return {-kPadBorder, dims[0] - 1 + kPadBorder, -kPadBorder, dims[1] - 1 + kPadBorder,
          -kPadBorder, dims[2] - 1 + kPadBorder};
}

vtkSmartPointer<vtkAlgorithm> _make_contour_filter(const std::string& algorithm) {
  if (algorithm == "marchingCubes") return vtkSmartPointer<vtkMarchingCubes>::New();
  return vtkSmartPointer<vtkFlyingEdges3D>::New();
}

vtkSmartPointer<vtkAlgorithm> _direct_contour_filter(vtkImageData* image, double level, const std::string& algorithm) {
  auto contour = _make_contour_filter(algorithm);
  with_contour_filter(contour, [&](auto* filter) {
    filter->SetInputData(image);
    filter->SetValue(0, level);
    filter->ComputeNormalsOff();
  });
  return contour;
}

vtkSmartPointer<vtkAlgorithm> _threshold_envelope_contour_filter(vtkImageData* image, double level,
                                                                 const std::string& algorithm) {
  // vtkImageThreshold casts its bounds to the scalar type after clamping them to the type's
  // range: a fractional level would be truncated (252.45 taking in the 252s), a level above 255
  // clamped to 255 and NaN cast without a defined result. Integer values reach a level exactly
  // when they reach its ceiling, and nothing lies in [level, 255] above 255 or at NaN.
  const bool nothing_in_range = !(level <= 255.0);
  const bool integral = image && image->GetScalarType() != VTK_FLOAT && image->GetScalarType() != VTK_DOUBLE;
  const double lower = nothing_in_range ? 255.0 : (integral ? std::ceil(level) : level);
  vtkNew<vtkImageThreshold> threshold;
  threshold->SetInputData(image);
  threshold->ThresholdBetween(lower, 255.0);
  threshold->SetInValue(nothing_in_range ? 0 : 1);
  threshold->SetOutValue(0);
  threshold->SetOutputScalarTypeToUnsignedChar();
  auto contour = _make_contour_filter(algorithm);
  with_contour_filter(contour, [&](auto* filter) {
    filter->SetInputConnection(threshold->GetOutputPort());
    filter->SetValue(0, 0.5);
    filter->ComputeNormalsOff();
  });
  return contour;
}

vtkSmartPointer<vtkAlgorithm> _build_surface_pipeline(vtkImageData* prepared, double level,
                                                      const SkinShadingOptions& options,
                                                      SurfaceExtractionMode extraction) {
  if (extraction == SurfaceExtractionMode::ENVELOPE)
    return _threshold_envelope_contour_filter(prepared, level, options.surface_algorithm);
  return _direct_contour_filter(prepared, level, options.surface_algorithm);
}

vtkSmartPointer<vtkAlgorithm> _subdivide(vtkAlgorithm* source, int levels) {
  vtkSmartPointer<vtkAlgorithm> current = source;
  for (int pass = 0; pass < levels; ++pass) {
    auto subdivision = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
    subdivision->SetInputConnection(current->GetOutputPort());
    subdivision->SetNumberOfSubdivisions(1);
    current = subdivision;
  }
  return current;
}

vtkSmartPointer<vtkAlgorithm> _smooth(vtkAlgorithm* source, double factor, int iterations) {
  auto smoother = vtkSmartPointer<vtkSmoothPolyDataFilter>::New();
  smoother->SetInputConnection(source->GetOutputPort());
  smoother->SetNumberOfIterations(std::max(1, iterations));
  smoother->SetRelaxationFactor(factor);
  smoother->FeatureEdgeSmoothingOff();
  smoother->BoundarySmoothingOn();
  return smoother;
}

vtkSmartPointer<vtkAlgorithm> _compute_normals(vtkAlgorithm* source) {
  auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
  normals->SetInputConnection(source->GetOutputPort());
  normals->ConsistencyOn();
  normals->AutoOrientNormalsOn();
  normals->SplittingOff();
  normals->ComputePointNormalsOn();
  normals->ComputeCellNormalsOff();
  return normals;
}

vtkSmartPointer<vtkImageData> prepare_threshold_volume(vtkImageData* vtk_image) {
  require_scalars(vtk_image);
  // One threaded pass gives the filters' image value for value; the filters run for the images
  // it leaves to them (and report what is wrong with an unusable one).
  if (vtkSmartPointer<vtkImageData> prepared = smoothed_and_padded(vtk_image, kSmoothingDeviation, kPadBorder))
    return prepared;

  const std::array<int, 6> extent = _pad_extent_for_vtk_image(vtk_image);
  vtkNew<vtkImageGaussianSmooth> smooth;
  smooth->SetInputData(vtk_image);
  smooth->SetStandardDeviations(kSmoothingDeviation, kSmoothingDeviation, kSmoothingDeviation);
  vtkNew<vtkImageConstantPad> pad;
  pad->SetInputConnection(smooth->GetOutputPort());
  pad->SetOutputWholeExtent(extent[0], extent[1], extent[2], extent[3], extent[4], extent[5]);
  pad->SetConstant(0);

  VtkErrorTrap errors;
  errors.watch_chain(pad);
  pad->Update();
  errors.throw_if_failed();

  // The filters are local: sharing their output's arrays leaves nobody else holding them.
  auto prepared = vtkSmartPointer<vtkImageData>::New();
  prepared->ShallowCopy(pad->GetOutput());
  return prepared;
}

vtkSmartPointer<vtkPolyData> extract_isosurface_from_vtk(vtkImageData* vtk_image, double level,
                                                         const std::optional<SkinShadingOptions>& options,
                                                         SurfaceExtractionMode extraction) {
  const SkinShadingOptions chosen = options.value_or(SkinShadingOptions{});
  vtkSmartPointer<vtkImageData> prepared = prepare_threshold_volume(vtk_image);

  vtkSmartPointer<vtkAlgorithm> chain = _build_surface_pipeline(prepared, level, chosen, extraction);
  if (chosen.subdivide_surface && chosen.subdivision_levels > 0) chain = _subdivide(chain, chosen.subdivision_levels);
  if (chosen.surface_smoothing && chosen.smoothing_iterations > 0)
    chain = _smooth(chain, chosen.smoothing_factor, chosen.smoothing_iterations);

  VtkErrorTrap errors;
  errors.watch_chain(chain);
  chain->Update();
  errors.throw_if_failed();

  vtkSmartPointer<vtkPolyData> result =
      with_outward_point_normals(vtkPolyData::SafeDownCast(chain->GetOutputDataObject(0)));

  if (chosen.flip_normals && level < 0.0) {
    vtkNew<vtkReverseSense> reverse;
    reverse->SetInputData(result);
    reverse->ReverseNormalsOn();
    errors.watch_chain(reverse);
    reverse->Update();
    errors.throw_if_failed();
    result->DeepCopy(reverse->GetOutput());
  }
  return result;
}

}  // namespace kestrel
