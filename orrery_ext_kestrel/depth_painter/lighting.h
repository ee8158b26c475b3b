#pragma once
// Lighting presets and material values written onto VTK properties. Shared by the volume, binary
// and surface paths of the painter.

#include "depth_painter/render_types.h"

class vtkPiecewiseFunction;
class vtkProperty;
class vtkVolumeProperty;

namespace kestrel {

// Shading on when the preset's ambient is below 1 (never switched off here), the four
// coefficients and the scalar-opacity unit distance; then Modified().
void apply_light_preset(vtkVolumeProperty* prop, const LightPreset& preset);
// Lighting on, flat interpolation for FLAT and Phong for every other preset, the four
// coefficients; a transparent sheen surface then loses its highlight. No Modified().
void apply_light_preset(vtkProperty* prop, const LightPreset& preset, bool transparent_sheen);
// The four coefficients of `appearance`; shading and unit distance untouched. No Modified().
void apply_material(vtkVolumeProperty* prop, const RenderAppearance& appearance);

// Step width of the volume's threshold step, in display values.
inline constexpr double THRESHOLD_STEP_EPS = 1e-8;

// The scalar-opacity step of the volume path: transparent up to low, `opacity` from just above
// low to high and beyond. Throws std::invalid_argument for a non-finite value, before any change.
void fill_threshold_step(vtkPiecewiseFunction* opacity_fn, double low, double high, double opacity);
// The binary mask's opacity: 0 up to 254, `opacity` at 255. Throws std::invalid_argument for a
// non-finite opacity, before any change.
void fill_binary_opacity(vtkPiecewiseFunction* opacity_fn, double opacity);

// Throws std::invalid_argument "<what> must be a finite number, got <value>" unless finite.
double require_finite(double value, const char* what);

}  // namespace kestrel
