#pragma once
// Internal: one VTK observer owned by C++ code. The callback is guarded, the subject is held
// weakly, and the observer is removed when the tag is destroyed.

#include <vtkWeakPointer.h>

#include <functional>

class vtkObject;

namespace qvtk {

class ObserverTag {
 public:
  using Callback = std::function<void(void* call_data)>;

  ObserverTag(vtkObject* subject, unsigned long event, Callback callback, float priority = 0.0f);
  ~ObserverTag();
  ObserverTag(const ObserverTag&) = delete;
  ObserverTag& operator=(const ObserverTag&) = delete;

 private:
  vtkWeakPointer<vtkObject> _subject;
  unsigned long _tag = 0;
};

}  // namespace qvtk
