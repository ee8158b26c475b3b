// The joint ray caster's sample step: chosen from all its volumes, whatever their order, and
// handed to the mapper whenever the volumes on its ports change (no rendering).
#include <gtest/gtest.h>
#include <vtkGPUVolumeRayCastMapper.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "stack_fixtures.h"
#include "stack_painter/stack_painter.h"

namespace kestrel {
namespace {

using test::make_image;
using test::make_property;

// The sample distance the caster's mapper uses at full frame rate: VTK's own derives it from the
// first input's smallest voxel side; a fixed one is the caster's choice.
double full_rate_step(StackPainter& painter) {
  vtkGPUVolumeRayCastMapper* mapper = painter.mapper();
  if (!mapper->GetAutoAdjustSampleDistances()) return mapper->GetSampleDistance();
  const double* spacing = vtkImageData::SafeDownCast(mapper->GetInputDataObject(0, 0))->GetSpacing();
  return std::min({std::abs(spacing[0]), std::abs(spacing[1]), std::abs(spacing[2])});
}

struct Block {
  std::array<int, 3> dims;
  std::array<double, 3> spacing;
  std::array<double, 3> origin{0, 0, 0};
};

TEST(JointSampleStep, IsChosenFromAllVolumesInEitherOrderAndBoundsTheSamplesOfARay) {
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    double expected;
  };
  const std::vector<Case> cases = {
      // Alone, either takes 31 * sqrt(3) samples along its diagonal. Together the 4 mm volume spans
      // the joint bounds, so its own step keeps a ray at that count.
      {"0.002 mm and 4 mm", {{{32, 32, 32}, {0.002, 0.002, 0.002}}, {{32, 32, 32}, {4, 4, 4}}}, 4.0},
      // Like voxels keep their size, wherever the volumes lie.
      {"like, apart", {{{32, 32, 32}, {0.5, 0.5, 0.5}}, {{32, 32, 32}, {0.5, 0.5, 0.5}, {500, 0, 0}}}, 0.5},
      // The finest volume spans the joint bounds: it keeps its own step.
      {"fine and large, coarse inside", {{{65, 65, 65}, {0.5, 0.5, 0.5}}, {{4, 4, 4}, {4, 4, 4}, {8, 8, 8}}}, 0.5},
      // An anisotropic OCT-like volume of 1 mm a side (100 * sqrt(3) samples along its diagonal in
      // its 0.01 mm side) beside a 16^3 volume of 4 mm voxels: the joint diagonal, 60 * sqrt(3) mm,
      // crossed in as many samples.
      {"OCT beside 4 mm", {{{101, 101, 41}, {0.01, 0.01, 0.025}}, {{16, 16, 16}, {4, 4, 4}}}, 0.6},
      // Far apart, no step coarser than the coarsest voxels: the space between is paid for, as by
      // like volumes.
      {"unlike, far apart", {{{32, 32, 32}, {0.5, 0.5, 0.5}}, {{32, 32, 32}, {1, 1, 1}, {1e4, 0, 0}}}, 1.0},
      // A 1 mm volume (31 * sqrt(3) samples alone) inside the bounds of one of 6e13 mm voxels.
      {"1 mm and 6e13 mm", {{{32, 32, 32}, {1, 1, 1}}, {{16, 16, 16}, {6e13, 6e13, 6e13}}}, 15 * 6e13 / 31},
      {"one volume", {{{32, 32, 32}, {0.002, 0.002, 0.002}}}, 0.002},
  };
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reversed ? ", reversed" : ""));
      vtkNew<vtkRenderer> renderer;
      StackPainter painter(renderer);
      std::vector<Block> blocks = c.blocks;
      if (reversed) std::reverse(blocks.begin(), blocks.end());
      for (const Block& b : blocks)
        painter.add_volume(StackPainter::new_key(), make_image(b.dims, b.spacing, b.origin), make_property({1, 0, 0}));
      EXPECT_NEAR(full_rate_step(painter), c.expected, c.expected * 1e-6);
    }
  }
}

class CasterSampleStep : public ::testing::Test {
 protected:
  struct Volume {
    StackPainter::Key key = StackPainter::new_key();
    vtkSmartPointer<vtkImageData> image;
  };

  void add(const Volume& v) { painter.add_volume(v.key, v.image, make_property({1, 0, 0})); }

  test::ScopedVtkMessages vtk_messages;
  vtkNew<vtkRenderer> renderer;
  StackPainter painter{renderer};
  Volume fine{StackPainter::new_key(), make_image({32, 32, 32}, {0.002, 0.002, 0.002})};
  Volume coarse{StackPainter::new_key(), make_image({32, 32, 32}, {4, 4, 4})};
};

TEST_F(CasterSampleStep, FollowsTheVolumesOnItsPortsWhateverTheirOrder) {
  add(fine);
  EXPECT_TRUE(painter.mapper()->GetAutoAdjustSampleDistances()) << "a lone volume keeps VTK's own step";
  add(coarse);
  EXPECT_FLOAT_EQ(full_rate_step(painter), 4.0);
  painter.set_order({coarse.key, fine.key});
  EXPECT_FLOAT_EQ(full_rate_step(painter), 4.0);
  painter.set_order({fine.key, coarse.key});
  EXPECT_FLOAT_EQ(full_rate_step(painter), 4.0);

  // A new image of the fine volume's voxels makes the pair alike: VTK chooses again.
  painter.set_image(fine.key, make_image({32, 32, 32}, {4, 4, 4}, {200, 0, 0}));
  EXPECT_TRUE(painter.mapper()->GetAutoAdjustSampleDistances());
  EXPECT_FLOAT_EQ(full_rate_step(painter), 4.0);
  painter.set_image(fine.key, fine.image);
  EXPECT_FLOAT_EQ(full_rate_step(painter), 4.0);

  // Back to one volume: VTK's own step and settings, as before the second came.
  painter.remove_volume(coarse.key);
  EXPECT_TRUE(painter.mapper()->GetAutoAdjustSampleDistances());
  EXPECT_EQ(painter.mapper()->GetSampleDistance(), 1.0f);
  EXPECT_FLOAT_EQ(full_rate_step(painter), 0.002);
  EXPECT_EQ(vtk_messages.joined(), "");
}

}  // namespace
}  // namespace kestrel
