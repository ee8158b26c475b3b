// The display-range row (debounced by 300 ms, only upper > lower is reported) and the range
// set-up the window drives.
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "ui/scan_card/scan_card.h"
#include "ui/scan_card/wheel_event_filter.h"

namespace kestrel {
namespace {

// Starts at -10000 to 10000 with one decimal; set_ranges later narrows this to the physical range.
// The value is set before any valueChanged connection exists, so it reaches no slot.
QDoubleSpinBox* make_display_spinbox(double value, QObject* wheel_filter) {
  auto* box = new QDoubleSpinBox;
  box->setRange(-10000.0, 10000.0);
  box->setSingleStep(1.0);
  box->setDecimals(1);
  box->setValue(value);
  box->installEventFilter(wheel_filter);
  return box;
}

// False for an absent range or for any NaN or infinite bound; the order of the two bounds is not
// checked.
bool is_finite_range(const std::optional<ScanCard::Range>& range) {
  return range && std::isfinite(range->first) && std::isfinite(range->second);
}

// Nearest integer, ties to even, checked before converting. The upper end keeps room for the
// one-wide range that an empty scalar range becomes.
int to_threshold_limit(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("Scalar range bounds must be finite numbers");
  // Under the default rounding mode, 254.5 gives 254 and 255.5 gives 256. The bounds test comes
  // before the cast because converting an out-of-range double to int is undefined.
  const double rounded = std::nearbyint(value);
  if (rounded < static_cast<double>(INT_MIN) || rounded > static_cast<double>(INT_MAX - 1)) {
    throw std::out_of_range("Scalar range bound is out of the threshold's integer range");
  }
  return static_cast<int>(rounded);
}

}  // namespace

void ScanCard::_setup_display_range_row(QVBoxLayout* params_layout) {
  auto* display_range_layout = new QHBoxLayout;
  display_range_layout->addWidget(new QLabel(QStringLiteral("Display Range:")));

  display_min_spinbox = make_display_spinbox(0.0, _wheel_filter);
  connect(display_min_spinbox, &QDoubleSpinBox::valueChanged, this, &ScanCard::_on_display_range_changed);
  display_range_layout->addWidget(display_min_spinbox, 1);

  display_max_spinbox = make_display_spinbox(255.0, _wheel_filter);
  connect(display_max_spinbox, &QDoubleSpinBox::valueChanged, this, &ScanCard::_on_display_range_changed);
  display_range_layout->addWidget(new QLabel(QStringLiteral(",")));
  display_range_layout->addWidget(display_max_spinbox, 1);

  auto_adjust_button = new QPushButton(QString::fromUtf8("\u26A1"));
  auto_adjust_button->setFixedSize(22, 22);
  auto_adjust_button->setToolTip(QStringLiteral("Automatically calculate optimal display range"));
  connect(auto_adjust_button, &QPushButton::clicked, this, &ScanCard::_on_auto_adjust_clicked);
  display_range_layout->addWidget(auto_adjust_button);

  reset_range_button = new QPushButton(QString::fromUtf8("\u21BA"));
  reset_range_button->setFixedSize(22, 22);
  reset_range_button->setToolTip(QStringLiteral("Reset display range to the volume's full data range"));
  connect(reset_range_button, &QPushButton::clicked, this, &ScanCard::_on_reset_range_clicked);
  display_range_layout->addWidget(reset_range_button);

  display_range_layout->addStretch(0);
  params_layout->addLayout(display_range_layout);
}

// Each valid edit restarts the 300 ms timer, so dragging through many values sends one range.
void ScanCard::_on_display_range_changed() {
  const double lower = display_min_spinbox->value();
  const double upper = display_max_spinbox->value();
  // An invalid range neither postpones nor cancels an emission already waiting.
  if (lower < upper) _display_range_timer->start();
}

// Reads the spinboxes again when the timer fires. If 10..200 starts the timer and max is lowered
// to 5 within 300 ms, the timer keeps running, and when it fires nothing is sent.
void ScanCard::_emit_display_range_changed() {
  const double lower = display_min_spinbox->value();
  const double upper = display_max_spinbox->value();
  if (upper > lower) emit display_range_changed(volume_index, lower, upper);
}

// The button stays disabled, showing the other glyph, until reset_auto_adjust_button is called, so
// further clicks send no second request.
void ScanCard::_on_auto_adjust_clicked() {
  auto_adjust_button->setEnabled(false);
  auto_adjust_button->setText(QString::fromUtf8("\u23F3"));
  emit auto_adjust_requested(volume_index);
}

void ScanCard::reset_auto_adjust_button() {
  auto_adjust_button->setEnabled(true);
  auto_adjust_button->setText(QString::fromUtf8("\u26A1"));
}

void ScanCard::_on_reset_range_clicked() {
  // Stopping the timer first keeps a debounced edit from arriving after the reset request.
  _display_range_timer->stop();
  // A default left non-finite by a failed set_ranges is not written; the request still goes out.
  if (std::isfinite(_default_display_range.first) && std::isfinite(_default_display_range.second)) {
    update_display_range_spinboxes(_default_display_range.first, _default_display_range.second);
  }
  emit display_range_reset_requested(volume_index);
}

// Throws before changing anything. Stopping the timer drops a pending user edit, and the signal
// blockers keep these writes from starting it again, so a value set from outside is never echoed
// back as display_range_changed. Each spinbox clamps the value into its range and rounds it to one
// decimal.
void ScanCard::update_display_range_spinboxes(double min_val, double max_val) {
  if (!std::isfinite(min_val) || !std::isfinite(max_val)) {
    throw std::invalid_argument("Display range values must be finite numbers");
  }
  _display_range_timer->stop();
  const QSignalBlocker block_min(display_min_spinbox);
  const QSignalBlocker block_max(display_max_spinbox);
  display_min_spinbox->setValue(min_val);
  display_max_spinbox->setValue(max_val);
}

// The members are assigned before the limits are checked, so a throw from to_threshold_limit
// leaves the new ranges stored but the threshold and display widgets unchanged. Without a scalar
// range the 0 to 255 default is used, and without a finite physical range the scalar range is used
// in its place.
void ScanCard::set_ranges(std::optional<Range> scalar_range, std::optional<Range> physical_range) {
  // A non-finite scalar bound is kept as given (it fails below); the physical range feeds the
  // display limits directly, so a non-finite one counts as unreadable.
  _scalar_range = scalar_range ? *scalar_range : Range{0.0, 255.0};
  _physical_range = is_finite_range(physical_range) ? *physical_range : _scalar_range;
  _default_display_range = _physical_range;

  const int scalar0 = to_threshold_limit(_scalar_range.first);
  int scalar1 = to_threshold_limit(_scalar_range.second);
  // An empty or reversed range becomes one wide: 5..5 gives 5..6, and 10..3 gives 10..11.
  if (scalar1 <= scalar0) scalar1 = scalar0 + 1;

  {
    // Signals are blocked so that narrowing the limits or clamping the value sends no threshold
    // change. A value of 300 under new limits of 0..255 becomes 255 in both widgets.
    const QSignalBlocker block_slider(threshold_slider);
    const QSignalBlocker block_spinbox(threshold_spinbox);
    threshold_slider->setRange(scalar0, scalar1);
    threshold_spinbox->setRange(scalar0, scalar1);
    const int value = std::clamp(threshold_slider->value(), scalar0, scalar1);
    threshold_slider->setValue(value);
    threshold_spinbox->setValue(value);
  }
  {
    // Blocked likewise: setRange clamps the current values into the physical range without
    // starting the display timer.
    const QSignalBlocker block_min(display_min_spinbox);
    const QSignalBlocker block_max(display_max_spinbox);
    display_min_spinbox->setRange(_physical_range.first, _physical_range.second);
    display_max_spinbox->setRange(_physical_range.first, _physical_range.second);
  }
}

}  // namespace kestrel
