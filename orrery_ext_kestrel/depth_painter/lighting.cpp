/*
 * Free helpers write the ambient, diffuse, specular and specular-power values of a light preset or
 * appearance onto VTK volume or surface properties. They also rebuild the scalar-opacity step
 * functions used by the volume threshold and the binary mask. Both opacity fillers check every
 * input with require_finite before clearing the function, so a rejected call leaves the old nodes
 * in place.
 */
#include "depth_painter/lighting.h"

#include <vtkPiecewiseFunction.h>
#include <vtkProperty.h>
#include <vtkVolumeProperty.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kestrel {

double require_finite(double value, const char* what) {
  if (!std::isfinite(value))
    throw std::invalid_argument(std::string(what) + " must be a finite number, got " +
                                QString::number(value).toStdString());
  return value;
}

void apply_light_preset(vtkVolumeProperty* prop, const LightPreset& preset) {
  // Shading is only ever switched on here, so a preset with ambient 1 leaves the previous shading
  // setting unchanged.
  if (preset.ambient < 1.0) prop->ShadeOn();
  prop->SetAmbient(preset.ambient);
  prop->SetDiffuse(preset.diffuse);
  prop->SetSpecular(preset.specular);
  prop->SetSpecularPower(preset.specular_power);
  prop->SetScalarOpacityUnitDistance(preset.opacity_unit_distance);
  prop->Modified();
}

void apply_light_preset(vtkProperty* prop, const LightPreset& preset, bool transparent_sheen) {
  prop->LightingOn();
  if (preset.mode == LightMode::FLAT)
    prop->SetInterpolationToFlat();
  else
    prop->SetInterpolationToPhong();
  prop->SetAmbient(preset.ambient);
  prop->SetDiffuse(preset.diffuse);
  prop->SetSpecular(preset.specular);
  prop->SetSpecularPower(preset.specular_power);
  // This overrides the preset's specular values after they were written, so a sheen surface has no
  // highlight whatever the preset.
  if (transparent_sheen) {
    prop->SetSpecular(0.0);
    prop->SetSpecularPower(1.0);
  }
}

void apply_material(vtkVolumeProperty* prop, const RenderAppearance& appearance) {
  prop->SetAmbient(appearance.ambient);
  prop->SetDiffuse(appearance.diffuse);
  prop->SetSpecular(appearance.specular);
  prop->SetSpecularPower(appearance.specular_power);
}

void fill_threshold_step(vtkPiecewiseFunction* opacity_fn, double low, double high, double opacity) {
  // A NaN point breaks the function's ordering of its nodes; refuse it before anything changes.
  require_finite(low, "The low threshold");
  require_finite(high, "The high threshold");
  require_finite(opacity, "The opacity");
  opacity_fn->RemoveAllPoints();
  // Example with low 100 and opacity 0.8: nodes at 100−1e-8→0, 100→0, 100+1e-8→0.8 and high→0.8.
  // The max() keeps the first x from going negative when low is near 0.
  opacity_fn->AddPoint(std::max(low - THRESHOLD_STEP_EPS, 0.0), 0.0);
  opacity_fn->AddPoint(low, 0.0);
  opacity_fn->AddPoint(low + THRESHOLD_STEP_EPS, opacity);
  opacity_fn->AddPoint(high, opacity);
}

void fill_binary_opacity(vtkPiecewiseFunction* opacity_fn, double opacity) {
  require_finite(opacity, "The opacity");
  opacity_fn->RemoveAllPoints();
  opacity_fn->AddPoint(0.0, 0.0);
  opacity_fn->AddPoint(1.0, 0.0);
  // The mask holds only 0 or 255, but linear interpolation yields values in between. Holding 0 up
  // to 254 keeps those in-between samples transparent until they are nearly 255.
  opacity_fn->AddPoint(254.0, 0.0);
  opacity_fn->AddPoint(255.0, opacity);
}

}  // namespace kestrel
