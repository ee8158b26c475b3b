// The 3D view widget's right-button bookkeeping and its context menu.
#include <vtkActor.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>
#include <chrono>

#include "kestrel_support/guard.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

namespace {

double wall_clock_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

KestrelExtensionWidget::RenderInteractor::RenderInteractor(KestrelExtensionWidget* owner, QWidget* parent,
                                                           Qt::WindowFlags flags)
    : QVTKRenderWindowInteractor(parent, flags), _owner(owner), _clock(wall_clock_seconds) {}

double KestrelExtensionWidget::RenderInteractor::_now() const { return _clock ? _clock() : wall_clock_seconds(); }

void KestrelExtensionWidget::RenderInteractor::_note_right_press(QMouseEvent* event) {
  try {
    if (event->button() == Qt::RightButton) {
      _right_pressed_pos = event->position().toPoint();
      _right_dragged = false;
    }
  } catch (...) {
  }
}

void KestrelExtensionWidget::RenderInteractor::mousePressEvent(QMouseEvent* event) {
  _note_right_press(event);
  QVTKRenderWindowInteractor::mousePressEvent(event);
}

// The second press of a double click is a press like any other.
void KestrelExtensionWidget::RenderInteractor::mouseDoubleClickEvent(QMouseEvent* event) {
  _note_right_press(event);
  QVTKRenderWindowInteractor::mouseDoubleClickEvent(event);
}

void KestrelExtensionWidget::RenderInteractor::mouseMoveEvent(QMouseEvent* event) {
  try {
    if (_right_pressed_pos) {
      const QPoint delta = event->position().toPoint() - *_right_pressed_pos;
      if (delta.manhattanLength() > RIGHT_DRAG_THRESHOLD && !_right_dragged) {
        _right_dragged = true;
        try {
          _suppress_context_until = _now() + DRAG_SUPPRESS_SECONDS;
        } catch (...) {
          _suppress_context_until = 0.0;
        }
      }
    }
  } catch (...) {
  }
  QVTKRenderWindowInteractor::mouseMoveEvent(event);
}

void KestrelExtensionWidget::RenderInteractor::mouseReleaseEvent(QMouseEvent* event) {
  try {
    if (event->button() == Qt::RightButton) {
      const bool was_drag = _right_dragged;
      _right_pressed_pos.reset();
      _right_dragged = false;
      if (was_drag) {
        try {
          _suppress_context_until = std::max(_suppress_context_until, _now() + RELEASE_SUPPRESS_SECONDS);
        } catch (...) {
        }
      }
    }
  } catch (...) {
  }
  // The base hands the release to VTK first (ending the pan), then reports it to
  // _on_right_button_released, which may open the menu.
  QVTKRenderWindowInteractor::mouseReleaseEvent(event);
}

void KestrelExtensionWidget::RenderInteractor::_on_right_button_released(const QPoint& global_pos, bool dragged) {
  QVTKRenderWindowInteractor::_on_right_button_released(global_pos, dragged);
  if (dragged) return;
  // The platform's own request comes at the press, where it would swallow a drag; a click asks
  // for the menu here instead.
  QContextMenuEvent request(QContextMenuEvent::Mouse, mapFromGlobal(global_pos), global_pos);
  contextMenuEvent(&request);
}

bool KestrelExtensionWidget::RenderInteractor::event(QEvent* event) {
  // Mouse requests arrive at the press and are answered at the release instead; keyboard
  // requests are answered as they come.
  if (event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Mouse) {
    contextMenuEvent(static_cast<QContextMenuEvent*>(event));
    return true;
  }
  return QVTKRenderWindowInteractor::event(event);
}

void KestrelExtensionWidget::RenderInteractor::contextMenuEvent(QContextMenuEvent* event) {
  try {
    if (_suppress_context_until != 0.0 && _now() < _suppress_context_until) {
      // One drag swallows at most one request.
      _suppress_context_until = 0.0;
      _right_dragged = false;
      event->accept();
      return;
    }
  } catch (...) {
  }
  try {
    // Guarded: the menu goes with its parent window if that closes while the menu is open.
    QPointer<QMenu> menu = _build_context_menu(window());
    menu->exec(event->globalPos());
    delete menu.data();
  } catch (...) {
  }
  event->accept();
}

QMenu* KestrelExtensionWidget::RenderInteractor::_build_context_menu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  KestrelExtensionWidget* owner = _owner;

  QAction* default_view = menu->addAction(QStringLiteral("Default View"));
  QObject::connect(default_view, &QAction::triggered, menu, [owner](bool) { owner->_default_view(); });

  QAction* trackball = menu->addAction(QStringLiteral("Trackball"));
  trackball->setCheckable(true);
  trackball->setChecked(owner->_trackball_visible);
  QObject::connect(trackball, &QAction::triggered, menu, [owner](bool) { owner->_toggle_trackball(); });

  QAction* bounding_box = menu->addAction(QStringLiteral("Bounding Box"));
  bounding_box->setCheckable(true);
  bool outline_shown = false;
  try {
    outline_shown = owner->_bounding_box_actor && owner->_bounding_box_actor->GetVisibility();
  } catch (...) {
    outline_shown = false;
  }
  bounding_box->setChecked(outline_shown);
  QObject::connect(bounding_box, &QAction::triggered, menu, [owner](bool) { owner->_toggle_bounding_box(); });

  QAction* snapshot = menu->addAction(QStringLiteral("Save Snapshot"));
  QObject::connect(snapshot, &QAction::triggered, menu, [owner](bool) {
    guarded(owner->logger, QStringLiteral("Save snapshot failed"), [owner] { owner->_on_save_snapshot(); });
  });
  return menu;
}

}  // namespace kestrel
