// NOT YET AVAILABLE: clipping routing handlers; each only reports that it does nothing so far.
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

// Like every handler in this file it ignores its arguments and changes nothing. Passing true shows
// the notice in the status bar for three seconds as well as logging it.
void KestrelExtensionWidget::_on_clipping_plane_changed(int, bool) {
  _report_not_available(QStringLiteral("Clipping plane"), true);
}

void KestrelExtensionWidget::_on_axis_clipping_changed(int, bool) {
  _report_not_available(QStringLiteral("Axis clipping box"), true);
}

void KestrelExtensionWidget::_on_clipping_plane_visibility_changed(int, bool) {
  _report_not_available(QStringLiteral("Clipping handles"), true);
}

// The reset handlers take only an index, and a repeated signal just repeats the notice, e.g.
// "Clipping plane reset is not available yet".
void KestrelExtensionWidget::_on_clip_reset_requested(int) {
  _report_not_available(QStringLiteral("Clipping plane reset"), true);
}

void KestrelExtensionWidget::_on_axis_clip_reset_requested(int) {
  _report_not_available(QStringLiteral("Axis clipping reset"), true);
}

void KestrelExtensionWidget::_on_free_box_clipping_changed(int, bool) {
  _report_not_available(QStringLiteral("Free box clipping"), true);
}

void KestrelExtensionWidget::_on_free_box_clip_reset_requested(int) {
  _report_not_available(QStringLiteral("Free box reset"), true);
}

}  // namespace kestrel
