// The window's scene as the key-frame editor reaches it: the 3D view's camera and render
// window, each volume's painter, a volume's name and an immediate render. The movie hand-off,
// on_camera_path_generate, belongs to the movie export.
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "scan_registry/scan_registry.h"
#include "ui/flight_planner/painter_state_target.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/scan_card/scan_card.h"

namespace kestrel {

vtkCamera* KestrelExtensionWidget::flight_camera() { return renderer_3d ? renderer_3d->GetActiveCamera() : nullptr; }

vtkRenderWindow* KestrelExtensionWidget::flight_render_window() {
  return viewport_3d ? viewport_3d->GetRenderWindow() : nullptr;
}

std::vector<int> KestrelExtensionWidget::flight_volume_indices() {
  std::vector<int> indices;
  for (const auto& [index, painter] : volume_renderers) {
    if (painter) indices.push_back(index);
  }
  return indices;
}

std::unique_ptr<VolumeStateTarget> KestrelExtensionWidget::flight_volume(int volume_index) {
  const auto it = volume_renderers.find(volume_index);
  if (it == volume_renderers.end() || !it->second) return nullptr;
  return std::make_unique<PainterStateTarget>(*it->second);
}

std::optional<QString> KestrelExtensionWidget::flight_volume_name(int volume_index) {
  const auto card = scan_cards.find(volume_index);
  if (card != scan_cards.end() && card->second) return card->second->volume_name;
  if (scan_registry) {
    if (const std::shared_ptr<ScanGrid> grid = scan_registry->get_volume(volume_index)) return grid->name();
  }
  return std::nullopt;
}

void KestrelExtensionWidget::flight_render() noexcept {
  try {
    if (vtkRenderWindow* window = flight_render_window()) window->Render();
  } catch (...) {
  }
}

}  // namespace kestrel
