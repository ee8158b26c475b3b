// The toolkit's image item: how values reach colours through the levels and the table, for
// 8-bit pictures read in place and for floating-point ones with values that are not finite.

#include "orrery/graphics/image_item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orrery/graphics/colormap.h"

namespace {

using orrery::ImageItem;
using orrery::ImagePlane;
using orrery::NdArray;

int grey(QRgb colour) { return qRed(colour); }

TEST(ImageItem, LevelsMapValuesOntoTheTableEnds) {
  ImageItem item;
  const auto bytes = NdArray::from_vector<std::uint8_t>({1, 4}, {0, 50, 100, 255});
  item.set_image(ImagePlane::whole(bytes.reshape({4, 1})));
  struct Case {
    double low, high;
    std::array<int, 4> expected;
  };
  for (const Case& c : {Case{0, 255, {0, 50, 100, 255}}, Case{50, 100, {0, 0, 255, 255}},
                        Case{100, 100, {0, 0, 255, 255}}, Case{100, 0, {255, 128, 0, 0}}}) {
    item.set_levels(c.low, c.high);
    const QImage& image = item.image();
    ASSERT_EQ(image.size(), QSize(4, 1));
    for (int x = 0; x < 4; ++x)
      EXPECT_NEAR(grey(image.pixel(x, 0)), c.expected[x], 1) << c.low << ".." << c.high << " x=" << x;
  }

  constexpr double inf = std::numeric_limits<double>::infinity();
  const auto floats = NdArray::from_vector<double>({5, 1}, {std::nan(""), -inf, inf, 0.25, 2.0});
  item.set_image(ImagePlane::whole(floats));
  item.set_levels(0.0, 1.0);
  const QImage& image = item.image();
  EXPECT_EQ(grey(image.pixel(0, 0)), 0);  // NaN reads as the low end
  EXPECT_EQ(grey(image.pixel(1, 0)), 0);
  EXPECT_EQ(grey(image.pixel(2, 0)), 255);
  EXPECT_NEAR(grey(image.pixel(3, 0)), 64, 1);
  EXPECT_EQ(grey(image.pixel(4, 0)), 255);
  item.set_levels(std::nan(""), inf);  // levels that are not finite colour every value without fault
  EXPECT_EQ(item.image().size(), QSize(5, 1));
}

TEST(ImageItem, PlanesOutsideTheirArrayAreRefused) {
  const auto data = NdArray::from_vector<std::uint8_t>({2, 3}, {1, 2, 3, 4, 5, 6});
  EXPECT_NO_THROW(ImagePlane::of(data, 0, 3, 2, 1, 3));
  EXPECT_THROW(ImagePlane::of(data, 1, 3, 2, 1, 3), std::out_of_range);
  EXPECT_THROW(ImagePlane::of(data, 6, 1, 1, 1, 1), std::out_of_range);
  EXPECT_THROW(ImagePlane::of(data, 0, 2, 2, std::numeric_limits<std::size_t>::max(), 1), std::out_of_range);
  EXPECT_TRUE(ImagePlane::of(data, 99, 0, 5, 1, 1).empty());
  ImageItem item;
  item.set_image(ImagePlane::of(data, 0, 3, 2, 1, 3));
  EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 3, 2));
  item.clear();
  EXPECT_TRUE(item.image().isNull());
}

}  // namespace
