/*
 * Exercises kestrel::VtkObserver. Its callback runs on each event until the observer is destroyed.
 * A move carries the registration and leaves the moved-from observer detached. An exception from
 * the callback is logged instead of reaching VTK. The observer may also remove itself inside its
 * callback and outlive its subject.
 */
#include "kestrel_support/vtk_observer.h"
#include "support/fixtures.h"

#include <vtkCommand.h>
#include <vtkNew.h>
#include <vtkObject.h>
#include <stdexcept>

namespace {

TEST(VtkObserver, CallsUntilDestroyedAndSurvivesMoves) {
  vtkNew<vtkObject> subject;
  int calls = 0;
  {
    kestrel::VtkObserver first(subject, vtkCommand::ModifiedEvent, [&](vtkObject*, unsigned long, void*) { ++calls; });
    kestrel::VtkObserver moved(std::move(first));
    // After the move, one event still makes exactly one call, so the registration was not
    // duplicated.
    subject->Modified();
    EXPECT_EQ(calls, 1);
    kestrel::VtkObserver assigned;
    assigned = std::move(moved);
    subject->Modified();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(assigned.attached());
    EXPECT_FALSE(moved.attached());
  }
  // Leaving the block destroyed the last holder, which left the subject with no observer and the
  // count unchanged.
  subject->Modified();
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(subject->HasObserver(vtkCommand::ModifiedEvent));
}

TEST(VtkObserver, FailureIsLoggedAndNeverReachesVtk) {
  vtkNew<vtkObject> subject;
  orrery::ScopedLogCapture capture;
  kestrel::VtkObserver observer(subject, vtkCommand::ModifiedEvent,
                                [](vtkObject*, unsigned long, void*) { throw std::runtime_error("boom"); });
  subject->Modified();
  ASSERT_EQ(capture.records(QtCriticalMsg).size(), 1u);
  EXPECT_TRUE(capture.records(QtCriticalMsg)[0].message.contains("std::runtime_error: boom"));
}

TEST(VtkObserver, MayRemoveItselfWhileRunningAndOutliveItsSubject) {
  auto observer = std::make_unique<kestrel::VtkObserver>();
  int calls = 0;
  {
    vtkNew<vtkObject> subject;
    *observer = kestrel::VtkObserver(subject, vtkCommand::ModifiedEvent, [&](vtkObject*, unsigned long, void*) {
      ++calls;
      // The observer removes itself during its first call, so the second Modified adds nothing.
      observer->remove();
    });
    subject->Modified();
    subject->Modified();
    EXPECT_EQ(calls, 1);
    *observer = kestrel::VtkObserver(subject, vtkCommand::ModifiedEvent, [&](vtkObject*, unsigned long, void*) {});
  }
  EXPECT_FALSE(observer->attached());
  observer.reset();  // subject already gone: removal is harmless
}

}  // namespace
