/*
 * Builds each key-frame editor spin box from a range, step, decimals and minimum width in one
 * call.
 */
#include "ui/flight_planner/spin_box_factory.h"

#include <QDoubleSpinBox>

namespace kestrel {

QDoubleSpinBox* _make_dspin(double lo, double hi, double step, int dec, int width) {
  auto* spin = new QDoubleSpinBox();
  spin->setRange(lo, hi);
  spin->setSingleStep(step);
  spin->setDecimals(dec);
  spin->setMinimumWidth(width);
  return spin;
}

}  // namespace kestrel
