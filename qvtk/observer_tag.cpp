/*
 * Wraps a std::function in a vtkCommand, registers it on the subject and keeps the tag AddObserver
 * returns; the destructor removes that tag only while the weakly held subject still exists. Each
 * Execute runs the callback through guarded, so an exception is logged instead of reaching VTK.
 */
#include "qvtk/observer_tag.h"

#include <vtkCommand.h>
#include <vtkObject.h>
#include <vtkSmartPointer.h>

#include "qvtk/guard.h"

namespace qvtk {

namespace {

class CallbackCommand : public vtkCommand {
 public:
  static CallbackCommand* New() { return new CallbackCommand; }
  vtkTypeMacro(CallbackCommand, vtkCommand)

      void Execute(vtkObject*, unsigned long, void* call_data) override {
    guarded("VTK observer", [&] {
      if (callback) callback(call_data);
    });
  }

  ObserverTag::Callback callback;
};

}  // namespace

ObserverTag::ObserverTag(vtkObject* subject, unsigned long event, Callback callback, float priority)
    : _subject(subject) {
  // A null subject registers nothing, leaving the tag 0 and the destructor with nothing to remove.
  if (!subject) return;
  auto command = vtkSmartPointer<CallbackCommand>::New();
  command->callback = std::move(callback);
  _tag = subject->AddObserver(event, command, priority);
}

ObserverTag::~ObserverTag() {
  if (vtkObject* subject = _subject.GetPointer()) subject->RemoveObserver(_tag);
}

}  // namespace qvtk
