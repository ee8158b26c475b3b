#pragma once
// Single-layer transparency for sheen surfaces. The controller hides the provider's transparent
// actors from VTK's own passes while the renderer renders, then draws them itself once the
// renderer has finished: a depth-only pass, then a blended colour pass at that depth, so each
// pixel shows at most the front-most transparent layer over the opaque scene.

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <QLoggingCategory>
#include <functional>
#include <vector>

#include "kestrel_support/vtk_observer.h"

class vtkActor;
class vtkRenderWindow;
class vtkRenderer;

Q_DECLARE_LOGGING_CATEGORY(lc_veil_layering)

namespace kestrel {

// The OpenGL enumerants the pass sets (standard values; kept here so callers need no GL header).
namespace veil_gl {
inline constexpr unsigned int DEPTH_TEST = 2929;          // 0x0B71
inline constexpr unsigned int BLEND = 3042;               // 0x0BE2
inline constexpr unsigned int LESS = 513;                 // 0x0201
inline constexpr unsigned int LEQUAL = 515;               // 0x0203
inline constexpr unsigned int SRC_ALPHA = 770;            // 0x0302
inline constexpr unsigned int ONE_MINUS_SRC_ALPHA = 771;  // 0x0303
}  // namespace veil_gl

using ActorList = std::vector<vtkSmartPointer<vtkActor>>;

// Called once at every start of the renderer's render, on the rendering thread: the actors this
// pass takes over. May return invisible actors (left alone), duplicates (taken once) or none.
using TransparentActorsProvider = std::function<ActorList()>;

struct SheenDrawOptions {
  // Draw every actor at opacity 1 in the depth pass, as a literal reading asks. Off by default:
  // with colour writes off only a zero alpha changes what the depth pass writes, and each
  // opacity change makes the mapper upload its geometry again, twice per frame.
  bool always_swap_opacity = false;
};

// Draws `actors` into the render window's current frame: depth pass, then colour pass with
// alpha blending at the nearest depth. The window's OpenGL state is saved before and restored
// after, also when drawing fails. Throws std::invalid_argument for a window that is not an
// OpenGL render window or a missing renderer (only when there is something to draw).
void render_sheen_single_layer_transparency(vtkRenderWindow* render_window, vtkRenderer* renderer,
                                            const ActorList& actors, const SheenDrawOptions& options = {});

class VeilLayeringController {
 public:
  VeilLayeringController(vtkRenderWindow* render_window, vtkRenderer* renderer,
                         TransparentActorsProvider transparent_actors_provider);
  // Removes the observers: the renderer may outlive the controller.
  ~VeilLayeringController();
  VeilLayeringController(const VeilLayeringController&) = delete;
  VeilLayeringController& operator=(const VeilLayeringController&) = delete;

  // Shows every actor still hidden and stops observing the renderer; safe to call again.
  void dispose();

  void set_draw_options(const SheenDrawOptions& options) { _draw_options = options; }

 private:
  void _on_renderer_start();
  void _on_renderer_end();
  void _restore_hidden_actors();

  vtkWeakPointer<vtkRenderWindow> _render_window;
  vtkWeakPointer<vtkRenderer> _renderer;
  TransparentActorsProvider _transparent_actors_provider;
  ActorList _hidden_actors;
  SheenDrawOptions _draw_options;
  VtkObserver _start_observer;
  VtkObserver _end_observer;
};

}  // namespace kestrel
