// Qt input to VTK interactor events. Positions are scaled by the device pixel ratio and flipped
// so that VTK sees display coordinates with the origin at the bottom left.
#include <vtkGenericOpenGLRenderWindow.h>

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <string>

#include "qvtk/QVTKRenderWindowInteractor.h"
#include "qvtk/guard.h"
#include "qvtk/qt_timer_interactor.h"

namespace {

// One notch of a mouse wheel in Qt's eighths of a degree.
constexpr int WHEEL_STEP = 120;
// Bounds the VTK events one wheel event can produce (each may render).
constexpr int MAX_WHEEL_STEPS_PER_EVENT = 10;

// Pairs a Qt key code with the symbol name VTK receives; keysym_for scans the table in order and
// takes the first match, so Key_Tab and Key_Backtab both give Tab.
struct KeySymbol {
  int key;
  const char* keysym;
};

// X11 key symbol names, which VTK's styles compare against.
constexpr KeySymbol KEY_SYMBOLS[] = {
    {Qt::Key_Backspace, "BackSpace"},
    {Qt::Key_Tab, "Tab"},
    {Qt::Key_Backtab, "Tab"},
    {Qt::Key_Return, "Return"},
    {Qt::Key_Enter, "KP_Enter"},
    {Qt::Key_Escape, "Escape"},
    {Qt::Key_Space, "space"},
    {Qt::Key_Delete, "Delete"},
    {Qt::Key_Insert, "Insert"},
    {Qt::Key_Home, "Home"},
    {Qt::Key_End, "End"},
    {Qt::Key_Left, "Left"},
    {Qt::Key_Up, "Up"},
    {Qt::Key_Right, "Right"},
    {Qt::Key_Down, "Down"},
    {Qt::Key_PageUp, "Prior"},
    {Qt::Key_PageDown, "Next"},
    {Qt::Key_Shift, "Shift_L"},
    {Qt::Key_Control, "Control_L"},
    {Qt::Key_Alt, "Alt_L"},
    {Qt::Key_Meta, "Super_L"},
    {Qt::Key_CapsLock, "Caps_Lock"},
    {Qt::Key_NumLock, "Num_Lock"},
    {Qt::Key_Pause, "Pause"},
    {Qt::Key_Print, "Print"},
    {Qt::Key_Plus, "plus"},
    {Qt::Key_Minus, "minus"},
    {Qt::Key_Equal, "equal"},
    {Qt::Key_Asterisk, "asterisk"},
    {Qt::Key_Slash, "slash"},
    {Qt::Key_Backslash, "backslash"},
    {Qt::Key_Period, "period"},
    {Qt::Key_Comma, "comma"},
    {Qt::Key_Semicolon, "semicolon"},
    {Qt::Key_Colon, "colon"},
    {Qt::Key_Apostrophe, "apostrophe"},
    {Qt::Key_BracketLeft, "bracketleft"},
    {Qt::Key_BracketRight, "bracketright"},
    {Qt::Key_Underscore, "underscore"},
    {Qt::Key_Question, "question"},
};

// Tries the table first, then the function keys, then letters and digits, and last the event text,
// which is empty for keys that type nothing.
std::string keysym_for(const QKeyEvent* event) {
  const int key = event->key();
  for (const KeySymbol& entry : KEY_SYMBOLS)
    if (entry.key == key) return entry.keysym;
  // Qt numbers F1 to F35 in sequence: Key_F5 gives Key_F5 - Key_F1 + 1 = 5, hence F5.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1).toStdString();
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    const QString text = event->text();
    // With Ctrl held the text is a control character; the symbol is still the letter.
    if (text.size() == 1 && text.at(0).isLetterOrNumber()) return text.toStdString();
    // Qt's codes for A to Z and 0 to 9 equal their uppercase ASCII characters, so Ctrl+A yields a;
    // only a key with printable text, such as Shift+A giving A, keeps its case above.
    return QString(QChar(key)).toLower().toStdString();
  }
  return event->text().toStdString();
}

// Gives the typed character when the text is one character below 128 and 0 otherwise: a gives a,
// Ctrl+A gives control character 1, and é (233) or a two-character text gives 0.
char keycode_for(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.size() != 1) return 0;
  const char16_t code = text.at(0).unicode();
  return code < 128 ? static_cast<char>(code) : 0;
}

}  // namespace

// Scales to device pixels, rounds, then flips y against the render window's height, which
// _sync_size keeps at the device size: ratio 2, height 600 and pos (10.5, 20) give (21, 600 - 40 -
// 1) = (21, 559).
QPoint QVTKRenderWindowInteractor::_to_display(const QPointF& pos) const {
  const double ratio = devicePixelRatioF();
  const int height = _render_window->GetSize()[1];
  const double x = pos.x() * ratio;
  const double y = pos.y() * ratio;
  // Positions come from the window system; a non-finite one has no pixel.
  if (!std::isfinite(x) || !std::isfinite(y)) return {0, 0};
  // Clamping to plus or minus a million keeps the rounded value within int.
  const double limit = 1.0e6;
  const int xi = static_cast<int>(std::lround(std::clamp(x, -limit, limit)));
  const int yi = static_cast<int>(std::lround(std::clamp(y, -limit, limit)));
  return {xi, height - yi - 1};
}

// Passes the position, Ctrl, Shift and the repeat count with keycode 0 and no key symbol; Alt is
// set in a separate call.
void QVTKRenderWindowInteractor::_set_event_position(const QPointF& pos, Qt::KeyboardModifiers modifiers, int repeat) {
  const QPoint display = _to_display(pos);
  _interactor->SetEventInformation(display.x(), display.y(), modifiers.testFlag(Qt::ControlModifier) ? 1 : 0,
                                   modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0, 0, repeat, nullptr);
  _interactor->SetAltKey(modifiers.testFlag(Qt::AltModifier) ? 1 : 0);
}

// The position is updated for any button, but only these five produce a VTK event; Back and
// Forward become VTK's fourth and fifth buttons.
void QVTKRenderWindowInteractor::_forward_mouse(QMouseEvent* event, bool press, int repeat) {
  _set_event_position(event->position(), event->modifiers(), repeat);
  switch (event->button()) {
    case Qt::LeftButton:
      press ? _interactor->LeftButtonPressEvent() : _interactor->LeftButtonReleaseEvent();
      break;
    case Qt::MiddleButton:
      press ? _interactor->MiddleButtonPressEvent() : _interactor->MiddleButtonReleaseEvent();
      break;
    case Qt::RightButton:
      press ? _interactor->RightButtonPressEvent() : _interactor->RightButtonReleaseEvent();
      break;
    case Qt::BackButton:
      press ? _interactor->FourthButtonPressEvent() : _interactor->FourthButtonReleaseEvent();
      break;
    case Qt::ForwardButton:
      press ? _interactor->FifthButtonPressEvent() : _interactor->FifthButtonReleaseEvent();
      break;
    default:
      break;
  }
}

// The press position is kept in logical pixels, the same units mouseMoveEvent measures against
// RIGHT_DRAG_THRESHOLD.
void QVTKRenderWindowInteractor::_press(QMouseEvent* event, int repeat) {
  if (event->button() == Qt::RightButton) {
    _right_pressed_pos = event->position().toPoint();
    _right_dragged = false;
  }
  _forward_mouse(event, true, repeat);
}

// The event is accepted even if the guarded forward failed, so it never propagates to a parent
// widget.
void QVTKRenderWindowInteractor::mousePressEvent(QMouseEvent* event) {
  qvtk::guarded("Mouse press", [&] { _press(event, 0); });
  event->accept();
}

// A double click reaches VTK as a press with repeat count 1.
void QVTKRenderWindowInteractor::mouseDoubleClickEvent(QMouseEvent* event) {
  qvtk::guarded("Mouse double click", [&] { _press(event, 1); });
  event->accept();
}

void QVTKRenderWindowInteractor::mouseMoveEvent(QMouseEvent* event) {
  qvtk::guarded("Mouse move", [&] {
    // Only tested until the first drag; once set, the flag holds until release. Press at (100,
    // 100): (104, 103) has distance 7 and is a drag, (103, 103) has 6 and is not.
    if (_right_pressed_pos && !_right_dragged) {
      const QPoint delta = event->position().toPoint() - *_right_pressed_pos;
      if (delta.manhattanLength() > RIGHT_DRAG_THRESHOLD) _right_dragged = true;
    }
    _set_event_position(event->position(), event->modifiers(), 0);
    _interactor->MouseMoveEvent();
  });
  event->accept();
}

// The right-press state is taken before forwarding, so right_release is already set if forwarding
// throws and the hook still runs; a right release without a recorded press emits nothing.
void QVTKRenderWindowInteractor::mouseReleaseEvent(QMouseEvent* event) {
  bool right_release = false;
  bool dragged = false;
  qvtk::guarded("Mouse release", [&] {
    if (event->button() == Qt::RightButton && _right_pressed_pos) {
      right_release = true;
      dragged = _right_dragged;
      _right_pressed_pos.reset();
      _right_dragged = false;
    }
    // VTK ends its pan before a menu (a modal loop) may open at this release.
    _forward_mouse(event, false, 0);
  });
  event->accept();
  // Runs in its own guard after the event is accepted, so a failing hook is logged apart from the
  // forward.
  if (right_release) {
    const QPoint global_pos = event->globalPosition().toPoint();
    qvtk::guarded("Right-button release hook", [&] { _on_right_button_released(global_pos, dragged); });
  }
}

void QVTKRenderWindowInteractor::_on_right_button_released(const QPoint& global_pos, bool dragged) {
  emit right_button_released(global_pos, dragged);
}

// Each axis accumulates clamped deltas and sends one VTK event per whole 120: touchpad deltas 40,
// 40, 40 give one forward event on the third and leave 0. A delta is clamped to 1200, so with a
// remainder under 120 each axis sends at most 10 events.
void QVTKRenderWindowInteractor::wheelEvent(QWheelEvent* event) {
  qvtk::guarded("Wheel", [&] {
    _set_event_position(event->position(), event->modifiers(), 0);
    const int limit = WHEEL_STEP * MAX_WHEEL_STEPS_PER_EVENT;
    const QPoint delta = event->angleDelta();
    // Small deltas (touchpads) add up to whole notches; one notch is one VTK wheel event.
    _wheel_accum_y += std::clamp(delta.y(), -limit, limit);
    _wheel_accum_x += std::clamp(delta.x(), -limit, limit);
    // Positive y is forward and negative backward; positive x gives left and negative x right, and
    // each pair of loops leaves a remainder strictly between -120 and 120.
    for (; _wheel_accum_y >= WHEEL_STEP; _wheel_accum_y -= WHEEL_STEP) _interactor->MouseWheelForwardEvent();
    for (; _wheel_accum_y <= -WHEEL_STEP; _wheel_accum_y += WHEEL_STEP) _interactor->MouseWheelBackwardEvent();
    for (; _wheel_accum_x >= WHEEL_STEP; _wheel_accum_x -= WHEEL_STEP) _interactor->MouseWheelLeftEvent();
    for (; _wheel_accum_x <= -WHEEL_STEP; _wheel_accum_x += WHEEL_STEP) _interactor->MouseWheelRightEvent();
  });
  event->accept();
}

// A press sends KeyPressEvent then CharEvent with the same key information; keyReleaseEvent sends
// only KeyReleaseEvent.
void QVTKRenderWindowInteractor::keyPressEvent(QKeyEvent* event) {
  qvtk::guarded("Key press", [&] {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The string is a local that lives until after both interactor calls that follow.
    const std::string keysym = keysym_for(event);
    _interactor->SetKeyEventInformation(modifiers.testFlag(Qt::ControlModifier) ? 1 : 0,
                                        modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0, keycode_for(event),
                                        event->isAutoRepeat() ? 1 : 0, keysym.c_str());
    _interactor->SetAltKey(modifiers.testFlag(Qt::AltModifier) ? 1 : 0);
    _interactor->KeyPressEvent();
    _interactor->CharEvent();
  });
  event->accept();
}

void QVTKRenderWindowInteractor::keyReleaseEvent(QKeyEvent* event) {
  qvtk::guarded("Key release", [&] {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const std::string keysym = keysym_for(event);
    _interactor->SetKeyEventInformation(modifiers.testFlag(Qt::ControlModifier) ? 1 : 0,
                                        modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0, keycode_for(event),
                                        event->isAutoRepeat() ? 1 : 0, keysym.c_str());
    _interactor->SetAltKey(modifiers.testFlag(Qt::AltModifier) ? 1 : 0);
    _interactor->KeyReleaseEvent();
  });
  event->accept();
}

// Sets the position before EnterEvent so VTK sees where the pointer came in; leaveEvent sends no
// position.
void QVTKRenderWindowInteractor::enterEvent(QEnterEvent* event) {
  qvtk::guarded("Enter", [&] {
    _set_event_position(event->position(), event->modifiers(), 0);
    _interactor->EnterEvent();
  });
  QOpenGLWidget::enterEvent(event);
}

void QVTKRenderWindowInteractor::leaveEvent(QEvent* event) {
  qvtk::guarded("Leave", [&] { _interactor->LeaveEvent(); });
  QOpenGLWidget::leaveEvent(event);
}
