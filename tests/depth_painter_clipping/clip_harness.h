#pragma once
// A painter on a headless 3D view: the widgets are enabled and driven by synthetic interactor
// events, and nothing is ever drawn (the render window is never ready for rendering).

#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkNew.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <memory>

#include "depth_painter/painter_fixtures.h"

namespace kestrel::test {

// A 101 x 51 x 21 volume: bounds (0, 100, 0, 50, 0, 20) at unit spacing.
inline std::shared_ptr<ScanGrid> slab_grid(Triple spacing = {1.0, 1.0, 1.0}) {
  auto data = orrery::NdArray::generate<std::uint8_t>({21, 51, 101}, [](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i % 251);
  });
  return std::make_shared<ScanGrid>(data, spacing);
}

struct ClipHarness {
  static constexpr int SIZE = 400;

  explicit ClipHarness(std::shared_ptr<ScanGrid> grid = cone_grid(), bool with_interactor = true)
      : grid(std::move(grid)) {
    window->SetReadyForRendering(false);
    window->SetSize(SIZE, SIZE);
    window->AddRenderer(renderer);
    interactor->SetRenderWindow(window);
    interactor->SetInteractorStyle(style);
    caster = std::make_unique<StackPainter>(renderer);
    painter = std::make_unique<DepthPainter>(this->grid, caster.get());
    if (with_interactor) painter->_plane_widget_interactor = interactor;
    // Camera on the +z side looking down -z at the whole volume.
    renderer->ResetCamera(this->grid->get_vtk_image_data()->GetBounds());
  }
  ~ClipHarness() { painter.reset(); }

  // Display position of a world point.
  std::array<int, 2> display_of(double x, double y, double z) {
    renderer->SetWorldPoint(x, y, z, 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    return {static_cast<int>(std::lround(d[0])), static_cast<int>(std::lround(d[1]))};
  }

  void event_at(unsigned long event, std::array<int, 2> position) {
    interactor->SetEventInformation(position[0], position[1], 0, 0);
    interactor->InvokeEvent(event, nullptr);
  }

  vtkNew<vtkGenericOpenGLRenderWindow> window;
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindowInteractor> interactor;
  vtkNew<vtkInteractorStyleTrackballCamera> style;
  std::shared_ptr<ScanGrid> grid;
  std::unique_ptr<StackPainter> caster;
  std::unique_ptr<DepthPainter> painter;
};

inline Bounds6 bounds_of(const double* b) { return {b[0], b[1], b[2], b[3], b[4], b[5]}; }

}  // namespace kestrel::test
