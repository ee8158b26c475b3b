// The volume and binary paths: threshold steps and their skip keys, presets, blend modes, material.
#include <gtest/gtest.h>
#include <vtkImageThreshold.h>

#include <limits>
#include <string>

#include "appearance_fixtures.h"
#include "preset_table.h"

namespace kestrel {
namespace {

using test::nodes_of;
using Nodes = std::vector<test::OpacityNode>;

class VolumePath : public test::PainterTest {};

TEST_F(VolumePath, ThresholdStepRisesJustAboveLowAndHoldsBeyondHigh) {
  DepthPainter& painter = joint();
  painter.render_state.opacity = 0.5;
  painter.apply_volume_thresholds(100, 200);
  EXPECT_EQ(nodes_of(painter._volume_opacity), (Nodes{{100 - 1e-8, 0}, {100, 0}, {100 + 1e-8, 0.5}, {200, 0.5}}));
  EXPECT_DOUBLE_EQ(painter._volume_opacity->GetValue(250), 0.5);
  EXPECT_DOUBLE_EQ(painter._volume_opacity->GetValue(50), 0.0);

  // Low 0: the first point falls on 0 and is replaced by the second.
  painter.apply_volume_thresholds(0, 200);
  // Only three nodes remain because the low side keeps a single zero node at 0. The step then
  // rises to 0.5 at 1e-8 and holds to 200.
  EXPECT_EQ(nodes_of(painter._volume_opacity), (Nodes{{0, 0}, {1e-8, 0.5}, {200, 0.5}}));
}

// The skip key is made of low, high and render_state.opacity. Repeating all three leaves both the
// opacity function's MTime and stack_mtime() exactly as they were.
TEST_F(VolumePath, UnchangedThresholdKeySkipsTheRebuildAndTheTouch) {
  DepthPainter& painter = joint();
  painter.apply_volume_thresholds(30, 90);
  const vtkMTimeType opacity_before = painter._volume_opacity->GetMTime();
  const vtkMTimeType stack_before = stack_mtime();
  painter.apply_volume_thresholds(30, 90);
  EXPECT_EQ(painter._volume_opacity->GetMTime(), opacity_before);
  EXPECT_EQ(stack_mtime(), stack_before);

  // Changing only the opacity is enough to miss the key. The curve is rebuilt with 0.25 on its top
  // node and the stack is touched again.
  painter.render_state.opacity = 0.25;
  painter.apply_volume_thresholds(30, 90);
  EXPECT_EQ(nodes_of(painter._volume_opacity).back(), (test::OpacityNode{90, 0.25}));
  EXPECT_GT(stack_mtime(), stack_before);
}

// Each non-finite bound throws invalid_argument before anything is written. The nodes stay those
// of the 30/90 call, and _last_threshold keeps the key of that call rather than the refused one.
TEST_F(VolumePath, NonFiniteThresholdIsRefusedAndNotRememberedAsApplied) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  DepthPainter& painter = plain();
  painter.apply_volume_thresholds(30, 90);
  const Nodes before = nodes_of(painter._volume_opacity);
  // Each pair has one bad side: a NaN low, a positive infinite high, and a negative infinite low.
  for (auto [low, high] : {std::pair{nan, 90.0}, std::pair{30.0, inf}, std::pair{-inf, 90.0}}) {
    EXPECT_THROW(painter.apply_volume_thresholds(low, high), std::invalid_argument);
    EXPECT_EQ(nodes_of(painter._volume_opacity), before);
    EXPECT_EQ(painter._last_threshold, (DepthPainter::ThresholdKey{30, 90, painter.render_state.opacity}));
  }
  // With finite bounds, a NaN opacity is also refused and leaves the curve alone. Opacity is
  // therefore checked along with the thresholds.
  painter.render_state.opacity = nan;
  EXPECT_THROW(painter.apply_volume_thresholds(40, 90), std::invalid_argument);
  EXPECT_EQ(nodes_of(painter._volume_opacity), before);
}

// On the joint painter, "mip" produces exactly one log record and still touches the stack.
// COMPOSITE logs nothing. An unrecognised text is logged at debug level and leaves the stack
// untouched.
TEST_F(VolumePath, BlendModesOtherThanCompositeAreLoggedAndStillTouch) {
  DepthPainter& painter = joint();
  // The capture collects log records for its scope. clear() empties it between the three phases so
  // each count starts from zero.
  orrery::ScopedLogCapture capture;
  const vtkMTimeType before = stack_mtime();
  painter.apply_volume_blend_mode("mip");
  EXPECT_EQ(capture.count_containing("Volume blend mode 'mip' ignored: vtkMultiVolume is composite-only"), 1);
  EXPECT_GT(stack_mtime(), before);

  capture.clear();
  // The same method accepts a BlendMode value as well as text.
  painter.apply_volume_blend_mode(BlendMode::COMPOSITE);
  EXPECT_TRUE(capture.records().empty());

  // An unknown text: one debug record naming it, and the joint ray caster is left alone.
  const vtkMTimeType after_composite = stack_mtime();
  // Matching is case sensitive, so "Mip" is invalid. Unlike the ignored "mip", it leaves
  // stack_mtime() where the COMPOSITE call put it.
  painter.apply_volume_blend_mode("Mip");
  ASSERT_EQ(capture.records(QtDebugMsg, "orrery_ext_kestrel.depth_painter").size(), 1u);
  EXPECT_EQ(capture.count_containing("apply_volume_blend_mode: invalid mode 'Mip'"), 1);
  EXPECT_EQ(stack_mtime(), after_composite);
}

// apply_volume_appearance writes ambient, diffuse, specular and specular power. The shade flag and
// the scalar opacity unit distance are captured beforehand and must come back unchanged.
TEST_F(VolumePath, AppearanceWritesTheFourCoefficientsOnly) {
  DepthPainter& painter = plain();
  const int shade = painter._volume_property->GetShade();
  const double unit = painter._volume_property->GetScalarOpacityUnitDistance();
  painter.apply_volume_appearance(
      RenderAppearance{.ambient = 0.4, .diffuse = 0.5, .specular = 0.6, .specular_power = 12});
  EXPECT_DOUBLE_EQ(painter._volume_property->GetAmbient(), 0.4);
  EXPECT_DOUBLE_EQ(painter._volume_property->GetDiffuse(), 0.5);
  EXPECT_DOUBLE_EQ(painter._volume_property->GetSpecular(), 0.6);
  EXPECT_DOUBLE_EQ(painter._volume_property->GetSpecularPower(), 12);
  EXPECT_EQ(painter._volume_property->GetShade(), shade);
  EXPECT_EQ(painter._volume_property->GetScalarOpacityUnitDistance(), unit);
}

// The light presets' table, read back from both ray-cast properties.
TEST_F(VolumePath, LightPresetsReachVolumeAndBinaryProperties) {
  // Both call forms are covered: the volume setter takes the raw preset text, while the binary
  // setter receives a LightModeArg built from a std::string. After each row, both properties must
  // hold all five values, including the unit distance that appearance calls never change.
  DepthPainter& painter = plain();
  for (const test::PresetRow& row : test::PRESET_TABLE) {
    // Names the preset in any failure raised inside this iteration.
    SCOPED_TRACE(row.value);
    painter.apply_volume_lighting(row.value);
    painter.apply_binary_lighting(LightModeArg(std::string(row.value)));
    for (vtkVolumeProperty* prop : {painter._volume_property.Get(), painter._binary_property.Get()}) {
      EXPECT_DOUBLE_EQ(prop->GetAmbient(), row.ambient);
      EXPECT_DOUBLE_EQ(prop->GetDiffuse(), row.diffuse);
      EXPECT_DOUBLE_EQ(prop->GetSpecular(), row.specular);
      EXPECT_DOUBLE_EQ(prop->GetSpecularPower(), row.specular_power);
      EXPECT_DOUBLE_EQ(prop->GetScalarOpacityUnitDistance(), row.unit_distance);
    }
  }
}

TEST_F(VolumePath, FlatNeverSwitchesShadingOffAndUnknownPresetsChangeNothing) {
  // A painter built directly on the fixture grid, so no earlier preset has switched binary shading
  // on. Its Shade of 0 shows that "flat" does not switch it on either.
  DepthPainter fresh(grid);
  fresh.apply_binary_lighting("flat");
  EXPECT_EQ(fresh._binary_property->GetShade(), 0);  // never shaded: flat leaves it off

  DepthPainter& painter = plain();
  painter.apply_volume_lighting("phong");
  painter.apply_binary_lighting("phong");
  // After "phong" has turned shading on, FLAT writes its ambient of 1.0 but leaves Shade at 1 on
  // both properties.
  painter.apply_volume_lighting(LightMode::FLAT);
  painter.apply_binary_lighting(LightMode::FLAT);
  for (vtkVolumeProperty* prop : {painter._volume_property.Get(), painter._binary_property.Get()}) {
    EXPECT_EQ(prop->GetShade(), 1);
    EXPECT_DOUBLE_EQ(prop->GetAmbient(), 1.0);
  }
  // Preset names are matched case sensitively and the empty text is rejected. Each refusal throws
  // and leaves both ambients at the FLAT value.
  for (const char* bad : {"Phong", "PHONG", ""}) {
    EXPECT_THROW(painter.apply_volume_lighting(bad), std::invalid_argument) << bad;
    EXPECT_THROW(painter.apply_binary_lighting(bad), std::invalid_argument) << bad;
  }
  EXPECT_DOUBLE_EQ(painter._volume_property->GetAmbient(), 1.0);
  EXPECT_DOUBLE_EQ(painter._binary_property->GetAmbient(), 1.0);
}

class BinaryPath : public test::PainterTest {};

// With opacity 0.4 and thresholds 60/200, the opacity nodes sit at 0, 1, 254 and 255, and only 255
// is opaque. The filter gets upper threshold 60, with in-range voxels set to 0 and out-of-range
// voxels set to 255, so only the out-of-range side is visible. The high value of 200 appears in
// neither the nodes nor the filter parameters checked here.
TEST_F(BinaryPath, ThresholdSetsTheMaskAndTheOpacityPoints) {
  DepthPainter& painter = plain();
  painter.render_state.opacity = 0.4;
  painter.apply_binary_thresholds(60, 200);
  EXPECT_EQ(nodes_of(painter._binary_opacity), (Nodes{{0, 0}, {1, 0}, {254, 0}, {255, 0.4}}));
  ASSERT_TRUE(painter._binary_threshold_filter);
  EXPECT_DOUBLE_EQ(painter._binary_threshold_filter->GetUpperThreshold(), 60);
  EXPECT_DOUBLE_EQ(painter._binary_threshold_filter->GetInValue(), 0);
  EXPECT_DOUBLE_EQ(painter._binary_threshold_filter->GetOutValue(), 255);

  // Same key: nothing runs.
  const vtkMTimeType filter_before = painter._binary_threshold_filter->GetMTime();
  const vtkMTimeType opacity_before = painter._binary_opacity->GetMTime();
  painter.apply_binary_thresholds(60, 200);
  EXPECT_EQ(painter._binary_threshold_filter->GetMTime(), filter_before);
  EXPECT_EQ(painter._binary_opacity->GetMTime(), opacity_before);

  // A new high value re-runs the same threshold; a new opacity rewrites the top point.
  painter.apply_binary_thresholds(60, 180);
  // The key includes the high value. Moving it to 180 therefore reruns the filter, raising its
  // MTime, even though the upper threshold stays at 60.
  EXPECT_GT(painter._binary_threshold_filter->GetMTime(), filter_before);
  painter.render_state.opacity = 0.7;
  painter.apply_binary_thresholds(60, 180);
  EXPECT_EQ(nodes_of(painter._binary_opacity).back(), (test::OpacityNode{255, 0.7}));
}

// With the filter member null, the call still rewrites the top opacity node to 0.3 and skips the
// mask step.
TEST_F(BinaryPath, WithoutAMaskChainOnlyTheOpacityPointsAreWritten) {
  DepthPainter& painter = plain();
  // The smart pointer keeps the detached filter alive, so its old upper threshold can still be
  // read after the member is cleared.
  vtkSmartPointer<vtkImageThreshold> chain = painter._binary_threshold_filter;
  painter._binary_threshold_filter = nullptr;
  painter.render_state.opacity = 0.3;
  painter.apply_binary_thresholds(90, 200);
  EXPECT_EQ(nodes_of(painter._binary_opacity).back(), (test::OpacityNode{255, 0.3}));
  EXPECT_NE(chain->GetUpperThreshold(), 90);
}

// A NaN low or infinite high throws before the filter is reached. The filter's MTime and
// threshold, and _last_binary_opacity_key, all stay those of the 60/200 call.
TEST_F(BinaryPath, NonFiniteThresholdNeverReachesTheFilter) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  DepthPainter& painter = plain();
  painter.apply_binary_thresholds(60, 200);
  const vtkMTimeType filter_before = painter._binary_threshold_filter->GetMTime();
  EXPECT_THROW(painter.apply_binary_thresholds(nan, 200), std::invalid_argument);
  EXPECT_THROW(painter.apply_binary_thresholds(60, std::numeric_limits<double>::infinity()), std::invalid_argument);
  EXPECT_EQ(painter._binary_threshold_filter->GetMTime(), filter_before);
  EXPECT_DOUBLE_EQ(painter._binary_threshold_filter->GetUpperThreshold(), 60);
  EXPECT_EQ(painter._last_binary_opacity_key, (DepthPainter::ThresholdKey{60, 200, painter.render_state.opacity}));
}

TEST_F(BinaryPath, BlendModesFollowTheTableAndSurfaceModesKeepTheLastOne) {
  DepthPainter& painter = plain();
  // "opaque" shares the MIP blend with "mip", and "alpha" shares MinIP with "minip". Each call
  // raises the mapper MTime even when the blend mode does not change, as the opaque and alpha rows
  // show.
  const std::vector<std::pair<const char*, int>> table{
      {"composite", vtkVolumeMapper::COMPOSITE_BLEND},      {"mip", vtkVolumeMapper::MAXIMUM_INTENSITY_BLEND},
      {"opaque", vtkVolumeMapper::MAXIMUM_INTENSITY_BLEND}, {"minip", vtkVolumeMapper::MINIMUM_INTENSITY_BLEND},
      {"alpha", vtkVolumeMapper::MINIMUM_INTENSITY_BLEND},  {"average", vtkVolumeMapper::AVERAGE_INTENSITY_BLEND},
      {"additive", vtkVolumeMapper::ADDITIVE_BLEND},
  };
  for (const auto& [mode, expected] : table) {
    const vtkMTimeType before = painter._binary_mapper->GetMTime();
    painter.apply_binary_blend_mode(mode);
    EXPECT_EQ(painter._binary_mapper->GetBlendMode(), expected) << mode;
    EXPECT_GT(painter._binary_mapper->GetMTime(), before) << mode;
  }
  orrery::ScopedLogCapture capture;
  const vtkMTimeType before = painter._binary_mapper->GetMTime();
  // Uppercase text is invalid: it is logged once and the mode stays ADDITIVE from the last table
  // row. The mapper MTime still rises, unlike the volume path, where invalid text leaves the stack
  // untouched.
  painter.apply_binary_blend_mode("MIP");
  EXPECT_EQ(painter._binary_mapper->GetBlendMode(), vtkVolumeMapper::ADDITIVE_BLEND);
  EXPECT_GT(painter._binary_mapper->GetMTime(), before);
  EXPECT_EQ(capture.count_containing("apply_binary_blend_mode: invalid mode 'MIP'"), 1);
}

// Shade is switched on even with zero diffuse and specular. The coefficients are written, and the
// unit distance is kept.
TEST_F(BinaryPath, AppearanceAlwaysSwitchesShadingOn) {
  DepthPainter& painter = plain();
  const double unit = painter._binary_property->GetScalarOpacityUnitDistance();
  painter.apply_binary_appearance(
      RenderAppearance{.ambient = 1.0, .diffuse = 0.0, .specular = 0.0, .specular_power = 1});
  EXPECT_EQ(painter._binary_property->GetShade(), 1);
  EXPECT_DOUBLE_EQ(painter._binary_property->GetAmbient(), 1.0);
  EXPECT_DOUBLE_EQ(painter._binary_property->GetSpecularPower(), 1.0);
  EXPECT_EQ(painter._binary_property->GetScalarOpacityUnitDistance(), unit);
}

}  // namespace
}  // namespace kestrel
