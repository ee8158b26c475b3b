/*
 * Makes the key-frame editor's spin boxes without a parent; the options overload passes its fields
 * to the positional one, so both set up a box the same way.
 */
#include "ui/flight_planner/dspin.h"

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

QDoubleSpinBox* _make_dspin(const DspinOptions& options) {
  return _make_dspin(options.lo, options.hi, options.step, options.dec, options.width);
}

}  // namespace kestrel
