#include <vtkActor.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <utility>

#include "kestrel_support/guard.h"
#include "kestrel_support/logging.h"
#include "veil_layering/veil_layering.h"

KESTREL_LOGGING_CATEGORY(lc_veil_layering, "veil_layering")

namespace kestrel {

VeilLayeringController::VeilLayeringController(vtkRenderWindow* render_window, vtkRenderer* renderer,
                                               TransparentActorsProvider transparent_actors_provider)
    : _render_window(render_window),
      _renderer(renderer),
      _transparent_actors_provider(std::move(transparent_actors_provider)),
      // Built in place: a moved-from VtkObserver would clear the callback it shares.
      _start_observer(
          renderer, vtkCommand::StartEvent, [this](vtkObject*, unsigned long, void*) { _on_renderer_start(); },
          lc_veil_layering()),
      _end_observer(
          renderer, vtkCommand::EndEvent, [this](vtkObject*, unsigned long, void*) { _on_renderer_end(); },
          lc_veil_layering()) {}

VeilLayeringController::~VeilLayeringController() { dispose(); }

void VeilLayeringController::dispose() {
  _restore_hidden_actors();
  _start_observer.remove();
  _end_observer.remove();
}

void VeilLayeringController::_on_renderer_start() {
  // Actors still hidden from a render whose end never came.
  _restore_hidden_actors();

  // A hardware-selection render draws ids, not colours; blending our actors over it would
  // corrupt the pick, so VTK draws them itself then.
  if (_renderer && _renderer->GetSelector()) return;

  ActorList provided;
  // A failing provider must not unwind through VTK's render: log it and hide nothing.
  const bool ok = guarded(lc_veil_layering(), QStringLiteral("Sheen transparent surface provider failed"), [&] {
    if (_transparent_actors_provider) provided = _transparent_actors_provider();
  });
  if (!ok) return;

  for (const auto& actor : provided) {
    if (!actor || !actor->GetVisibility()) continue;
    actor->SetVisibility(false);
    _hidden_actors.push_back(actor);
  }
}

void VeilLayeringController::_on_renderer_end() {
  const ActorList actors = _hidden_actors;
  if (actors.empty()) return;

  struct RestoreOnExit {
    VeilLayeringController* controller;
    ~RestoreOnExit() { controller->_restore_hidden_actors(); }
  } restore{this};

  guarded(lc_veil_layering(), QStringLiteral("Sheen transparent surface draw failed"),
          [&] { render_sheen_single_layer_transparency(_render_window, _renderer, actors, _draw_options); });
}

void VeilLayeringController::_restore_hidden_actors() {
  const ActorList actors = std::exchange(_hidden_actors, {});
  for (const auto& actor : actors) actor->SetVisibility(true);
}

}  // namespace kestrel
