// Clip conversions and the clip refresh of the joint ray caster: what reaches the mapper and the
// shader property, and when the shader text is rebuilt (no rendering).
#include <gtest/gtest.h>
#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkOpenGLShaderProperty.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkRenderer.h>
#include <vtkUniforms.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "stack_fixtures.h"
#include "stack_painter/exclude_box.h"
#include "stack_painter/stack_painter.h"
#include "support/fixtures.h"

namespace kestrel {
namespace {

using test::make_image;
using test::make_property;

// ASSERT stops on a count mismatch before indexing. Each plane is then compared value by value as
// (a, b, c, d).
void expect_planes(const std::vector<TexPlane>& actual, const std::vector<TexPlane>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(actual[i][k], expected[i][k]) << "plane " << i << " value " << k;
  }
}

// A world plane maps to texture space with each normal component scaled by its axis extent and d =
// n · (lo - origin). For x in 0..10 and a plane at x = 5 with normal +x, that gives (10, 0, 0, 0 -
// 5). Box faces use inward normals: the xmax face at 4 gives (-10, 0, 0, -1 × (0 - 4)) = 4 for d.
// Along the flat z axis 7..7 the coefficient is 0, and d = 2 × (7 - 3) = 8, which is doubled
// because the normal is not normalised.
TEST(StackClipConversion, WorldPlaneAndBoxFollowTheWorkedExamples) {
  const Bounds6 bounds{0, 10, 0, 20, 0, 30};
  expect_planes({StackPainter::_world_plane_to_tex({5, 0, 0}, {1, 0, 0}, bounds)}, {{10, 0, 0, -5}});
  expect_planes(StackPainter::_box_planes_tex({2, 4, 5, 15, 10, 20}, bounds),
                {{10, 0, 0, -2}, {-10, 0, 0, 4}, {0, 20, 0, -5}, {0, -20, 0, 15}, {0, 0, 30, -10}, {0, 0, -30, 20}});
  // The normal is not normalised, and a flat axis contributes only through d.
  expect_planes({StackPainter::_world_plane_to_tex({1, 2, 3}, {0, 0, 2}, {0, 4, 0, 4, 7, 7})}, {{0, 0, 0, 8}});
  expect_planes({StackPainter::_world_plane_to_tex({1, 2, 9}, {0, 0, 1}, {0, 4, 0, 4, 7, 7})}, {{0, 0, 0, -2}});
}

TEST(StackClipConversion, SampledSpanIsHalfAVoxelWiderThanTheImage) {
  // Point samples sit at texel centres: texture 0 and 1 are half a voxel beyond the end points.
  auto image = make_image({11, 21, 31}, {1, 2, 0.5}, {-3, 4, 1});
  // Image 11×21×31 with spacing (1, 2, 0.5) and origin (-3, 4, 1) has point bounds x -3..7, y
  // 4..44 and z 1..16. Widened by half a voxel, these become -3.5..7.5, 3..45 and 0.75..16.25.
  const Bounds6 span = StackPainter::_sample_bounds(image);
  const Bounds6 expected{-3.5, 7.5, 3, 45, 0.75, 16.25};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(span[i], expected[i]) << i;
  // A null image falls back to the unit cube.
  EXPECT_EQ(StackPainter::_sample_bounds(nullptr), (Bounds6{0, 1, 0, 1, 0, 1}));
}

TEST(StackExcludeBox, FlatInvertedOrNonFiniteBoxesCountAsNoBox) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Bounds6 box;
    bool usable;
  };
  // A box is usable only when lo < hi on every axis and every value is finite. A thin 0.001 slab
  // still counts, while a flat x, an inverted y, a flat z, a NaN or an infinity do not.
  for (const Case& c :
       {Case{{0, 1, 0, 1, 0, 1}, true}, Case{{-5, -4, 2, 3, 0, 0.001}, true}, Case{{0, 0, 0, 1, 0, 1}, false},
        Case{{0, 1, 2, 1, 0, 1}, false}, Case{{0, 1, 0, 1, 1, 1}, false}, Case{{nan, 1, 0, 1, 0, 1}, false},
        Case{{0, inf, 0, 1, 0, 1}, false}}) {
    EXPECT_EQ(is_usable_exclude_box(c.box), c.usable) << c.box[0] << " " << c.box[1] << " " << c.box[2];
    EXPECT_EQ(usable_exclude_box(c.box).has_value(), c.usable);
  }
  // No box at all stays empty.
  EXPECT_FALSE(usable_exclude_box(std::nullopt));
}

// The renderer is declared before the painter, so it already exists when the painter is
// constructed with it. The images vector keeps every added image alive for the whole test.
class StackClipping : public ::testing::Test {
 protected:
  // Each volume is 11×21×31 with unit spacing and the shared red property, so its sampled span on
  // x is -0.5..10.5.
  StackPainter::Key add(std::array<double, 3> origin = {0, 0, 0}) {
    const auto key = StackPainter::new_key();
    images.push_back(make_image({11, 21, 31}, {1, 1, 1}, origin));
    painter.add_volume(key, images.back(), property);
    return key;
  }

  vtkUniforms* uniforms() { return painter.shader_property()->GetFragmentCustomUniforms(); }
  // Starts at -1 and expects the lookup to succeed, so a missing uniform fails the test instead of
  // reading as 0.
  int uniform_int(const std::string& name) {
    int value = -1;
    EXPECT_TRUE(uniforms()->GetUniformi(name.c_str(), value)) << name;
    return value;
  }
  std::vector<float> uniform_floats(const std::string& name) {
    std::vector<float> values;
    EXPECT_TRUE(uniforms()->GetUniform1fv(name.c_str(), values)) << name;
    return values;
  }
  // A mapper without a plane collection counts as having no planes.
  int mapper_planes() {
    vtkPlaneCollection* planes = painter.mapper()->GetClippingPlanes();
    return planes ? planes->GetNumberOfItems() : 0;
  }
  // The clip blocks among the shader replacements; with several volumes the caster also moves
  // each port's texture transform out of the sample loop.
  struct Replacement {
    std::string name, text;
    bool replace_first = false, replace_all = false;
  };
  // rfind at position 0 is a prefix test. Only replacements anchored on the opacity line are kept,
  // which leaves out the texture transform moves.
  std::vector<Replacement> clip_anchors() {
    std::vector<Replacement> anchors;
    vtkOpenGLShaderProperty* shaders = painter.shader_property();
    for (int i = 0; i < shaders->GetNumberOfShaderReplacements(); ++i) {
      Replacement r;
      shaders->GetNthShaderReplacement(i, r.name, r.replace_first, r.text, r.replace_all);
      if (r.name.rfind("g_srcColor.a = computeOpacity", 0) == 0) anchors.push_back(r);
    }
    return anchors;
  }
  // Counts clip blocks only, while all_replacements counts every replacement, including the
  // texture transform moves.
  int replacements() { return static_cast<int>(clip_anchors().size()); }
  int all_replacements() { return painter.shader_property()->GetNumberOfShaderReplacements(); }

  // Collects VTK warnings and errors. joined() must stay empty for a test to show that it produced
  // none.
  test::ScopedVtkMessages vtk_messages;
  vtkNew<vtkRenderer> renderer;
  StackPainter painter{renderer};
  vtkSmartPointer<vtkVolumeProperty> property = make_property({1, 0, 0});
  std::vector<vtkSmartPointer<vtkImageData>> images;
};

// Only b on port 1 is clipped, so exactly one block appears. It is anchored on port 1's opacity
// line, and port 0 gets no clip code.
TEST_F(StackClipping, ShaderPathClipsOnlyTheClippedPortAgainstItsSampledSpan) {
  const auto a = add();
  const auto b = add();
  painter.set_clip(b, {WorldPlane{{5, 0, 0}, {1, 0, 0}}}, std::nullopt);

  ASSERT_EQ(replacements(), 1);
  const auto [name, replacement, replace_first, replace_all] = clip_anchors().front();
  EXPECT_EQ(name, "g_srcColor.a = computeOpacity(scalar,in_opacityTransferFunc_1[0]);");
  EXPECT_FALSE(replace_first);
  EXPECT_FALSE(replace_all);
  // The anchor line is kept and the port's snippet is appended after it, so the opacity
  // computation still runs.
  EXPECT_EQ(replacement, name + StackPainter::_clip_snippet(1));
  EXPECT_NE(replacement.find("in_nClip1"), std::string::npos);

  // Sampled span (-0.5, 10.5): world x = 5 lies at texture 0.5 again.
  EXPECT_EQ(uniforms()->GetNumberOfUniforms(), 4);
  EXPECT_EQ(uniform_int("in_nClip1"), 1);
  // 32 floats hold up to 8 planes of 4 values each. Over the sampled span -0.5..10.5, the extent
  // is 11 and d = -0.5 - 5 = -5.5, so 11t - 5.5 is zero at t = 0.5.
  std::vector<float> keep(32, 0.0f);
  keep[0] = 11.0f;
  keep[3] = -5.5f;
  EXPECT_EQ(uniform_floats("in_clip1"), keep);
  EXPECT_EQ(uniform_int("in_nExcl1"), 0);
  // 24 floats hold six box faces of 4 values. They are all zero, with count 0, when there is no
  // box.
  EXPECT_EQ(uniform_floats("in_excl1"), std::vector<float>(24, 0.0f));
  // The shader path leaves the mapper's own clipping planes and cropping unused.
  EXPECT_EQ(mapper_planes(), 0);
  EXPECT_FALSE(painter.mapper()->GetCropping());
  // The structure holds the port count and one (plane count, 6 if a box is present) pair per port:
  // port 0 unclipped, port 1 with one plane.
  EXPECT_EQ(painter.last_structure(), (StackPainter::ClipStructure{2, {{0, 0}, {1, 0}}}));
  (void)a;
}

// Moving a plane or resizing a box keeps every count the same. The refresh therefore only rewrites
// uniforms, and the shader modification time stays put.
TEST_F(StackClipping, MovingAClipRewritesUniformsOnlyWhileTheStructureHolds) {
  const auto a = add();
  const auto b = add({20, 0, 0});
  painter.set_clip(a, {WorldPlane{{5, 0, 0}, {1, 0, 0}}}, Bounds6{1, 2, 1, 2, 1, 2});
  const auto shader_time = painter.shader_property()->GetShaderMTime();
  const auto structure = painter.last_structure();
  const auto stats = painter.refresh_stats();

  painter.set_clip(a, {WorldPlane{{7, 0, 0}, {1, 0, 0}}}, Bounds6{1, 3, 1, 2, 1, 2});
  EXPECT_EQ(painter.refresh_stats().last_forced, false);
  EXPECT_EQ(painter.refresh_stats().uniform_updates, stats.uniform_updates + 1);
  EXPECT_EQ(painter.refresh_stats().full_rebuilds, stats.full_rebuilds);
  EXPECT_EQ(painter.shader_property()->GetShaderMTime(), shader_time);
  EXPECT_EQ(painter.last_structure(), structure);
  // A plane at x = 7 over the span -0.5..10.5 gives d = -0.5 - 7 = -7.5.
  EXPECT_FLOAT_EQ(uniform_floats("in_clip0")[3], -7.5f);
  EXPECT_FLOAT_EQ(uniform_floats("in_excl0")[7], 3.5f);  // xmax face: -11 * t + (3 + 0.5)

  // A box going flat during a drag keeps the structure and removes nothing.
  painter.set_clip(a, {WorldPlane{{7, 0, 0}, {1, 0, 0}}}, Bounds6{1, 1, 1, 2, 1, 2});
  // A flat box is dropped by setting in_nExcl0 to 0 instead of changing the structure, so dragging
  // a box through zero thickness never rebuilds the shader.
  EXPECT_EQ(painter.shader_property()->GetShaderMTime(), shader_time);
  EXPECT_EQ(uniform_int("in_nExcl0"), 0);

  // Any change of counts or of the box's presence rebuilds the shader.
  struct Change {
    const char* what;
    std::vector<WorldPlane> planes;
    std::optional<Bounds6> box;
  };
  // Each step changes the structure key from the previous one: (1, 6) to (1, 0), then (1, 6), (2,
  // 6), (10, 0) and (11, 0). Going from ten to eleven planes still rebuilds, even though the
  // shader sees eight either way.
  const std::vector<Change> changes = {
      {"box removed", {WorldPlane{}}, std::nullopt},
      {"box added", {WorldPlane{}}, Bounds6{1, 2, 1, 2, 1, 2}},
      {"plane added", {WorldPlane{}, WorldPlane{}}, Bounds6{1, 2, 1, 2, 1, 2}},
      {"ten planes", std::vector<WorldPlane>(10), std::nullopt},
      {"eleven planes", std::vector<WorldPlane>(11), std::nullopt},
  };
  for (const Change& change : changes) {
    const int full = painter.refresh_stats().full_rebuilds;
    const auto before = painter.shader_property()->GetShaderMTime();
    painter.set_clip(a, change.planes, change.box);
    EXPECT_EQ(painter.refresh_stats().full_rebuilds, full + 1) << change.what;
    EXPECT_GT(painter.shader_property()->GetShaderMTime(), before) << change.what;
  }
  // Only eight planes reach the shader.
  EXPECT_EQ(uniform_int("in_nClip0"), 8);
  EXPECT_EQ(uniform_floats("in_clip0").size(), 32u);

  // A forced refresh rebuilds even when nothing changed.
  painter.set_order({b, a});
  EXPECT_EQ(painter.refresh_stats().last_forced, true);
  EXPECT_EQ(uniform_int("in_nClip1"), 8);
  EXPECT_EQ(vtk_messages.joined(), "");
}

// With one volume, clipping goes through the mapper instead of the shader: no replacements and no
// uniforms. The nine planes given are cut to MAX_KEEP_PLANES, and the box becomes cropping.
TEST_F(StackClipping, OneVolumeUsesTheMappersPlanesAndCropping) {
  orrery::ScopedLogCapture log;
  const auto a = add();
  std::vector<WorldPlane> nine(9, WorldPlane{{1, 2, 3}, {0, 1, 0}});
  painter.set_clip(a, nine, Bounds6{2, 4, 5, 15, 10, 20});

  EXPECT_EQ(replacements(), 0);
  EXPECT_EQ(uniforms()->GetNumberOfUniforms(), 0);
  ASSERT_EQ(mapper_planes(), StackPainter::MAX_KEEP_PLANES);
  // The mapper places planes and cropping against the point bounds while it samples at texel
  // centres; values reach it mapped from the sampled span (-0.5, n - 0.5) onto (0, n - 1).
  const auto mapped = [](double world, int points) { return (world + 0.5) * (points - 1) / points; };
  vtkPlane* plane = painter.mapper()->GetClippingPlanes()->GetItem(0);
  EXPECT_DOUBLE_EQ(plane->GetOrigin()[0], mapped(1, 11));
  EXPECT_DOUBLE_EQ(plane->GetOrigin()[1], mapped(2, 21));
  EXPECT_DOUBLE_EQ(plane->GetNormal()[1], 21.0 / 20.0);
  EXPECT_DOUBLE_EQ(plane->GetNormal()[0], 0.0);
  EXPECT_TRUE(painter.mapper()->GetCropping());
  EXPECT_EQ(painter.mapper()->GetCroppingRegionFlags(), 134209535);
  const double* crop = painter.mapper()->GetCroppingRegionPlanes();
  const Bounds6 expected{mapped(2, 11), mapped(4, 11), mapped(5, 21), mapped(15, 21), mapped(10, 31), mapped(20, 31)};
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(crop[k], expected[k]) << k;

  // The plane limit is reported once, not at every move; dropping below and going over again reports anew.
  nine[0].origin = {1, 3, 3};
  // Moving a plane updates the mapper's plane in place and adds no warning while the count stays
  // over the limit.
  painter.set_clip(a, nine, std::nullopt);
  EXPECT_DOUBLE_EQ(painter.mapper()->GetClippingPlanes()->GetItem(0)->GetOrigin()[1], mapped(3, 21));
  const auto warnings = [&log] { return log.records(QtWarningMsg, "orrery_ext_kestrel.stack_painter").size(); };
  EXPECT_EQ(warnings(), 1u);
  // Dropping to one plane resets the warning state, so going back to nine reports again.
  painter.set_clip(a, {nine[0]}, std::nullopt);
  EXPECT_EQ(mapper_planes(), 1);
  painter.set_clip(a, nine, std::nullopt);
  EXPECT_EQ(warnings(), 2u);

  // A flat or inverted box is no box: the mapper would otherwise draw nothing at all.
  EXPECT_FALSE(painter.mapper()->GetCropping());
  // A flat y range of 5..5 and, below, an inverted x range of 4..2 are both treated as no box, so
  // cropping stays off.
  painter.set_clip(a, {}, Bounds6{2, 4, 5, 5, 10, 20});
  EXPECT_FALSE(painter.mapper()->GetCropping());
  painter.set_clip(a, {}, Bounds6{4, 2, 5, 15, 10, 20});
  EXPECT_FALSE(painter.mapper()->GetCropping());
  // An empty plane list leaves the mapper with no planes.
  EXPECT_EQ(mapper_planes(), 0);
  EXPECT_EQ(vtk_messages.joined(), "");
}

// Two clipped ports give two blocks and eight uniforms, four per port.
TEST_F(StackClipping, SwitchingBetweenPathsLeavesNothingBehind) {
  const auto a = add();
  const auto b = add();
  painter.set_clip(a, {WorldPlane{}}, Bounds6{1, 2, 1, 2, 1, 2});
  painter.set_clip(b, {WorldPlane{}}, std::nullopt);
  EXPECT_EQ(replacements(), 2);
  EXPECT_EQ(uniforms()->GetNumberOfUniforms(), 8);

  // The switch to one volume removes every replacement, texture transform moves included, and
  // hands a's plane and box to the mapper.
  painter.remove_volume(b);  // one volume left: the mapper's own clipping takes over
  EXPECT_EQ(all_replacements(), 0);
  EXPECT_EQ(uniforms()->GetNumberOfUniforms(), 0);
  EXPECT_EQ(mapper_planes(), 1);
  EXPECT_TRUE(painter.mapper()->GetCropping());

  // c is unclipped, so only a's block returns, and the mapper's planes and cropping are cleared.
  const auto c = add();  // two again: back to the shader
  EXPECT_EQ(replacements(), 1);
  EXPECT_EQ(mapper_planes(), 0);
  EXPECT_FALSE(painter.mapper()->GetCropping());

  painter.remove_volume(a);
  painter.remove_volume(c);
  EXPECT_EQ(all_replacements(), 0);
  EXPECT_EQ(uniforms()->GetNumberOfUniforms(), 0);
  EXPECT_EQ(mapper_planes(), 0);
  // With no volumes left, the structure resets to zero ports.
  EXPECT_EQ(painter.last_structure(), (StackPainter::ClipStructure{0, {}}));
}

// set_clip keeps its own copy. Changing the caller's vector afterwards, in both value and length,
// does not reach the stored clip, and the forced refresh still shows one plane with d = -0.5 - 5.
TEST_F(StackClipping, StoredClipIsACopyOfTheCallersRecord) {
  const auto a = add();
  const auto b = add();
  std::vector<WorldPlane> planes{WorldPlane{{5, 0, 0}, {1, 0, 0}}};
  painter.set_clip(b, planes, std::nullopt);
  planes[0].origin = {9, 0, 0};
  planes.push_back(WorldPlane{});
  painter.set_order({b, a});  // forced refresh reads the stored record again
  EXPECT_EQ(uniform_int("in_nClip0"), 1);
  EXPECT_FLOAT_EQ(uniform_floats("in_clip0")[3], -5.5f);
}

// The x coefficient 1e300 × 11 is far beyond float range and is written as the float maximum. The
// offset multiplies two values near 1e300, which exceeds even double range, so the test accepts an
// infinity or the saturated negative maximum.
TEST_F(StackClipping, HugeValuesSaturateInsteadOfOverflowingTheFloats) {
  const auto a = add();
  const auto b = add();
  painter.set_clip(b, {WorldPlane{{1e300, 0, 0}, {1e300, 0, 0}}}, std::nullopt);
  const auto values = uniform_floats("in_clip1");
  EXPECT_EQ(values[0], std::numeric_limits<float>::max());
  EXPECT_TRUE(std::isinf(values[3]) || values[3] == -std::numeric_limits<float>::max());
  (void)a;
}

}  // namespace
}  // namespace kestrel
