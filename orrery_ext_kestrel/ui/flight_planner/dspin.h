#pragma once
// The spin-box factory of the key-frame editor: every spin box of the editor comes from here.

class QDoubleSpinBox;

namespace kestrel {

struct DspinOptions {
  double lo = -1000000.0;
  double hi = 1000000.0;
  double step = 1.0;
  int dec = 2;
  int width = 80;  // a minimum width, not a fixed one
};

// A new spin box without parent: range, single step, decimals, minimum width, in that order. No
// value is set: it starts at 0 moved into the range.
QDoubleSpinBox* _make_dspin(double lo = -1000000.0, double hi = 1000000.0, double step = 1.0, int dec = 2,
                            int width = 80);
QDoubleSpinBox* _make_dspin(const DspinOptions& options);

}  // namespace kestrel
