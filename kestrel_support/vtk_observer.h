#pragma once
// A VTK observer owned by a C++ object: the callback is a lambda, the subject is held weakly,
// and the observer removes itself when its owner destroys it. Failures inside the callback are
// logged and never unwind through VTK.

#include <QLoggingCategory>
#include <functional>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

class vtkCommand;
class vtkObject;

namespace kestrel {

class VtkObserver {
 public:
  using Callback = std::function<void(vtkObject* caller, unsigned long event, void* call_data)>;

  VtkObserver() = default;
  VtkObserver(vtkObject* subject, unsigned long event, Callback callback, float priority = 0.0f);
  VtkObserver(vtkObject* subject, unsigned long event, Callback callback, const QLoggingCategory& category,
              float priority = 0.0f);
  ~VtkObserver();
  VtkObserver(VtkObserver&& other) noexcept;
  VtkObserver& operator=(VtkObserver&& other) noexcept;
  VtkObserver(const VtkObserver&) = delete;
  VtkObserver& operator=(const VtkObserver&) = delete;

  // Removes the observer now (harmless when already removed or the subject is gone).
  void remove();
  bool attached() const;
  // The command VTK calls, e.g. to set its abort flag from inside the callback.
  vtkCommand* command() const;

 private:
  vtkWeakPointer<vtkObject> subject_;
  vtkSmartPointer<vtkCommand> command_;
  unsigned long tag_ = 0;
};

}  // namespace kestrel
