// The render vocabulary: value texts, mode arguments and the preset table.
#include "depth_painter/render_types.h"

#include <gtest/gtest.h>
#include <vtkNew.h>
#include <vtkOutputWindow.h>

#include <bit>
#include <set>

#include "kestrel_support/module_descriptor.h"
#include "stack_painter/stack_painter.h"

KESTREL_MODULE_ENTRY(depth_painter);

namespace kestrel {
namespace {

// Each member is checked three ways: through to_value/from_value, through a ModeArg built from its
// text, and through a ModeArg built from the member. The collected texts must then equal the
// expected set exactly, so a duplicate or missing text fails.
template <class E, std::size_t N>
void expect_round_trip(const std::array<E, N>& members, std::set<std::string_view> expected_values) {
  std::set<std::string_view> seen;
  for (E member : members) {
    const std::string_view text = to_value(member);
    seen.insert(text);
    EXPECT_EQ(from_value<E>(text), member) << text;
    EXPECT_EQ(ModeArg<E>(std::string(text)).resolve(), member) << text;
    EXPECT_EQ(ModeArg<E>(member).resolve(), member) << text;
  }
  EXPECT_EQ(seen, expected_values);
}

TEST(RenderTypes, EveryMemberRoundTripsThroughItsValueText) {
  expect_round_trip(ALL_RENDER_MODES,
                    {"volume", "surface", "opaque_surface", "opaque_mesh", "mesh", "binary", "slice"});
  expect_round_trip(ALL_BLEND_MODES, {"composite", "mip", "minip", "average", "additive", "opaque", "alpha"});
  expect_round_trip(ALL_LIGHT_MODES,
                    {"flat", "phong", "ct_bone", "ct_soft_tissue", "ct_lung", "ct_abdomen", "mr_t1", "mr_t2",
                     "angiography", "ultrasound", "pet", "scattering", "retina", "bone", "vessel"});
}

// Constructing an argument accepts any text; resolve throws invalid_argument with a message
// quoting the text. Blend and light texts are case-sensitive too, and a QString argument resolves
// like a plain one.
TEST(RenderTypes, TextsThatAreNoValueAreRefusedWhenResolved) {
  for (const char* text : {"OPAQUE_MESH", "Opaque_Mesh", "", "mesh ", "volumes"}) {
    const RenderModeArg arg(text);  // taking the argument never fails; converting it does
    try {
      arg.resolve();
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid RenderMode");
    }
  }
  EXPECT_THROW(from_value<BlendMode>("MIP"), std::invalid_argument);
  EXPECT_THROW(from_value<LightMode>("Phong"), std::invalid_argument);
  EXPECT_EQ(RenderModeArg(QStringLiteral("opaque_mesh")).resolve(), RenderMode::OPAQUE_MESH);
}

// light_preset returns a reference into the table at the enum's position. The CT bone row matches
// the RenderAppearance defaults. Opacity unit distance is 0.5 except in three rows. An
// out-of-range mode such as 99 falls back to the PHONG row.
TEST(RenderTypes, PresetTableHasOneRowPerLightModeInOrder) {
  ASSERT_EQ(LIGHT_PRESETS.size(), ALL_LIGHT_MODES.size());
  for (std::size_t i = 0; i < ALL_LIGHT_MODES.size(); ++i) {
    EXPECT_EQ(LIGHT_PRESETS[i].mode, ALL_LIGHT_MODES[i]);
    EXPECT_EQ(&light_preset(ALL_LIGHT_MODES[i]), &LIGHT_PRESETS[i]);
  }
  EXPECT_EQ(light_preset(LightMode::PHONG).specular_power, 16);
  const LightPreset& bone = light_preset(LightMode::CT_BONE);
  const RenderAppearance defaults;
  EXPECT_EQ(bone.ambient, defaults.ambient);
  EXPECT_EQ(bone.diffuse, defaults.diffuse);
  EXPECT_EQ(bone.specular, defaults.specular);
  EXPECT_EQ(bone.specular_power, defaults.specular_power);
  for (const LightPreset& row : LIGHT_PRESETS) {
    const double expected = row.mode == LightMode::RETINA   ? 0.2
                            : row.mode == LightMode::BONE   ? 0.7
                            : row.mode == LightMode::VESSEL ? 0.4
                                                            : 0.5;
    EXPECT_EQ(row.opacity_unit_distance, expected) << to_value(row.mode);
  }
  EXPECT_EQ(light_preset(static_cast<LightMode>(99)).mode, LightMode::PHONG);
}

// 27 bits cover a 3 × 3 × 3 grid of regions, and bit 13 is the centre (1 + 3 + 9). Worked value:
// 2^27 − 1 − 2^13 = 134217727 − 8192 = 134209535.
TEST(RenderTypes, InvertedSubvolumeKeepsAllRegionsButTheCentre) {
  EXPECT_EQ(INVERTED_SUBVOLUME, 134209535);
  EXPECT_EQ(std::popcount(static_cast<unsigned>(INVERTED_SUBVOLUME) & ((1u << 27) - 1)), 26);
  EXPECT_EQ(INVERTED_SUBVOLUME & (1 << 13), 0);
  EXPECT_EQ(StackPainter::INVERTED_SUBVOLUME, INVERTED_SUBVOLUME);
}

// Loading replaces the plain output window with another instance. A second load keeps that same
// instance, so the bridge is installed once.
TEST(DepthPainterModule, LoadingInstallsTheMessageBridgeOnce) {
  vtkNew<vtkOutputWindow> plain;
  vtkOutputWindow::SetInstance(plain);
  const KestrelModuleDescriptor* descriptor = kestrel_init_depth_painter();
  ASSERT_NE(descriptor, nullptr);
  EXPECT_STREQ(descriptor->name, "depth_painter");
  vtkOutputWindow* bridge = vtkOutputWindow::GetInstance();
  EXPECT_NE(bridge, plain.GetPointer());
  kestrel_init_depth_painter();
  EXPECT_EQ(vtkOutputWindow::GetInstance(), bridge);
}

}  // namespace
}  // namespace kestrel
