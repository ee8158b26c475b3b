// The threshold slider and spin box (kept in step, throttled to one report per 250 ms plus one
// at the slider's release) and the opacity box (throttled to one report per 80 ms).
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/scan_card/scan_card.h"
#include "ui/scan_card/wheel_event_filter.h"

namespace kestrel {

// The slider and spin box share the range 0–255 and both start at 1. They are connected only after
// these values are set, so building the row queues no threshold.
void ScanCard::_setup_threshold_row(QVBoxLayout* params_layout) {
  auto* range_layout = new QHBoxLayout;

  threshold_slider = new QSlider(Qt::Horizontal);
  threshold_slider->setRange(0, 255);
  threshold_slider->setValue(1);
  threshold_slider->setSingleStep(1);
  threshold_slider->setPageStep(8);
  threshold_slider->setTracking(true);
  threshold_slider->setToolTip(QStringLiteral("Lower intensity threshold (raw 0-255 scalar)"));

  threshold_spinbox = new QSpinBox;
  threshold_spinbox->setRange(0, 255);
  threshold_spinbox->setValue(1);
  threshold_spinbox->setMinimumWidth(56);
  // With keyboard tracking off, typed digits report only on Enter or focus loss, so partial
  // numbers never queue a threshold.
  threshold_spinbox->setKeyboardTracking(false);
  threshold_spinbox->setToolTip(QStringLiteral("Threshold value (raw 0-255 scalar). Type to set exactly."));
  threshold_spinbox->installEventFilter(_wheel_filter);

  range_layout->addWidget(new QLabel(QStringLiteral("Threshold:")));
  range_layout->addWidget(threshold_slider, 1);
  range_layout->addWidget(threshold_spinbox);

  connect(threshold_slider, &QSlider::valueChanged, this, &ScanCard::_on_threshold_slider_changed);
  connect(threshold_slider, &QSlider::sliderReleased, this, &ScanCard::_on_threshold_slider_released);
  connect(threshold_spinbox, &QSpinBox::valueChanged, this, &ScanCard::_on_threshold_spinbox_changed);

  opacity_spinbox = new QDoubleSpinBox;
  opacity_spinbox->setRange(0.01, 1.0);
  opacity_spinbox->setSingleStep(0.1);
  opacity_spinbox->setDecimals(1);
  opacity_spinbox->setValue(1.0);
  opacity_spinbox->installEventFilter(_wheel_filter);
  range_layout->addWidget(new QLabel(QStringLiteral("Opacity:")));
  range_layout->addWidget(opacity_spinbox);
  connect(opacity_spinbox, &QDoubleSpinBox::valueChanged, this, &ScanCard::_on_opacity_changed);

  params_layout->addLayout(range_layout);
}

// The flag stops the echo: setting the spin box fires its valueChanged, which returns at once
// instead of setting the slider back and queuing the value twice.
void ScanCard::_on_threshold_slider_changed(int value) {
  if (_syncing_threshold) return;
  _syncing_threshold = true;
  threshold_spinbox->setValue(value);
  _syncing_threshold = false;
  _queue_threshold(value);
}

void ScanCard::_on_threshold_spinbox_changed(int value) {
  if (_syncing_threshold) return;
  _syncing_threshold = true;
  threshold_slider->setValue(value);
  _syncing_threshold = false;
  _queue_threshold(value);
}

void ScanCard::_queue_threshold(int value) {
  _pending_threshold = value;
  // A throttle, not a debounce: a running timer is left alone.
  if (!_threshold_timer->isActive()) _threshold_timer->start();
}

// The pending value is sent as the low bound and the slider's maximum as the high bound. For
// example, a slider at 40 in 0–255 sends (40, 255).
void ScanCard::_emit_threshold_changed() {
  _threshold_timer->stop();
  // A time-out with nothing pending (the release already sent it) reports nothing.
  if (!_pending_threshold) return;
  const int value = *_pending_threshold;
  _pending_threshold.reset();
  const int maximum = threshold_slider->maximum();
  emit threshold_changed(volume_index, static_cast<double>(value), static_cast<double>(maximum));
}

// On release, the slider's value is sent at once and the throttle timer is stopped, so the final
// position is never held back.
void ScanCard::_on_threshold_slider_released() {
  _pending_threshold = threshold_slider->value();
  _emit_threshold_changed();
}

// Only the newest value is kept and a running timer is left alone, so a burst of changes ends in a
// single report carrying its last value.
void ScanCard::_on_opacity_changed(double value) {
  _pending_opacity = value;
  if (!_opacity_timer->isActive()) _opacity_timer->start();
}

void ScanCard::_emit_opacity_changed() {
  // Nothing pending means nothing is sent.
  if (!_pending_opacity) return;
  const double value = *_pending_opacity;
  _pending_opacity.reset();
  emit opacity_changed(volume_index, value);
}

}  // namespace kestrel
