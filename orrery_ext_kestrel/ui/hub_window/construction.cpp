// Construction and destruction of the main window.
#include <vtkCameraOrientationWidget.h>
#include <vtkRenderer.h>

#include <QTimer>

#include "kestrel_support/guard.h"
#include "scan_registry/scan_registry.h"
#include "stack_painter/stack_painter.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/hub_window/orientation_gizmo.h"

KESTREL_LOGGING_CATEGORY(lc_hub_window, "ui.hub_window")

namespace kestrel {

KestrelExtensionWidget::KestrelExtensionWidget(QWidget* parent)
    : QWidget(parent), logger(lc_hub_window()), scan_registry(std::make_unique<ScanRegistry>()) {
  _setup_ui();
  _setup_vtk_3d_view();
  _setup_connections();
  scan_registry->register_callback(
      [this](const QString& event_type, std::optional<int> data) { _on_scan_registry_event(event_type, data); });
  scan_registry->admission_check = [this](const ScanGrid& volume) { _refuse_if_view_cannot_draw(volume); };
  _setup_state_update_coalescing();
  qCInfo(logger).noquote() << "Kestrel extension window initialised (Qt widgets with the Orrery 2D graphics docks)";
  _set_window_icon();
  try {
    setAcceptDrops(true);
  } catch (...) {
    // The window works without drops.
  }
}

KestrelExtensionWidget::~KestrelExtensionWidget() {
  scan_registry->admission_check = nullptr;
  // Nothing may render or call back into this window while it comes apart.
  if (_render_timer) _render_timer->stop();
  if (_state_update_timer) _state_update_timer->stop();
  guarded(logger, QStringLiteral("Releasing the 3D scene failed"), [this] {
    // The painters leave the joint ray caster before it goes; the pass stops observing the
    // renderer before the painters it asks about are gone.
    _veil_layering.reset();
    volume_renderers.clear();
    mv_renderer.reset();
    if (auto* gizmo = OrientationGizmo::SafeDownCast(cam_orient_manipulator)) gizmo->request_render = nullptr;
    if (cam_orient_manipulator) cam_orient_manipulator->SetEnabled(0);
  });
  scan_registry.reset();
  // Without OpenGL the view never joined the widget tree.
  if (viewport_3d && !viewport_3d->parent()) delete viewport_3d;
}

void KestrelExtensionWidget::_setup_state_update_coalescing() {
  _pending_state_updates.clear();
  _state_update_timer = new QTimer(this);
  _state_update_timer->setSingleShot(true);
  _state_update_timer->setInterval(STATE_UPDATE_COALESCE_MS);
  connect(_state_update_timer, &QTimer::timeout, this, [this] {
    guarded(logger, QStringLiteral("Applying state updates failed"), [this] { _flush_pending_state_updates(); });
  });
}

}  // namespace kestrel
