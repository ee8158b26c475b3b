#pragma once
// A painter with its slice planes and controls on a window, renderer and interactor that never
// render (no display is needed), and small volumes of known shape.

#include <vtkButtonRepresentation.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkNew.h>
#include <vtkRenderer.h>
#include <vtkSliderRepresentation.h>

#include <cstdint>
#include <memory>

#include "depth_painter/depth_painter.h"
#include "orrery/core/nd_array.h"
#include "scan_grid/scan_grid.h"

namespace kestrel::test {

// An 8-bit (z, y, x) volume whose voxel value is (x + y + z) modulo `modulo`.
inline orrery::NdArray ramp_array(std::size_t nz, std::size_t ny, std::size_t nx, int modulo = 256) {
  return orrery::NdArray::generate<std::uint8_t>({nz, ny, nx}, [&](std::span<std::uint8_t> out) {
    std::size_t i = 0;
    for (std::size_t z = 0; z < nz; ++z)
      for (std::size_t y = 0; y < ny; ++y)
        for (std::size_t x = 0; x < nx; ++x) out[i++] = static_cast<std::uint8_t>((x + y + z) % modulo);
  });
}

inline std::shared_ptr<ScanGrid> ramp_grid(std::size_t nz, std::size_t ny, std::size_t nx,
                                           Triple spacing = {1.0, 1.0, 1.0}, Triple origin = {0.0, 0.0, 0.0}) {
  return std::make_shared<ScanGrid>(ramp_array(nz, ny, nx), spacing, origin);
}

struct SliceHarness {
  explicit SliceHarness(std::shared_ptr<ScanGrid> grid, bool build = true) : grid(std::move(grid)) {
    window->SetReadyForRendering(false);  // every Render() is a no-op
    window->SetSize(1000, 800);
    window->AddRenderer(renderer);
    interactor->SetRenderWindow(window);
    painter = std::make_unique<DepthPainter>(this->grid);
    if (!build) return;
    painter->slice_render_pipeline(interactor);
    painter->create_slice_control_widgets(window);
  }
  ~SliceHarness() { painter.reset(); }

  vtkSliderRepresentation* position_rep(int i) const {
    return vtkSliderRepresentation::SafeDownCast(
        painter->_slice_position_sliders.at(static_cast<std::size_t>(i))->GetRepresentation());
  }
  vtkSliderRepresentation* rotation_rep(int i) const {
    return vtkSliderRepresentation::SafeDownCast(
        painter->_slice_rotation_sliders.at(static_cast<std::size_t>(i))->GetRepresentation());
  }
  // Moves a slider's knob as a drag would and raises the event its callback listens to.
  void drag_slider(vtkSliderWidget* slider, double value) const {
    vtkSliderRepresentation::SafeDownCast(slider->GetRepresentation())->SetValue(value);
    slider->InvokeEvent(vtkCommand::InteractionEvent);
  }
  vtkImagePlaneWidget* plane(int i) const { return painter->_slice_plane_widgets.at(static_cast<std::size_t>(i)); }

  vtkNew<vtkGenericOpenGLRenderWindow> window;
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkGenericRenderWindowInteractor> interactor;
  std::shared_ptr<ScanGrid> grid;
  std::unique_ptr<DepthPainter> painter;
};

}  // namespace kestrel::test
