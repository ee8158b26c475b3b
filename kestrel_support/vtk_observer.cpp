/*
 * Ties a std-style callback to a VTK event by wrapping it in a vtkCommand subclass registered on
 * the subject. The callback runs through guarded(), so a throw is logged under the chosen category
 * instead of reaching VTK. The VtkObserver owns the registration: destruction, remove() or
 * move-assignment detach it. A move hands the subject, command and tag to the new object and
 * empties the source.
 */
#include "kestrel_support/vtk_observer.h"

#include "kestrel_support/guard.h"

#include <vtkCommand.h>
#include <vtkObject.h>

namespace kestrel {

namespace {

class LambdaCommand : public vtkCommand {
 public:
  static LambdaCommand* New() { return new LambdaCommand; }
  // A command that remove() has detached keeps running nothing, even if VTK still calls it during
  // the dispatch in progress.
  void Execute(vtkObject* caller, unsigned long event, void* call_data) override {
    if (!callback) return;
    // A copy, so the callback may remove its own observer while it runs.
    const VtkObserver::Callback run = callback;
    guarded(*category, QStringLiteral("Error in VTK observer for %1").arg(QString::fromUtf8(vtkCommand::GetStringFromEventId(event))),
            [&] { run(caller, event, call_data); });
  }
  VtkObserver::Callback callback;
  // Defaults to the support category. The constructor replaces it with the caller's, which must
  // outlive the command.
  const QLoggingCategory* category = &lc_kestrel_support();
};

}  // namespace

VtkObserver::VtkObserver(vtkObject* subject, unsigned long event, Callback callback, float priority)
    : VtkObserver(subject, event, std::move(callback), lc_kestrel_support(), priority) {}

VtkObserver::VtkObserver(vtkObject* subject, unsigned long event, Callback callback,
                         const QLoggingCategory& category, float priority) {
  // A null subject leaves the observer detached: attached() is false and remove() does nothing.
  if (!subject) return;
  auto command = vtkSmartPointer<LambdaCommand>::New();
  command->callback = std::move(callback);
  command->category = &category;
  subject_ = subject;
  command_ = command;
  tag_ = subject->AddObserver(event, command, priority);
}

VtkObserver::~VtkObserver() { remove(); }

VtkObserver::VtkObserver(VtkObserver&& other) noexcept
    : subject_(other.subject_), command_(other.command_), tag_(other.tag_) {
  // vtkSmartPointer copies on "move": the source must let go, or its destructor would
  // clear the callback that this observer now owns.
  other.subject_ = nullptr;
  other.command_ = nullptr;
  other.tag_ = 0;
}

VtkObserver& VtkObserver::operator=(VtkObserver&& other) noexcept {
  if (this != &other) {
    remove();
    subject_ = other.subject_;
    command_ = other.command_;
    tag_ = other.tag_;
    other.subject_ = nullptr;
    other.command_ = nullptr;
    other.tag_ = 0;
  }
  return *this;
}

void VtkObserver::remove() {
  if (vtkObject* subject = subject_.GetPointer()) subject->RemoveObserver(tag_);
  // Clearing the callback also silences the command where it is still referenced elsewhere, for
  // example by a holder of the pointer from command().
  if (command_) static_cast<LambdaCommand*>(command_.GetPointer())->callback = nullptr;
  subject_ = nullptr;
  command_ = nullptr;
  tag_ = 0;
}

// Both fields are checked, so an observer that was moved from, removed or built with a null
// subject reports false.
bool VtkObserver::attached() const { return subject_.GetPointer() != nullptr && command_ != nullptr; }

vtkCommand* VtkObserver::command() const { return command_; }

}  // namespace kestrel
