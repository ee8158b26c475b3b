// The widget's interactor: QTimer-backed VTK timers and a Start() that returns at once.
#include <gtest/gtest.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkNew.h>
#include <vtkRenderWindowInteractor.h>

#include <QTest>
#include <QTimer>
#include <map>

#include "qvtk/QVTKRenderWindowInteractor.h"
#include "support/waiting.h"

namespace {

struct TimerLog {
  vtkRenderWindowInteractor* interactor = nullptr;
  std::map<int, int> fired;  // VTK timer id -> count
  int destroy_inside = 0;    // destroy this timer from its own callback
};

TEST(QvtkInteractorTimers, RepeatingAndOneShotTimersFireThroughQt) {
  QVTKRenderWindowInteractor view;
  vtkRenderWindowInteractor* interactor = view.GetInteractor();
  TimerLog log;
  log.interactor = interactor;
  vtkNew<vtkCallbackCommand> on_timer;
  on_timer->SetClientData(&log);
  on_timer->SetCallback([](vtkObject*, unsigned long, void* client, void* call_data) {
    auto* l = static_cast<TimerLog*>(client);
    const int id = *static_cast<int*>(call_data);
    ++l->fired[id];
    if (id == l->destroy_inside) l->interactor->DestroyTimer(id);
  });
  interactor->AddObserver(vtkCommand::TimerEvent, on_timer);

  const int repeating = interactor->CreateRepeatingTimer(10);
  const int one_shot = interactor->CreateOneShotTimer(10);
  const int self_destroying = interactor->CreateRepeatingTimer(5);
  log.destroy_inside = self_destroying;
  ASSERT_GT(repeating, 0);
  ASSERT_GT(one_shot, 0);
  ASSERT_TRUE(interactor->IsOneShotTimer(one_shot));

  ASSERT_TRUE(kestrel::test::wait_until([&] { return log.fired[repeating] >= 3; }));
  EXPECT_EQ(log.fired[one_shot], 1);
  EXPECT_EQ(log.fired[self_destroying], 1);

  EXPECT_EQ(interactor->DestroyTimer(repeating), 1);
  const int after_destroy = log.fired[repeating];
  kestrel::test::run_timers_for(60);
  EXPECT_EQ(log.fired[repeating], after_destroy);
  interactor->RemoveObserver(on_timer);
}

TEST(QvtkInteractorTimers, StartReturnsAtOnceAndTimersDieWithTheWidget) {
  auto view = std::make_unique<QVTKRenderWindowInteractor>();
  view->Initialize();
  // Returning at once means running no event loop of its own: a timer due now has not fired.
  QObject context;
  bool loop_ran = false;
  QTimer::singleShot(0, &context, [&] { loop_ran = true; });
  view->Start();
  EXPECT_FALSE(loop_ran);
  // A running timer whose interactor goes away must not fire into freed memory.
  view->GetInteractor()->CreateRepeatingTimer(1);
  view.reset();
  kestrel::test::run_timers_for(20);
}

}  // namespace
