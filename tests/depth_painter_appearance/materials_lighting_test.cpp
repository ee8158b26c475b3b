// Material setters, the whole-material update, light modes and blend modes across render modes.
#include <gtest/gtest.h>
#include <vtkProperty.h>

#include <limits>
#include <string>

#include "appearance_fixtures.h"
#include "preset_table.h"

namespace kestrel {
namespace {

// Fixture over the default 0–255 ramp volume, used by the coefficient and flag setter tests.
class Materials : public test::PainterTest {};

// One coefficient setter and its getters on each kind of property.
struct Setter {
  const char* name;
  void (DepthPainter::*set)(double);
  double RenderAppearance::*field;
  // The static_cast picks the no-argument overload of each vtkVolumeProperty getter, which is
  // overloaded by component index.
  double (vtkVolumeProperty::*volume_get)();
  double (vtkProperty::*surface_get)();
};

const std::vector<Setter>& setters() {
  // The table is built once on first call and reused by both tests.
  static const std::vector<Setter> table{
      {"ambient", &DepthPainter::update_ambient, &RenderAppearance::ambient,
       static_cast<double (vtkVolumeProperty::*)()>(&vtkVolumeProperty::GetAmbient), &vtkProperty::GetAmbient},
      {"diffuse", &DepthPainter::update_diffuse, &RenderAppearance::diffuse,
       static_cast<double (vtkVolumeProperty::*)()>(&vtkVolumeProperty::GetDiffuse), &vtkProperty::GetDiffuse},
      {"specular", &DepthPainter::update_specular, &RenderAppearance::specular,
       static_cast<double (vtkVolumeProperty::*)()>(&vtkVolumeProperty::GetSpecular), &vtkProperty::GetSpecular},
      {"specular_power", &DepthPainter::update_specular_power, &RenderAppearance::specular_power,
       static_cast<double (vtkVolumeProperty::*)()>(&vtkVolumeProperty::GetSpecularPower),
       &vtkProperty::GetSpecularPower},
  };
  return table;
}

// For 4 modes × 4 setters, the record always takes the value, and only the property of the current
// mode changes; SLICE changes none of them.
TEST_F(Materials, CoefficientSettersReachOnlyTheCurrentModesProperty) {
  const double value = 0.45;
  for (RenderMode mode : {RenderMode::VOLUME, RenderMode::OPAQUE_SURFACE, RenderMode::BINARY, RenderMode::SLICE}) {
    for (const Setter& s : setters()) {
      SCOPED_TRACE(std::string(to_value(mode)) + " " + s.name);
      // Each combination uses a fresh joint painter, so the before values are the painter's
      // starting values.
      DepthPainter painter(grid, &stack);
      painter.render_mode = mode;
      vtkVolumeProperty* binary_prop = painter._binary_actor->GetProperty();
      // Values read before the call let the unchanged properties be compared to what they held.
      const double volume_before = (painter._volume_property.Get()->*s.volume_get)();
      const double binary_before = (binary_prop->*s.volume_get)();
      const double surface_before = (painter._surface_actor->GetProperty()->*s.surface_get)();
      const vtkMTimeType stack_before = stack_mtime();

      (painter.*s.set)(value);
      EXPECT_EQ(painter.appearance.*s.field, value);
      EXPECT_EQ((painter._volume_property.Get()->*s.volume_get)(), mode == RenderMode::VOLUME ? value : volume_before);
      EXPECT_EQ((binary_prop->*s.volume_get)(), mode == RenderMode::BINARY ? value : binary_before);
      EXPECT_EQ((painter._surface_actor->GetProperty()->*s.surface_get)(),
                mode == RenderMode::OPAQUE_SURFACE ? value : surface_before);
      EXPECT_EQ(stack_mtime(), stack_before);  // the joint ray caster is not touched
    }
  }
}

// For each setter, NaN, +inf and −inf (12 calls in all) throw before either the record or the
// volume property changes.
TEST_F(Materials, NonFiniteCoefficientsAreRefusedBeforeAnythingChanges) {
  DepthPainter& painter = plain();
  for (const Setter& s : setters()) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
      SCOPED_TRACE(std::string(s.name) + " " + std::to_string(bad));
      const double record = painter.appearance.*s.field;
      const double prop = (painter._volume_property.Get()->*s.volume_get)();
      EXPECT_THROW((painter.*s.set)(bad), std::invalid_argument);
      EXPECT_EQ(painter.appearance.*s.field, record);
      EXPECT_EQ((painter._volume_property.Get()->*s.volume_get)(), prop);
    }
  }
  // Out-of-range finite values are not the painter's to judge: the record keeps them as given.
  painter.update_specular_power(200);
  painter.update_ambient(-1);
  // The values are stored exactly as given: 200 and −1.
  EXPECT_EQ(painter.appearance.specular_power, 200.0);
  EXPECT_EQ(painter.appearance.ambient, -1.0);
}

// The three flag setters act on the surface property or surface mapper even when the current mode
// is VOLUME or BINARY.
TEST_F(Materials, FlagSettersRestyleTheSurfaceInEveryMode) {
  DepthPainter& painter = plain();
  painter.render_mode = RenderMode::VOLUME;
  vtkProperty* prop = painter._surface_actor->GetProperty();

  painter.update_backface_culling(true);
  EXPECT_TRUE(painter.appearance.backface_culling);
  EXPECT_TRUE(prop->GetBackfaceCulling());

  painter.update_edge_visibility(true);
  EXPECT_TRUE(painter.appearance.edge_visibility);
  // Edge visibility drives both show_mesh and the representation: true gives wireframe, false
  // gives surface.
  EXPECT_TRUE(painter._surface_options.show_mesh);
  EXPECT_EQ(prop->GetRepresentation(), VTK_WIREFRAME);
  painter.update_edge_visibility(false);
  EXPECT_FALSE(painter._surface_options.show_mesh);
  EXPECT_EQ(prop->GetRepresentation(), VTK_SURFACE);

  painter.render_mode = RenderMode::BINARY;
  const vtkMTimeType binary_before = painter._binary_actor->GetMTime();
  painter.update_scalar_visibility(true);
  EXPECT_TRUE(painter._surface_mapper->GetScalarVisibility());
  painter.update_scalar_visibility(false);
  EXPECT_FALSE(painter._surface_mapper->GetScalarVisibility());
  // Scalar visibility reaches only the surface mapper; the binary actor's modification time does
  // not change.
  EXPECT_EQ(painter._binary_actor->GetMTime(), binary_before);
}

// The whole update merges only the given fields into the record, then reapplies the current preset
// to the properties and marks the joint caster, which the single setters do not.
TEST_F(Materials, WholeUpdateMergesTheRecordAndReappliesThePreset) {
  DepthPainter& painter = joint();
  const vtkMTimeType stack_before = stack_mtime();
  painter.update_render_appearance({.ambient = 0.9, .edge_visibility = true});
  EXPECT_EQ(painter.appearance.ambient, 0.9);
  EXPECT_TRUE(painter.appearance.edge_visibility);
  // Unlike update_edge_visibility, the whole update leaves show_mesh false.
  EXPECT_FALSE(painter._surface_options.show_mesh);
  EXPECT_DOUBLE_EQ(painter._volume_property->GetAmbient(), 0.2);  // phong preset wins on the property
  EXPECT_GT(stack_mtime(), stack_before);

  painter.render_mode = RenderMode::SURFACE;
  // Fields not named keep their merged values, so edge_visibility from the first call still gives
  // a wireframe here.
  painter.update_render_appearance({.scalar_visibility = true});
  EXPECT_TRUE(painter._surface_mapper->GetScalarVisibility());
  EXPECT_EQ(painter._surface_actor->GetProperty()->GetRepresentation(), VTK_WIREFRAME);  // edge_visibility

  painter.render_mode = RenderMode::BINARY;
  // With no argument in BINARY mode, the update turns on shading and applies the phong preset's
  // power of 16.
  painter.update_render_appearance();
  EXPECT_EQ(painter._binary_property->GetShade(), 1);
  EXPECT_DOUBLE_EQ(painter._binary_property->GetSpecularPower(), 16);
}

// Failures are logged once under "Failed to update render appearance" and never thrown; a value
// that fails validation leaves the whole record unchanged.
TEST_F(Materials, WholeUpdateLogsFailuresAndNeverThrows) {
  DepthPainter& painter = plain();
  const RenderAppearance before = painter.appearance;
  orrery::ScopedLogCapture capture;
  painter.update_render_appearance({.ambient = 0.5, .specular_power = std::numeric_limits<double>::infinity()});
  EXPECT_EQ(capture.count_containing("Failed to update render appearance"), 1);
  EXPECT_EQ(painter.appearance, before);

  // A failure inside the re-application (a surface actor without a property kind to style).
  capture.clear();
  painter.render_mode = RenderMode::SURFACE;
  // With no surface actor, reapplication fails after the merge, so the record keeps diffuse 0.33
  // even though the failure is logged.
  painter._surface_actor = nullptr;
  painter.update_render_appearance({.diffuse = 0.33});
  EXPECT_EQ(capture.count_containing("Failed to update render appearance"), 1);
  EXPECT_EQ(painter.appearance.diffuse, 0.33);
  // An actor is put back before the painter is destroyed.
  painter._surface_actor = vtkSmartPointer<vtkActor>::New();
}

class LightAndBlend : public test::PainterTest {};

// For all 15 preset rows, ambient is first set to 0.77 so the preset's overwrite of the record can
// be seen.
TEST_F(LightAndBlend, LightModeCopiesItsPresetIntoTheRecordAndTheCurrentPath) {
  for (const test::PresetRow& row : test::PRESET_TABLE) {
    SCOPED_TRACE(row.value);
    DepthPainter painter(grid);
    painter.update_ambient(0.77);
    painter.update_light_mode(row.value);
    EXPECT_EQ(to_value(painter.light_mode), row.value);
    EXPECT_EQ(painter.appearance.ambient, row.ambient);
    EXPECT_EQ(painter.appearance.diffuse, row.diffuse);
    EXPECT_EQ(painter.appearance.specular, row.specular);
    EXPECT_EQ(painter.appearance.specular_power, row.specular_power);
    EXPECT_DOUBLE_EQ(painter._volume_property->GetAmbient(), row.ambient);
    EXPECT_DOUBLE_EQ(painter._volume_property->GetScalarOpacityUnitDistance(), row.unit_distance);
    // get_light_preset returns (ambient, diffuse, specular, power) for a name, with the integer
    // power widened to double.
    EXPECT_EQ(DepthPainter::get_light_preset(row.value),
              (std::array<double, 4>{row.ambient, row.diffuse, row.specular, double(row.specular_power)}));
  }
}

TEST_F(LightAndBlend, LightModeDispatchAndRefusal) {
  DepthPainter& painter = plain();
  painter.update_light_mode(LightMode::CT_BONE);
  EXPECT_EQ(painter.light_mode, LightMode::CT_BONE);

  // Names are matched by exact case; a refused name leaves the light mode and the record at
  // ct_bone's values (power 30).
  for (const char* bad : {"FLAT", "Flat", "", "bogus"}) {
    EXPECT_THROW(painter.update_light_mode(bad), std::invalid_argument) << bad;
    EXPECT_EQ(painter.light_mode, LightMode::CT_BONE);
    EXPECT_EQ(painter.appearance.specular_power, 30.0);
    // For an unknown name, get_light_preset returns the phong values instead of throwing; only a
    // null name throws.
    EXPECT_EQ(DepthPainter::get_light_preset(bad), (std::array<double, 4>{0.2, 0.7, 0.3, 16})) << bad;
  }

  EXPECT_THROW(DepthPainter::get_light_preset(static_cast<const char*>(nullptr)), std::invalid_argument);

  // Slice mode: the record changes, no property does.
  painter.render_mode = RenderMode::SLICE;
  const double volume_ambient = painter._volume_property->GetAmbient();
  const double surface_ambient = painter._surface_actor->GetProperty()->GetAmbient();
  painter.update_light_mode("flat");
  // The flat preset writes ambient 1.0 into the record.
  EXPECT_EQ(painter.appearance.ambient, 1.0);
  EXPECT_EQ(painter._volume_property->GetAmbient(), volume_ambient);
  EXPECT_EQ(painter._surface_actor->GetProperty()->GetAmbient(), surface_ambient);

  painter.render_mode = RenderMode::OPAQUE_SURFACE;
  painter.update_light_mode("angiography");
  // In OPAQUE_SURFACE mode the preset reaches the surface property; in BINARY mode, retina's unit
  // distance of 0.2 reaches the binary property.
  EXPECT_DOUBLE_EQ(painter._surface_actor->GetProperty()->GetDiffuse(), 0.85);
  painter.render_mode = RenderMode::BINARY;
  painter.update_light_mode("retina");
  EXPECT_DOUBLE_EQ(painter._binary_property->GetScalarOpacityUnitDistance(), 0.2);
}

TEST_F(LightAndBlend, BlendModeIsKeptAcrossPathsAndRefusedWhenUnknown) {
  DepthPainter& painter = joint();
  orrery::ScopedLogCapture capture;
  // In the starting mode, "mip" is stored but logged as ignored, and the binary mapper keeps
  // composite blending.
  painter.update_blend_mode("mip");
  EXPECT_EQ(painter.blend_mode, BlendMode::MIP);
  EXPECT_EQ(capture.count_containing("Volume blend mode 'mip' ignored"), 1);
  EXPECT_EQ(painter._binary_mapper->GetBlendMode(), vtkVolumeMapper::COMPOSITE_BLEND);

  painter.render_mode = RenderMode::BINARY;
  // Passing the stored mode again once in BINARY mode applies MIP to the binary mapper.
  painter.update_blend_mode(painter.blend_mode);
  EXPECT_EQ(painter._binary_mapper->GetBlendMode(), vtkVolumeMapper::MAXIMUM_INTENSITY_BLEND);
  const vtkMTimeType mapper_before = painter._binary_mapper->GetMTime();
  painter.update_blend_mode("alpha");
  // "alpha" in BINARY mode leaves the mapper's MIP setting but still raises the mapper's
  // modification time.
  EXPECT_EQ(painter._binary_mapper->GetBlendMode(), vtkVolumeMapper::MAXIMUM_INTENSITY_BLEND);
  EXPECT_GT(painter._binary_mapper->GetMTime(), mapper_before);

  painter.render_mode = RenderMode::SURFACE;
  painter.update_render_state({.opacity = 0.5});
  painter.update_blend_mode("opaque");
  // "opaque" forces the surface to full opacity even though the stored opacity is 0.5.
  EXPECT_DOUBLE_EQ(painter._surface_actor->GetProperty()->GetOpacity(), 1.0);

  // Names are case-sensitive and an empty name is refused; the blend mode stays at "opaque" from
  // the call above.
  for (const char* bad : {"Composite", "MIP", ""}) {
    EXPECT_THROW(painter.update_blend_mode(bad), std::invalid_argument) << bad;
    EXPECT_EQ(painter.blend_mode, BlendMode::OPAQUE);
  }
}

}  // namespace
}  // namespace kestrel
