// The default label palette and the two tables built from a label colour list.
#include <gtest/gtest.h>

#include <QColor>
#include <cmath>

#include "ui/scan_card/label_colormaps.h"

namespace kestrel {
namespace {

TEST(LabelPalette, HoldsTheTwentyOneColoursAndTheirBarBytes) {
  // One palette entry beside the 8-bit colour its band gets in the colour bar.
  struct Row {
    LabelColor color;
    int r, g, b;  // the 8-bit stop the colour bar gets
  };
  // Each byte is the channel times 255 with the fraction dropped: 0.549 × 255 = 139.995 gives 139,
  // 0.5 × 255 = 127.5 gives 127.
  const Row rows[21] = {
      {{0.0, 0.0, 0.0}, 0, 0, 0},           {{1.0, 0.0, 0.0}, 255, 0, 0},
      {{0.0, 0.0, 1.0}, 0, 0, 255},         {{1.0, 1.0, 0.0}, 255, 255, 0},
      {{0.0, 1.0, 0.0}, 0, 255, 0},         {{1.0, 0.0, 1.0}, 255, 0, 255},
      {{0.0, 1.0, 1.0}, 0, 255, 255},       {{1.0, 0.549, 0.0}, 255, 139, 0},
      {{0.58, 0.0, 0.827}, 147, 0, 210},    {{0.5, 1.0, 0.0}, 127, 255, 0},
      {{1.0, 0.412, 0.706}, 255, 105, 180}, {{0.0, 0.502, 0.502}, 0, 128, 128},
      {{0.647, 0.165, 0.165}, 164, 42, 42}, {{0.529, 0.808, 0.922}, 134, 206, 235},
      {{0.502, 0.502, 0.0}, 128, 128, 0},   {{0.737, 0.561, 0.561}, 187, 143, 143},
      {{0.0, 0.0, 0.502}, 0, 0, 128},       {{0.502, 0.0, 0.502}, 128, 0, 128},
      {{1.0, 0.843, 0.0}, 255, 214, 0},     {{0.0, 0.502, 0.0}, 0, 128, 0},
      {{0.0, 0.502, 1.0}, 0, 128, 255},
  };
  ASSERT_EQ(DEFAULT_LABEL_PALETTE.size(), 21u);
  // The bar is built from exactly the 21 palette colours, so each label has its own band.
  const orrery::ColorMap bar = build_discrete_colorbar_colormap(default_label_colors(21));
  for (std::size_t i = 0; i < 21; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(DEFAULT_LABEL_PALETTE[i], rows[i].color);
    // The bar holds two stops per label, the start and end of its band, so stop 2i is the first
    // stop of label i.
    const auto& stop = bar.stop_colors()[2 * i];
    EXPECT_EQ(QColor::fromRgbF(stop[0], stop[1], stop[2]), QColor(rows[i].r, rows[i].g, rows[i].b));
  }
}

TEST(LabelPalette, DefaultColoursExtendThePaletteWithGoldenRatioHues) {
  // A count of 0, or any negative count, still gives one entry, black.
  EXPECT_EQ(default_label_colors(0), (std::vector<LabelColor>{{0.0, 0.0, 0.0}}));
  EXPECT_EQ(default_label_colors(-3).size(), 1u);
  EXPECT_EQ(default_label_colors(8),
            std::vector<LabelColor>(DEFAULT_LABEL_PALETTE.begin(), DEFAULT_LABEL_PALETTE.begin() + 8));
  EXPECT_EQ(default_label_colors(21),
            std::vector<LabelColor>(DEFAULT_LABEL_PALETTE.begin(), DEFAULT_LABEL_PALETTE.end()));

  const std::vector<LabelColor> colors = default_label_colors(24);
  ASSERT_EQ(colors.size(), 24u);
  // Each hue is the fractional part of the label index times 0.61803398875: 21 × 0.61803398875 =
  // 12.97871376375 gives 0.97871376375, and each further label adds 0.61803398875 modulo 1.
  const double hues[3] = {0.97871376375, 0.5967477525, 0.21478174125};  // labels 21, 22, 23
  for (int k = 0; k < 3; ++k) {
    const LabelColor& c = colors[std::size_t(21 + k)];
    const QColor back = QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]));
    EXPECT_NEAR(back.hsvHueF(), hues[k], 1e-3) << 21 + k;
    // Saturation 0.85 and value 0.95 are the same for every generated hue, so the strongest
    // channel is 0.95, held as 0.95 × 65535 = 62258.25, that is 62258.
    EXPECT_NEAR(back.hsvSaturationF(), 0.85, 1e-3);
    EXPECT_NEAR(back.valueF(), 0.95, 1e-3);
  }
  // Label 21 is a red with a little blue; its strongest channel carries Qt's 16-bit precision.
  EXPECT_NEAR(colors[21][0], 62258.0 / 65535.0, 1e-7);
  // A hue of 0.979 is just short of a full turn, where blue still exceeds green.
  EXPECT_GT(colors[21][2], colors[21][1]);
}

TEST(LabelColorArray, EqualBlocksPerLabel) {
  const LabelColor a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 1};
  // No colours fill all 256 entries with black; a single colour fills all of them.
  EXPECT_EQ(build_label_color_array({}), std::vector<LabelColor>(256, LabelColor{0, 0, 0}));
  EXPECT_EQ(build_label_color_array({{1.0, 0.5, 0.0}}), std::vector<LabelColor>(256, LabelColor{1.0, 0.5, 0.0}));

  // At the edges checked, entry i goes to label floor(i × n / 256): 127 × 2 / 256 < 1 but 128 × 2
  // / 256 = 1, and for three labels 86 × 3 / 256 ≈ 1.008 and 171 × 3 / 256 ≈ 2.004.
  const auto two = build_label_color_array({a, b});
  ASSERT_EQ(two.size(), 256u);
  EXPECT_EQ(two[127], a);
  EXPECT_EQ(two[128], b);
  const auto three = build_label_color_array({a, b, c});
  EXPECT_EQ(three[85], a);
  EXPECT_EQ(three[86], b);
  EXPECT_EQ(three[170], b);
  EXPECT_EQ(three[171], c);
  EXPECT_EQ(three[255], c);

  // The second argument sets the entry count: 0 gives an empty table and a negative count throws.
  EXPECT_TRUE(build_label_color_array({a, b}, 0).empty());
  EXPECT_THROW(build_label_color_array({a}, -1), std::invalid_argument);
  // Each channel is clamped to [0, 1], and NaN becomes 0.
  EXPECT_EQ(build_label_color_array({{2.0, -1.0, std::nan("")}, b}, 2)[0], (LabelColor{1.0, 0.0, 0.0}));
}

TEST(DiscreteColorbarMap, FlatBandsWithSharpEdges) {
  // Two colours give four stops: each band starts at its own position and ends 1e-6 before the
  // next one begins, so the bar shows no blend between bands.
  const orrery::ColorMap two = build_discrete_colorbar_colormap({{1, 0, 0}, {0, 0, 1}});
  ASSERT_EQ(two.positions().size(), 4u);
  EXPECT_DOUBLE_EQ(two.positions()[0], 0.0);
  EXPECT_NEAR(two.positions()[1], 0.499999, 1e-12);
  EXPECT_DOUBLE_EQ(two.positions()[2], 0.5);
  EXPECT_DOUBLE_EQ(two.positions()[3], 1.0);
  EXPECT_EQ(two.map(0.25), QColor(255, 0, 0));
  EXPECT_EQ(two.map(0.75), QColor(0, 0, 255));

  // One colour gives just the two end stops, both that colour; its 0.5 channel shows as 127.
  const orrery::ColorMap one = build_discrete_colorbar_colormap({{1.0, 0.5, 0.0}});
  EXPECT_EQ(one.positions(), (std::vector<double>{0.0, 1.0}));
  for (const auto& stop : one.stop_colors()) {
    EXPECT_EQ(QColor::fromRgbF(stop[0], stop[1], stop[2], stop[3]), QColor(255, 127, 0, 255));
  }

  // No colours still give a usable map, opaque black across the whole bar.
  const orrery::ColorMap none = build_discrete_colorbar_colormap({});
  EXPECT_EQ(none.positions(), (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(none.map(0.5), QColor(0, 0, 0));
  EXPECT_EQ(none.map(0.5).alpha(), 255);
}

}  // namespace
}  // namespace kestrel
