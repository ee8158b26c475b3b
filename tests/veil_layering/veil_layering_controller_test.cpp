// Hide/restore rules of the transparent-surface controller, driven by the renderer's events
// without OpenGL. The window here is not an OpenGL window, so an end event that reaches the
// draw fails there; that is how these tests see whether the draw was attempted.
#include <vtkActor.h>
#include <vtkCommand.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "support/fixtures.h"
#include "veil_layering/veil_layering.h"

namespace {

using kestrel::ActorList;
using kestrel::VeilLayeringController;

// Log category and message prefixes that the records below are matched against.
const QString kCategory = QStringLiteral("orrery_ext_kestrel.veil_layering");
const QString kDrawFailed = QStringLiteral("Sheen transparent surface draw failed");
const QString kProviderFailed = QStringLiteral("Sheen transparent surface provider failed");

// Records every visibility change, so "hidden once, shown once" can be checked.
class CountingActor : public vtkActor {
 public:
  static CountingActor* New();
  // Each call made through virtual dispatch is recorded. make_actor bypasses this with a qualified
  // vtkActor::SetVisibility call, so setup leaves changes empty.
  vtkTypeMacro(CountingActor, vtkActor) void SetVisibility(vtkTypeBool visible) override {
    changes.push_back(visible != 0);
    vtkActor::SetVisibility(visible);
  }
  std::vector<bool> changes;
};
vtkStandardNewMacro(CountingActor);

// A render window without OpenGL behind it; draws attempted on it fail and are logged.
class PlainWindow : public vtkRenderWindow {
 public:
  static PlainWindow* New();
  vtkTypeMacro(PlainWindow, vtkRenderWindow)
};
vtkStandardNewMacro(PlainWindow);

// Opacity 0.5 makes the actor a transparent surface. Tests later check that it is unchanged.
vtkSmartPointer<CountingActor> make_actor(bool visible, bool with_mapper = true) {
  auto actor = vtkSmartPointer<CountingActor>::New();
  if (with_mapper) actor->SetMapper(vtkSmartPointer<vtkPolyDataMapper>::New());
  actor->vtkActor::SetVisibility(visible);
  actor->GetProperty()->SetOpacity(0.5);
  return actor;
}

class VeilLayeringRules : public ::testing::Test {
 protected:
  VeilLayeringRules() { window->AddRenderer(renderer); }

  std::unique_ptr<VeilLayeringController> make_controller() {
    // The provider counts its calls and rethrows provider_failure when one is set; otherwise it
    // returns the current provided list. Because it captures this, the fixture must outlive the
    // controller.
    return std::make_unique<VeilLayeringController>(window, renderer, [this] {
      ++provider_calls;
      if (provider_failure) std::rethrow_exception(provider_failure);
      return provided;
    });
  }
  void start() { renderer->InvokeEvent(vtkCommand::StartEvent); }
  void end() { renderer->InvokeEvent(vtkCommand::EndEvent); }
  // Counts log records that contain the draw-failure text.
  int draw_failures() const { return capture.count_containing(kDrawFailed); }

  vtkNew<PlainWindow> window;
  vtkNew<vtkRenderer> renderer;
  ActorList provided;
  std::exception_ptr provider_failure;
  int provider_calls = 0;
  orrery::ScopedLogCapture capture;
};

TEST_F(VeilLayeringRules, TakesOverEachVisibleActorOnceAndLeavesTheRestAlone) {
  auto twice = make_actor(true);
  auto invisible = make_actor(false);
  auto no_mapper = make_actor(true, /*with_mapper=*/false);
  // The list mixes a duplicate, an invisible actor, a null entry and an actor with no mapper. Only
  // the visible actors are hidden, each once; the null entry is skipped and the invisible actor is
  // never touched.
  provided = {twice, invisible, nullptr, twice, no_mapper};
  auto controller = make_controller();

  start();
  // The provider is called once for each start event.
  EXPECT_EQ(provider_calls, 1);
  EXPECT_EQ(twice->changes, std::vector<bool>{false});
  EXPECT_EQ(no_mapper->changes, std::vector<bool>{false});
  EXPECT_TRUE(invisible->changes.empty());

  end();  // the draw fails on this window, and the actors still come back
  EXPECT_EQ(twice->changes, (std::vector<bool>{false, true}));
  EXPECT_EQ(no_mapper->changes, (std::vector<bool>{false, true}));
  EXPECT_TRUE(invisible->changes.empty());
  EXPECT_FALSE(invisible->GetVisibility());
  EXPECT_DOUBLE_EQ(twice->GetProperty()->GetOpacity(), 0.5);

  // The failed draw produces exactly one critical record in the category, and it starts with the
  // draw-failure text.
  const auto errors = capture.records(QtCriticalMsg, kCategory);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].message.startsWith(kDrawFailed)) << errors[0].message.toStdString();

  // The next render takes them over as usual.
  start();
  EXPECT_FALSE(twice->GetVisibility());
  end();
  EXPECT_TRUE(twice->GetVisibility());
  // Two renders, each with a failed draw, give two records.
  EXPECT_EQ(draw_failures(), 2);
}

TEST_F(VeilLayeringRules, NothingTakenOverMeansNoDrawAtTheEnd) {
  auto invisible = make_actor(false);
  // Lists that are empty, that hold only an invisible actor, or that hold only a null entry take
  // nothing over, so the end event must not attempt a draw.
  for (const ActorList& list : {ActorList{}, ActorList{invisible}, ActorList{nullptr}}) {
    provided = list;
    auto controller = make_controller();
    start();
    end();
  }
  EXPECT_EQ(draw_failures(), 0);
  EXPECT_TRUE(capture.records(QtCriticalMsg).empty());

  // A controller with no provider has nothing to take over and must log nothing.
  VeilLayeringController without_provider(window, renderer, nullptr);
  start();
  end();
  EXPECT_TRUE(capture.records(QtCriticalMsg).empty());
}

TEST_F(VeilLayeringRules, StartWhileStillHiddenRestoresTheEarlierActorsFirst) {
  auto first = make_actor(true);
  auto second = make_actor(true);
  auto controller = make_controller();
  provided = {first};
  start();
  provided = {second};
  start();  // the end event of the first render never came
  // The second start first shows the actor the first start hid, then hides only the new one.
  EXPECT_EQ(first->changes, (std::vector<bool>{false, true}));
  EXPECT_EQ(second->changes, std::vector<bool>{false});
  end();
  EXPECT_EQ(first->changes, (std::vector<bool>{false, true}));
  EXPECT_EQ(second->changes, (std::vector<bool>{false, true}));
}

TEST_F(VeilLayeringRules, FailingProviderIsLoggedAndHidesNothing) {
  auto earlier = make_actor(true);
  auto later = make_actor(true);
  struct Case {
    const char* name;
    std::exception_ptr failure;
  };
  const Case cases[] = {
      {"std exception", std::make_exception_ptr(std::runtime_error("provider broke"))},
      {"anything else", std::make_exception_ptr(42)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture.clear();
    auto controller = make_controller();
    provided = {earlier};
    provider_failure = nullptr;
    start();
    // The first start, with a working provider, hid earlier.
    ASSERT_FALSE(earlier->GetVisibility());

    provided = {later};
    provider_failure = c.failure;
    // A throwing provider is caught: the earlier actor is shown again and the later one is never
    // hidden.
    EXPECT_NO_THROW(start());
    EXPECT_TRUE(earlier->GetVisibility());
    EXPECT_TRUE(later->GetVisibility());
    // With nothing hidden, the end event draws nothing, so the provider failure is the category's
    // only critical record.
    end();
    EXPECT_EQ(capture.count_containing(kProviderFailed), 1);
    EXPECT_EQ(capture.records(QtCriticalMsg, kCategory).size(), 1u);
  }
}

TEST_F(VeilLayeringRules, DisposeShowsHiddenActorsStopsObservingAndIsRepeatable) {
  auto actor = make_actor(true);
  provided = {actor};
  auto controller = make_controller();
  start();
  ASSERT_FALSE(actor->GetVisibility());

  // Dispose shows the hidden actor again and removes both renderer observers.
  controller->dispose();
  EXPECT_EQ(actor->changes, (std::vector<bool>{false, true}));
  EXPECT_FALSE(renderer->HasObserver(vtkCommand::StartEvent));
  EXPECT_FALSE(renderer->HasObserver(vtkCommand::EndEvent));

  // A second dispose changes nothing. The events that follow neither call the provider nor touch
  // the actor.
  controller->dispose();
  start();
  end();
  EXPECT_EQ(actor->changes, (std::vector<bool>{false, true}));
  EXPECT_EQ(provider_calls, 1);
}

TEST_F(VeilLayeringRules, RendererOutlivingTheControllerIsSafe) {
  auto actor = make_actor(true);
  provided = {actor};
  auto controller = make_controller();
  start();
  controller.reset();  // mid-render: what it hid comes back
  EXPECT_TRUE(actor->GetVisibility());
  EXPECT_FALSE(renderer->HasObserver(vtkCommand::StartEvent));
  EXPECT_FALSE(renderer->HasObserver(vtkCommand::EndEvent));

  start();
  end();
  // After the reset the events reach no controller, so the provider count and the change list stay
  // where they were.
  EXPECT_EQ(provider_calls, 1);
  EXPECT_EQ(actor->changes, (std::vector<bool>{false, true}));
}

TEST(SheenDraw, RejectsWhatCannotBeDrawnBeforeTouchingAnything) {
  auto actor = make_actor(true);
  // A null window and a null renderer with an empty list return without throwing.
  EXPECT_NO_THROW(kestrel::render_sheen_single_layer_transparency(nullptr, nullptr, {}));

  vtkNew<PlainWindow> plain;
  vtkNew<vtkRenderer> renderer;
  // A non-empty list on a window without OpenGL, or with a null window, throws
  // std::invalid_argument. The actor's opacity and visibility are left as they were.
  EXPECT_THROW(kestrel::render_sheen_single_layer_transparency(plain, renderer, {actor}), std::invalid_argument);
  EXPECT_THROW(kestrel::render_sheen_single_layer_transparency(nullptr, renderer, {actor}), std::invalid_argument);
  EXPECT_DOUBLE_EQ(actor->GetProperty()->GetOpacity(), 0.5);
  EXPECT_TRUE(actor->changes.empty());
}

}  // namespace
