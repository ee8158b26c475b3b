// Volume registration and the binary mask chain.
#include <gtest/gtest.h>
#include <vtkAlgorithmOutput.h>
#include <vtkPointData.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "depth_painter/lookup_sampling.h"
#include "painter_fixtures.h"

namespace kestrel {
namespace {

using test::ball_array;
using test::PainterHarness;

// The mask the binary mapper draws, brought up to date.
vtkImageData* binary_mask(DepthPainter& p) {
  // The mapper's input algorithm is the last stage of the threshold chain. Updating it first makes
  // the mask match the current render_state before it is read. SafeDownCast gives null if port 0
  // does not hold image data.
  vtkAlgorithm* producer = p._binary_mapper->GetInputAlgorithm();
  producer->Update();
  return vtkImageData::SafeDownCast(producer->GetOutputDataObject(0));
}

// Collects the distinct first-component scalar values over every point, so a finished binary mask
// reduces to a set such as {0, 255}.
std::set<double> values_of(vtkImageData* image) {
  std::set<double> values;
  auto* scalars = image->GetPointData()->GetScalars();
  for (vtkIdType i = 0; i < scalars->GetNumberOfTuples(); ++i) values.insert(scalars->GetTuple1(i));
  return values;
}

// The property draws through the sampled copy, not through _volume_opacity itself. That source
// ramp has exactly two nodes: opacity 0 at the data minimum and 1 at the maximum. The volume is
// registered once with the caster and is drawn straight away.
TEST(VolumePipeline, RegistersTheFullImageWithARampOverTheDataRange) {
  PainterHarness h;
  DepthPainter& p = *h.painter;
  const auto [lo, hi] = h.grid->data_range();
  EXPECT_EQ(p._volume_property->GetInterpolationType(), VTK_LINEAR_INTERPOLATION);
  EXPECT_EQ(p._volume_property->GetScalarOpacity(), p._volume_opacity_sampled.GetPointer());
  EXPECT_EQ(p._volume_opacity_sampled->GetSize(), 2);
  EXPECT_EQ(p._volume_property->GetRGBTransferFunction(), p.color_tf.GetPointer());
  ASSERT_EQ(p._volume_opacity->GetSize(), 2);
  double node[4];
  p._volume_opacity->GetNodeValue(0, node);
  EXPECT_EQ(node[0], lo);
  EXPECT_EQ(node[1], 0.0);
  p._volume_opacity->GetNodeValue(1, node);
  EXPECT_EQ(node[0], hi);
  EXPECT_EQ(node[1], 1.0);
  EXPECT_EQ(h.caster->port_count(), 1);
  EXPECT_TRUE(h.caster->is_drawn(p._mv_key));
}

// Each case builds a four-point function and checks what fit_to_lookup_texture hands on. Sampled
// at the handed node count, the handed function must give the same table as the source. Its
// spacing must also keep the texture at no more than 16384 entries.
TEST(VolumePipeline, OpacityHandedToVtkFitsItsLookupTexture) {
  struct Case {
    const char* name;
    std::array<double, 2> range;
    double step;  // width of the threshold step
    int nodes;    // what VTK is handed
  };
  const Case cases[] = {
      {"a coarse function is copied", {0, 255}, 1.0, 4},
      {"a label range takes the texture VTK falls back to", {0, 3}, 1e-8, 16384},
      {"a step VTK's estimate wraps on keeps its default table", {0, 255}, 1e-8, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vtkNew<vtkPiecewiseFunction> source, handed;
    // The first two points make a rise to 0.7 that is step wide, just above the range's low end.
    // The last two make a drop to 0.2 at the top. At 1e-8 that rise is far narrower than any
    // texel.
    source->AddPoint(c.range[0] + 0.3, 0.0);
    source->AddPoint(c.range[0] + 0.3 + c.step, 0.7);
    source->AddPoint(c.range[1] - 0.1, 0.7);
    source->AddPoint(c.range[1], 0.2);
    fit_to_lookup_texture(source, handed, c.range);
    // The expected node counts are: 4 when a 1-wide step over 0..255 lets the points be copied,
    // 16384 for the 0..3 label range, and 1024 for a 0..255 range with a 1e-8 step.
    ASSERT_EQ(handed->GetSize(), c.nodes);
    // Sampled where VTK samples, the handed function gives the source's own table.
    std::vector<double> want(c.nodes), got(c.nodes);
    source->GetTable(c.range[0], c.range[1], c.nodes, want.data());
    handed->GetTable(c.range[0], c.range[1], c.nodes, got.data());
    EXPECT_EQ(got, want);
    // Worked example for the label case: the range width is 3, and ceil(3 / spacing) must stay at
    // or under 16384 texels.
    EXPECT_LE(std::ceil((c.range[1] - c.range[0]) / lookup_table_spacing(handed)), 16384);
  }
}

// Running the pipeline a second time reuses the same volume actor and adds no second caster port.
TEST(VolumePipeline, RunningItAgainDoesNotRegisterTwice) {
  PainterHarness h;
  vtkVolume* first = h.painter->_volume_actor;
  h.painter->volume_render_pipeline();
  EXPECT_EQ(h.caster->port_count(), 1);
  EXPECT_EQ(h.painter->_volume_actor, first);
}

// At render step 1 the mask keeps the source's index range and gains a padding border. The
// threshold turns it into unsigned char values of only 0 and 255.
TEST(BinaryPipeline, MaskIsPaddedThresholdOfTheSmoothedImage) {
  auto grid = std::make_shared<ScanGrid>(ball_array(20, 6.0, 200, 0));
  PainterHarness h(grid);
  DepthPainter& p = *h.painter;
  p.update_render_step(1);
  p.render_state.lower = 100.0;
  p.binary_render_pipeline();

  vtkImageData* mask = binary_mask(p);
  int extent[6];
  mask->GetExtent(extent);
  // A 20-voxel axis spans indices 0..19. A two-voxel pad on each side gives -2..21.
  EXPECT_EQ((std::array{extent[0], extent[1], extent[2], extent[3], extent[4], extent[5]}),
            (std::array{-2, 21, -2, 21, -2, 21}));
  EXPECT_EQ(mask->GetScalarType(), VTK_UNSIGNED_CHAR);
  EXPECT_EQ(values_of(mask), (std::set<double>{0.0, 255.0}));
  EXPECT_EQ(mask->GetScalarComponentAsDouble(10, 10, 10, 0), 255.0);  // centre of the ball
  EXPECT_EQ(mask->GetScalarComponentAsDouble(0, 0, 0, 0), 0.0);       // far corner
  // Index -2 lies in the padding, which stays 0 whatever the threshold.
  EXPECT_EQ(mask->GetScalarComponentAsDouble(-2, 10, 10, 0), 0.0);    // border

  // The binary actor draws through its own property, opacity and the shared colour function, with
  // gradient opacity off.
  EXPECT_EQ(p._binary_actor->GetProperty(), p._binary_property.GetPointer());
  EXPECT_EQ(p._binary_property->GetScalarOpacity(), p._binary_opacity.GetPointer());
  EXPECT_EQ(p._binary_property->GetRGBTransferFunction(), p.color_tf.GetPointer());
  EXPECT_EQ(p._binary_property->GetInterpolationType(), VTK_LINEAR_INTERPOLATION);
  EXPECT_TRUE(p._binary_property->GetDisableGradientOpacity());
}

// The same painter is rebuilt for each case from render_state.lower. The two high thresholds must
// empty the 16³ interior, and the two low ones must fill it.
TEST(BinaryPipeline, ExtremeThresholdsGiveEmptyOrFullMasks) {
  auto grid = std::make_shared<ScanGrid>(ball_array(16, 5.0, 200, 50));
  PainterHarness h(grid);
  DepthPainter& p = *h.painter;
  p.update_render_step(1);
  struct Case {
    double low;
    std::set<double> interior;  // values inside the padding
  };
  const Case cases[] = {{255.0, {0.0}}, {1e9, {0.0}}, {10.0, {255.0}}, {-5.0, {255.0}}};
  for (const Case& c : cases) {
    p.render_state.lower = c.low;
    p.binary_render_pipeline();
    vtkImageData* mask = binary_mask(p);
    std::set<double> interior;
    for (int z = 0; z < 16; ++z)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) interior.insert(mask->GetScalarComponentAsDouble(x, y, z, 0));
    EXPECT_EQ(interior, c.interior) << "low " << c.low;
    // Index 17 is in the padding past the 0..15 interior, so it stays 0 even when the interior is
    // full.
    EXPECT_EQ(mask->GetScalarComponentAsDouble(17, 17, 17, 0), 0.0) << "low " << c.low;
  }
}

// Entering binary mode again replaces the threshold filter. The new filter's upper threshold is
// render_state.lower. The opacity function's MTime is unchanged, which shows its points were not
// rewritten.
TEST(BinaryPipeline, ReenteringBuildsANewChainAndKeepsTheOpacityPoints) {
  PainterHarness h;
  h.painter->update_render_mode("binary");
  auto* filter = h.painter->_binary_threshold_filter.GetPointer();
  const vtkMTimeType opacity_time = h.painter->_binary_opacity->GetMTime();
  h.painter->update_render_mode("binary");
  EXPECT_NE(h.painter->_binary_threshold_filter, filter);
  EXPECT_EQ(h.painter->_binary_threshold_filter->GetUpperThreshold(), h.painter->render_state.lower);
  EXPECT_EQ(h.painter->_binary_opacity->GetMTime(), opacity_time);
}

// The label colormap switches the binary property to nearest interpolation. Changing the render
// step rebuilds the chain, and the rebuild sets linear interpolation again.
TEST(BinaryPipeline, RebuildRestoresLinearInterpolationAfterALabelMap) {
  PainterHarness h;
  DepthPainter::ColormapChoice labels;
  labels.mode = QStringLiteral("label");
  labels.colors = DepthPainter::ColorTable{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  h.painter->update_colormap(labels);
  ASSERT_EQ(h.painter->_binary_property->GetInterpolationType(), VTK_NEAREST_INTERPOLATION);
  h.painter->update_render_step(3);
  EXPECT_EQ(h.painter->_binary_property->GetInterpolationType(), VTK_LINEAR_INTERPOLATION);
}

// A NaN lower bound throws before anything is replaced, so the old threshold filter stays in
// place.
TEST(BinaryPipeline, NanThresholdIsRefusedAndTheChainKept) {
  PainterHarness h;
  auto* filter = h.painter->_binary_threshold_filter.GetPointer();
  h.painter->render_state.lower = std::nan("");
  EXPECT_THROW(h.painter->binary_render_pipeline(), std::invalid_argument);
  EXPECT_EQ(h.painter->_binary_threshold_filter, filter);
}

// The expected values are half the in-plane spacing of 0.5 times the step: 0.5 × 1 / 2 = 0.25 and
// 0.5 × 2 / 2 = 0.5.
TEST(BinaryPipeline, SampleDistanceFollowsTheDrawnSpacing) {
  struct Case {
    Triple spacing;
    int step;
    double expected;
  };
  // The down-sampled image is what the mapper marches through, not the source.
  const Case cases[] = {{{0.5, 0.5, 2.0}, 1, 0.25}, {{0.5, 0.5, 2.0}, 2, 0.5}};
  for (const Case& c : cases) {
    PainterHarness h(test::cone_grid(16, c.spacing));
    h.painter->update_render_step(c.step);
    EXPECT_FLOAT_EQ(h.painter->_binary_mapper->GetSampleDistance(), c.expected);
  }
}

}  // namespace
}  // namespace kestrel
