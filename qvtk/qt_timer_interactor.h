#pragma once
// Internal: the widget's VTK interactor. Its timers are QTimers on the GUI thread, and it never
// runs an event loop of its own: Qt's loop drives it.

#include <vtkRenderWindowInteractor.h>

#include <map>
#include <memory>
#include <vector>

class QTimer;

namespace qvtk {

class QtTimerInteractor : public vtkRenderWindowInteractor {
 public:
  static QtTimerInteractor* New();
  vtkTypeMacro(QtTimerInteractor, vtkRenderWindowInteractor)

      // Timers currently running (for tests and diagnostics).
      int active_timer_count() const;

 protected:
  QtTimerInteractor();
  ~QtTimerInteractor() override;

  int InternalCreateTimer(int timerId, int timerType, unsigned long duration) override;
  int InternalDestroyTimer(int platformTimerId) override;
  void StartEventLoop() override {}

 private:
  QtTimerInteractor(const QtTimerInteractor&) = delete;
  void operator=(const QtTimerInteractor&) = delete;

  void _fire(int platform_id);

  struct Timer {
    std::unique_ptr<QTimer> qt_timer;
    int vtk_id = 0;
  };
  std::map<int, Timer> _timers;
  // Timers destroyed while a timer callback runs; deleted once the callbacks have returned.
  std::vector<std::unique_ptr<QTimer>> _retired;
  int _next_platform_id = 1;
  int _fire_depth = 0;
};

}  // namespace qvtk
