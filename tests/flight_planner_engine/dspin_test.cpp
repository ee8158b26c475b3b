// The editor's spin-box factory.
#include "ui/flight_planner/dspin.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <memory>

namespace kestrel {
namespace {

// Each case pairs a freshly made box with the range, step, decimals, minimum width and starting
// value it must report.
TEST(MakeDspin, RangeStepDecimalsWidthAndTheStartingValue) {
  struct Case {
    std::unique_ptr<QDoubleSpinBox> spin;
    double lo, hi, step;
    int dec, width;
    double value;
  };
  // The first case passes no arguments and so pins the defaults; the last case uses designated
  // fields and leaves the step unset, so it expects 1.0. The expected value is 0 where the range
  // holds zero and the lower bound otherwise (0.1, 0.001).
  Case cases[] = {
      {std::unique_ptr<QDoubleSpinBox>(_make_dspin()), -1e6, 1e6, 1.0, 2, 80, 0.0},
      {std::unique_ptr<QDoubleSpinBox>(_make_dspin(0.1, 600.0, 0.5, 2)), 0.1, 600.0, 0.5, 2, 80, 0.1},
      {std::unique_ptr<QDoubleSpinBox>(_make_dspin(0.001, 1e8, 1.0, 3, 80)), 0.001, 1e8, 1.0, 3, 80, 0.001},
      {std::unique_ptr<QDoubleSpinBox>(_make_dspin({.lo = -360, .hi = 360, .dec = 1, .width = 60})), -360, 360, 1.0, 1,
       60, 0.0},
  };
  for (const Case& c : cases) {
    // No box comes back with a parent, so the unique_ptr is its only owner and deletes it.
    EXPECT_EQ(c.spin->parent(), nullptr);
    EXPECT_EQ(c.spin->minimum(), c.lo);
    EXPECT_EQ(c.spin->maximum(), c.hi);
    EXPECT_EQ(c.spin->singleStep(), c.step);
    EXPECT_EQ(c.spin->decimals(), c.dec);
    EXPECT_EQ(c.spin->minimumWidth(), c.width);
    EXPECT_EQ(c.spin->value(), c.value);
  }
}

}  // namespace
}  // namespace kestrel
