#pragma once
// The spin-box factory every spin box of the key-frame editor is made with.

class QDoubleSpinBox;

namespace kestrel {

// A new parentless spin box with range lo..hi, single step `step`, `dec` decimals and a minimum
// (not fixed) width of `width` pixels. No value is set: Qt's 0 moved into the range.
QDoubleSpinBox* _make_dspin(double lo = -1000000.0, double hi = 1000000.0, double step = 1.0, int dec = 2,
                            int width = 80);

}  // namespace kestrel
