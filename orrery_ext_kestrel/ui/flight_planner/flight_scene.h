#pragma once
// The narrow surface of the main window that the key-frame editor and engine use: the 3D
// view's camera and render window, each volume's painter by index, a volume's display name,
// an immediate render, and the camera-path movie export. The main window implements it; tests
// fake it. The editor finds it on its Qt parent with dynamic_cast at the time of use.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "ui/flight_planner/anchor_record.h"

class vtkCamera;
class vtkRenderWindow;

namespace kestrel {

class VolumeStateTarget;

class FlightScene {
 public:
  // Defined in the module, so the interface has one type identity across libraries.
  virtual ~FlightScene();

  // Active camera of the 3D view; null when the view offers none.
  virtual vtkCamera* flight_camera() = 0;
  // Render window of the 3D view; null when there is none.
  virtual vtkRenderWindow* flight_render_window() = 0;

  // Volume indices that have a painter, in the window's map order.
  virtual std::vector<int> flight_volume_indices() = 0;
  // The painter of a volume index, as the engine sees it; null when the index has none. Valid
  // until the scene changes (use it at once).
  virtual std::unique_ptr<VolumeStateTarget> flight_volume(int volume_index) = 0;
  // The name the window shows for a volume (its card's name, else its grid's); nullopt when the
  // index has no volume.
  virtual std::optional<QString> flight_volume_name(int volume_index) = 0;

  // Renders the 3D view at once, outside the window's render throttle. Never throws.
  virtual void flight_render() noexcept = 0;

  // The camera-path movie export: runs the whole export (its own dialogs and messages) before
  // it returns. `render_window` null means the window's own 3D view.
  virtual void on_camera_path_generate(const std::vector<AnchorRecord>& anchors, vtkRenderWindow* render_window) = 0;
};

}  // namespace kestrel
