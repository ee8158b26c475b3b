/*
 * Backs VTK's timer requests with QTimers that Qt's event loop runs. InternalCreateTimer makes a
 * started QTimer, stores it in _timers under a new platform id, and connects its timeout to _fire.
 * _fire looks that id up and raises VTK's TimerEvent with the VTK id, the platform id and the
 * timer type. InternalDestroyTimer stops a timer and removes it from the map. When that happens
 * inside a _fire call, the QTimer is parked in _retired and freed only after the outermost _fire
 * returns.
 */
#include "qvtk/qt_timer_interactor.h"

#include <vtkCommand.h>
#include <vtkObjectFactory.h>
#include <vtkSmartPointer.h>

#include <QTimer>
#include <algorithm>
#include <limits>

#include "qvtk/guard.h"

namespace qvtk {

vtkStandardNewMacro(QtTimerInteractor);

QtTimerInteractor::QtTimerInteractor() = default;

QtTimerInteractor::~QtTimerInteractor() {
  // Each timer is stopped before the map frees it.
  for (auto& [id, timer] : _timers) timer.qt_timer->stop();
  _timers.clear();
  _retired.clear();
}

int QtTimerInteractor::active_timer_count() const {
  return static_cast<int>(std::count_if(_timers.begin(), _timers.end(),
                                        [](const auto& entry) { return entry.second.qt_timer->isActive(); }));
}

int QtTimerInteractor::InternalCreateTimer(int timerId, int timerType, unsigned long duration) {
  const int platform_id = _next_platform_id++;
  if (_next_platform_id <= 0) _next_platform_id = 1;  // 0 means failure to VTK
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(timerType == OneShotTimer);
  timer->setTimerType(Qt::PreciseTimer);
  // VTK passes an unsigned long duration in milliseconds, but QTimer takes an int, so larger
  // values are clamped; 5000000000 becomes 2147483647.
  timer->setInterval(static_cast<int>(std::min<unsigned long>(duration, std::numeric_limits<int>::max())));
  // The lambda captures the platform id rather than an iterator, so a timeout arriving after the
  // entry is erased finds nothing in _fire and returns.
  QObject::connect(timer.get(), &QTimer::timeout, [this, platform_id] { _fire(platform_id); });
  timer->start();
  _timers[platform_id] = Timer{std::move(timer), timerId};
  return platform_id;
}

int QtTimerInteractor::InternalDestroyTimer(int platformTimerId) {
  auto it = _timers.find(platformTimerId);
  // An unknown id returns 0, which VTK reads as failure.
  if (it == _timers.end()) return 0;
  std::unique_ptr<QTimer> timer = std::move(it->second.qt_timer);
  _timers.erase(it);
  timer->stop();
  // A timer may be destroyed from its own timeout; it must outlive that signal emission.
  if (_fire_depth > 0) _retired.push_back(std::move(timer));
  return 1;
}

void QtTimerInteractor::_fire(int platform_id) {
  auto it = _timers.find(platform_id);
  // Timeouts that arrive while the interactor is disabled are dropped, not queued.
  if (it == _timers.end() || !this->Enabled) return;
  int vtk_id = it->second.vtk_id;
  // An observer may drop the last reference to this interactor.
  vtkSmartPointer<QtTimerInteractor> keep_alive(this);
  ++_fire_depth;
  guarded("Interactor timer", [&] {
    this->SetTimerEventId(vtk_id);
    this->SetTimerEventPlatformId(platform_id);
    this->SetTimerEventType(it->second.qt_timer->isSingleShot() ? OneShotTimer : RepeatingTimer);
    this->InvokeEvent(vtkCommand::TimerEvent, &vtk_id);
  });
  // Only the outermost _fire clears _retired, so a timer destroyed inside a nested fire lives
  // until every emission on the stack has returned.
  if (--_fire_depth == 0) _retired.clear();
}

}  // namespace qvtk
