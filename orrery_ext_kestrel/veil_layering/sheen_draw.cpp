#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLState.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <stdexcept>

#include "veil_layering/veil_layering.h"

namespace kestrel {

namespace {

// Saves the OpenGL state the pass changes and puts it back on every way out, so a failed draw
// cannot leave colour writes off or blending on for whatever the window draws next.
class ScopedGlStatePush {
 public:
  explicit ScopedGlStatePush(vtkOpenGLState* state) : state_(state) { state_->Push(); }
  ~ScopedGlStatePush() { state_->Pop(); }
  ScopedGlStatePush(const ScopedGlStatePush&) = delete;
  ScopedGlStatePush& operator=(const ScopedGlStatePush&) = delete;

 private:
  vtkOpenGLState* state_;
};

// Draws a property at opacity 1 for one depth-pass draw and gives its opacity back afterwards,
// also when the draw fails.
class ScopedFullOpacity {
 public:
  ScopedFullOpacity(vtkProperty* property, bool active) : property_(active ? property : nullptr) {
    if (!property_) return;
    saved_ = property_->GetOpacity();
    property_->SetOpacity(1.0);
  }
  ~ScopedFullOpacity() {
    if (property_) property_->SetOpacity(saved_);
  }
  ScopedFullOpacity(const ScopedFullOpacity&) = delete;
  ScopedFullOpacity& operator=(const ScopedFullOpacity&) = delete;

 private:
  vtkProperty* property_;
  double saved_ = 1.0;
};

}  // namespace

void render_sheen_single_layer_transparency(vtkRenderWindow* render_window, vtkRenderer* renderer,
                                            const ActorList& actors, const SheenDrawOptions& options) {
  if (actors.empty()) return;
  auto* gl_window = vtkOpenGLRenderWindow::SafeDownCast(render_window);
  if (!gl_window) throw std::invalid_argument("render_window must be an OpenGL render window");
  if (!renderer) throw std::invalid_argument("renderer is required");

  gl_window->MakeCurrent();
  vtkOpenGLState* state = gl_window->GetState();
  if (!state) throw std::runtime_error("render window has no OpenGL state");
  ScopedGlStatePush saved_state(state);

  // Depth pass: the nearest transparent depth per pixel, nothing in colour.
  state->vtkglColorMask(0, 0, 0, 0);
  state->vtkglDepthMask(1);
  state->vtkglEnable(veil_gl::DEPTH_TEST);
  state->vtkglDepthFunc(veil_gl::LESS);
  state->vtkglDisable(veil_gl::BLEND);
  for (const auto& actor : actors) {
    if (!actor) continue;
    vtkMapper* mapper = actor->GetMapper();
    if (!mapper) continue;
    vtkProperty* property = actor->GetProperty();
    // A fragment is dropped only at alpha 0, so full opacity matters only for a zero (or NaN) opacity.
    const double opacity = property->GetOpacity();
    ScopedFullOpacity full_opacity(property, options.always_swap_opacity || !(opacity > 0.0));
    mapper->Render(renderer, actor);
  }

  // Colour pass: only fragments at that nearest depth blend over the frame.
  state->vtkglColorMask(1, 1, 1, 1);
  state->vtkglDepthFunc(veil_gl::LEQUAL);
  state->vtkglEnable(veil_gl::BLEND);
  state->vtkglBlendFunc(veil_gl::SRC_ALPHA, veil_gl::ONE_MINUS_SRC_ALPHA);
  for (const auto& actor : actors) {
    if (!actor) continue;
    if (vtkMapper* mapper = actor->GetMapper()) mapper->Render(renderer, actor);
  }
  state->vtkglDepthFunc(veil_gl::LESS);
}

}  // namespace kestrel
