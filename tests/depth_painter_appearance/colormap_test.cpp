// Colour maps in their input forms, label maps, bad input and the reset to the data range.
#include <gtest/gtest.h>
#include <vtkLookupTable.h>
#include <vtkProperty.h>

#include <cmath>
#include <limits>
#include <string>

#include "appearance_fixtures.h"

namespace kestrel {
namespace {

using test::color_at;
using test::nodes_of;
using Rgb = std::array<double, 3>;
using Node = std::array<double, 4>;

// The default fixture ramps the volume from 0 to 255, so continuous node positions in these tests
// land at 0, 127.5 and 255.
class Colormap : public test::PainterTest {};

// Every accepted form of a continuous map, over the data range (0, 255).
TEST_F(Colormap, ContinuousFormsSpreadRowsOverTheDataRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string name;
    std::function<void(DepthPainter&)> apply;
    std::vector<Node> nodes;
    Rgb surface;
  };
  // Each case lists the expected colour-function nodes as (x, r, g, b) and the surface colour,
  // which in every case equals the last node's colour.
  const std::vector<Case> cases{
      {"single colour ramps from black",
       [](DepthPainter& p) {
         // A single colour becomes two nodes: black at the range minimum and the colour at the
         // maximum.
         p.update_colormap(DepthPainter::ColorRow{1.0, 0.5, 0.0});
       },
       {{0, 0, 0, 0}, {255, 1, 0.5, 0}},
       {1, 0.5, 0}},
      {"fourth value dropped",
       [](DepthPainter& p) {
         // A four-value row is accepted and its fourth value is ignored; compare the two-value
         // row, which is refused in the next test.
         p.update_colormap(DepthPainter::ColorRow{1.0, 0.0, 0.0, 0.5});
       },
       {{0, 0, 0, 0}, {255, 1, 0, 0}},
       {1, 0, 0}},
      {"values clipped",
       [](DepthPainter& p) {
         // Each component is clipped to [0, 1] separately: 1.5 becomes 1, -0.2 becomes 0, and 0.3
         // is kept.
         p.update_colormap(DepthPainter::ColorTable{{0, 0, 0}, {1.5, -0.2, 0.3}});
       },
       {{0, 0, 0, 0}, {255, 1, 0, 0.3}},
       {1, 0, 0.3}},
      {"infinities clipped",
       [&](DepthPainter& p) {
         // Infinite components are clipped like finite ones (+inf to 1, -inf to 0), whereas a NaN
         // component is refused in the bad-input test.
         p.update_colormap(DepthPainter::ColorRow{inf, -inf, 0.5});
       },
       {{0, 0, 0, 0}, {255, 1, 0, 0.5}},
       {1, 0, 0.5}},
      {"three rows at equal spacing",
       [](DepthPainter& p) {
         // Rows are spaced evenly at lo + i·(hi − lo)/(n − 1); for three rows over 0..255 that
         // gives 0, 127.5 and 255.
         p.update_colormap(DepthPainter::ColorTable{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
       },
       {{0, 1, 0, 0}, {127.5, 0, 1, 0}, {255, 0, 0, 1}},
       {0, 0, 1}},
      {"one row is uniform",
       [](DepthPainter& p) {
         // A one-row table does not ramp from black the way a ColorRow does; its colour is placed
         // at both ends.
         p.update_colormap(DepthPainter::ColorTable{{0.2, 0.4, 0.6}});
       },
       {{0, 0.2, 0.4, 0.6}, {255, 0.2, 0.4, 0.6}},
       {0.2, 0.4, 0.6}},
      {"two-dimensional array",
       [](DepthPainter& p) {
         // A 2×3 array is read as a two-row table: rows (0,0,0) and (0,1,0).
         p.update_colormap(orrery::NdArray::from_vector<float>({2, 3}, {0, 0, 0, 0, 1, 0}));
       },
       {{0, 0, 0, 0}, {255, 0, 1, 0}},
       {0, 1, 0}},
      {"one-dimensional array is one colour",
       [](DepthPainter& p) {
         // A one-dimensional array of three values is handled as a single ColorRow, so it ramps
         // from black.
         p.update_colormap(orrery::NdArray::from_vector<double>({3}, {0, 0, 1}));
       },
       {{0, 0, 0, 0}, {255, 0, 0, 1}},
       {0, 0, 1}},
      {"record in continuous mode",
       [](DepthPainter& p) {
         p.update_colormap(DepthPainter::ColormapChoice{.colors = DepthPainter::ColorTable{{1, 1, 0}, {0, 1, 1}}});
       },
       {{0, 1, 1, 0}, {255, 0, 1, 1}},
       {0, 1, 1}},
      {"mode Label is not label",
       [](DepthPainter& p) {
         // Mode names are matched by exact case, so "Label" gives the continuous result rather
         // than a label map.
         p.update_colormap(
             DepthPainter::ColormapChoice{.mode = "Label", .colors = DepthPainter::ColorTable{{1, 0, 0}, {0, 1, 0}}});
       },
       {{0, 1, 0, 0}, {255, 0, 1, 0}},
       {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh painter so that no map from an earlier case carries over.
    DepthPainter painter(grid);
    c.apply(painter);
    EXPECT_EQ(nodes_of(painter.color_tf), c.nodes);
    EXPECT_EQ(painter.color_surface, c.surface);
    EXPECT_EQ(painter._volume_property->GetInterpolationType(), VTK_LINEAR_INTERPOLATION);
    // The surface actor receives the map's last colour, checked here on the red channel.
    EXPECT_EQ(painter._surface_actor->GetProperty()->GetColor()[0], c.surface[0]);
  }
}

// In label mode, integer display value i takes row i, values between integers take the row below
// them, and every value past the last row takes the last row.
TEST_F(Colormap, LabelMapGivesEachDisplayValueItsRowWithNearestSampling) {
  DepthPainter& painter = plain();
  painter.update_colormap(DepthPainter::ColormapChoice{
      .mode = "label", .colors = DepthPainter::ColorTable{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  EXPECT_EQ(color_at(painter.color_tf, 0), (Rgb{1, 0, 0}));
  // 0.998 still maps to row 0; the change to row 1 happens only at 1 itself.
  EXPECT_EQ(color_at(painter.color_tf, 0.998), (Rgb{1, 0, 0}));
  EXPECT_EQ(color_at(painter.color_tf, 1), (Rgb{0, 1, 0}));
  for (double x : {2.0, 2.5, 101.0, 255.0}) EXPECT_EQ(color_at(painter.color_tf, x), (Rgb{0, 0, 1})) << x;
  EXPECT_EQ(painter._volume_property->GetInterpolationType(), VTK_NEAREST_INTERPOLATION);
  EXPECT_EQ(painter._binary_property->GetInterpolationType(), VTK_NEAREST_INTERPOLATION);
  EXPECT_EQ(painter.color_surface, (Rgb{0, 0, 1}));

  // Label rows may carry more than three values; the extra ones are ignored.
  painter.update_colormap(DepthPainter::ColormapChoice{
      .mode = "label", .colors = orrery::NdArray::from_vector<double>({2, 4}, {0, 1, 1, 0.5, 1, 1, 0, 0.5})});
  // Only the first three values of each row are used: value 0 gives (0,1,1), and 200, past the
  // last row, gives (1,1,0).
  EXPECT_EQ(color_at(painter.color_tf, 0), (Rgb{0, 1, 1}));
  EXPECT_EQ(color_at(painter.color_tf, 200), (Rgb{1, 1, 0}));

  // No rows: every value black, the surface keeps its colour.
  painter.update_colormap(DepthPainter::ColormapChoice{.mode = "label", .colors = DepthPainter::ColorTable{}});
  // With no rows, one black node is left at 0, and the surface keeps the yellow from the map set
  // before.
  EXPECT_EQ(nodes_of(painter.color_tf), (std::vector<Node>{{0, 0, 0, 0}}));
  EXPECT_EQ(color_at(painter.color_tf, 200), (Rgb{0, 0, 0}));
  EXPECT_EQ(painter.color_surface, (Rgb{1, 1, 0}));
}

TEST_F(Colormap, BadColoursFailClearlyAndLeaveThePreviousMapInPlace) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  using Choice = DepthPainter::ColormapChoice;
  struct Case {
    std::string name;
    std::function<void(DepthPainter&)> apply;
  };
  const std::vector<Case> cases{
      {"two-value colour",
       [](DepthPainter& p) {
         p.update_colormap(DepthPainter::ColorRow{1.0, 0.5});
       }},
      {"empty colour", [](DepthPainter& p) { p.update_colormap(DepthPainter::ColorRow{}); }},
      {"ragged table",
       [](DepthPainter& p) {
         p.update_colormap(DepthPainter::ColorTable{{1, 0, 0}, {0, 1}});
       }},
      {"empty continuous table", [](DepthPainter& p) { p.update_colormap(DepthPainter::ColorTable{}); }},
      {"continuous rows of four",
       [](DepthPainter& p) {
         // Four-value rows are refused in a continuous table, although a single four-value
         // ColorRow and four-value label rows are both accepted.
         p.update_colormap(DepthPainter::ColorTable{{1, 0, 0, 1}, {0, 1, 0, 1}});
       }},
      {"label rows of two",
       [](DepthPainter& p) {
         p.update_colormap(Choice{.mode = "label", .colors = DepthPainter::ColorTable{{1, 0}}});
       }},
      {"record without colours", [](DepthPainter& p) { p.update_colormap(Choice{.mode = "label"}); }},
      {"lone number", [](DepthPainter& p) { p.update_colormap(orrery::NdArray::scalar<double>(0.5)); }},
      {"three-dimensional array",
       [](DepthPainter& p) {
         p.update_colormap(orrery::NdArray::zeros(orrery::DType::Float64, {2, 2, 3}));
       }},
      {"NaN component",
       [&](DepthPainter& p) {
         // NaN is refused, unlike infinity, which is clipped.
         p.update_colormap(DepthPainter::ColorTable{{0, 0, 0}, {nan, 1, 0}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DepthPainter painter(grid);
    // Starting from a label map makes any partial change visible, since a continuous map would
    // switch the property back to linear sampling.
    painter.update_colormap(Choice{.mode = "label", .colors = DepthPainter::ColorTable{{1, 0, 0}, {0, 1, 0}}});
    const auto before = nodes_of(painter.color_tf);
    EXPECT_THROW(c.apply(painter), std::invalid_argument);
    EXPECT_EQ(nodes_of(painter.color_tf), before);
    EXPECT_EQ(painter._volume_property->GetInterpolationType(), VTK_NEAREST_INTERPOLATION);
    EXPECT_EQ(painter.color_surface, (Rgb{0, 1, 0}));
  }
}

// With the joint caster, a colour change raises the multi-volume's modification time and is also
// written into the slice lookup table.
TEST_F(Colormap, SliceTableAndJointRayCasterFollowTheMap) {
  DepthPainter& painter = joint();
  const vtkMTimeType before = stack_mtime();
  painter.update_colormap(DepthPainter::ColorRow{0.0, 1.0, 0.0});
  EXPECT_GT(stack_mtime(), before);
  ASSERT_TRUE(painter._slice_lut);
  double rgba[4];
  // Entry 255 is the top of the table and takes the ramp's end colour, green (0, 1, 0).
  painter._slice_lut->GetTableValue(255, rgba);
  EXPECT_DOUBLE_EQ(rgba[1], 1.0);
  EXPECT_DOUBLE_EQ(rgba[0], 0.0);
}

class NarrowRangeColormap : public test::PainterTest {
 protected:
  // The ramp runs from 10 to 20, so a continuous map's nodes sit at those data ends instead of at
  // 0 and 255.
  NarrowRangeColormap() : PainterTest(10, 20) {}
};

TEST_F(NarrowRangeColormap, ContinuousPointsFollowTheDataRangeAndLabelsDoNot) {
  const auto [lo, hi] = grid->data_range();
  DepthPainter& painter = plain();
  painter.update_colormap(DepthPainter::ColorTable{{1, 0, 0}, {0, 0, 1}});
  EXPECT_EQ(nodes_of(painter.color_tf), (std::vector<Node>{{lo, 1, 0, 0}, {hi, 0, 0, 1}}));
  painter.update_colormap(
      DepthPainter::ColormapChoice{.mode = "label", .colors = DepthPainter::ColorTable{{1, 0, 0}, {0, 0, 1}}});
  // Label nodes begin at 0 whatever the data range, because they are keyed to display values.
  EXPECT_EQ(nodes_of(painter.color_tf).front()[0], 0.0);
}

// The reset gives a black-to-white ramp over the data range, linear sampling on both volume
// properties and full-range thresholds; the surface colour from the label map stays.
TEST_F(Colormap, SyncRestoresGreyRampLinearSamplingAndFullRangeThresholds) {
  DepthPainter& painter = joint();
  const auto [lo, hi] = grid->data_range();
  painter.update_colormap(
      DepthPainter::ColormapChoice{.mode = "label", .colors = DepthPainter::ColorTable{{1, 0, 0}, {0, 1, 0}}});
  // The thresholds are narrowed by hand so that the reset to lo and hi can be seen.
  painter.render_state.lower = 50;
  painter.render_state.upper = 60;

  painter.sync_transfer_functions_to_data_range();
  EXPECT_EQ(nodes_of(painter.color_tf), (std::vector<Node>{{lo, 0, 0, 0}, {hi, 1, 1, 1}}));
  EXPECT_EQ(painter._volume_property->GetInterpolationType(), VTK_LINEAR_INTERPOLATION);
  EXPECT_EQ(painter._binary_property->GetInterpolationType(), VTK_LINEAR_INTERPOLATION);
  EXPECT_EQ(painter.render_state.lower, lo);
  EXPECT_EQ(painter.render_state.upper, hi);
  EXPECT_EQ(painter.color_surface, (Rgb{0, 1, 0}));
  // The rebuilt opacity step ends at the data maximum with the stored opacity.
  EXPECT_EQ(test::nodes_of(painter._volume_opacity).back(), (test::OpacityNode{hi, painter.render_state.opacity}));

  // Unchanged thresholds and opacity: the step is still rebuilt and the joint ray caster marked.
  const vtkMTimeType opacity_before = painter._volume_opacity->GetMTime();
  const vtkMTimeType stack_before = stack_mtime();
  painter.sync_transfer_functions_to_data_range();
  // Unlike update_render_state with nothing changed, which leaves the step's time alone, this
  // reset rebuilds the step on every call.
  EXPECT_GT(painter._volume_opacity->GetMTime(), opacity_before);
  EXPECT_GT(stack_mtime(), stack_before);
}

}  // namespace
}  // namespace kestrel
