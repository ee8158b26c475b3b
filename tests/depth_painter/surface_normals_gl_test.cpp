// The surface drawn with normals oriented by enclosed volume looks as it did with VTK's serial
// consistency walk and auto-orientation.
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTrivialProducer.h>

#include <cmath>
#include <vector>

#include "painter_fixtures.h"
#include "skin_shading/isosurface_stages.h"
#include "support/fixtures.h"

namespace kestrel {
namespace {

constexpr int kSize = 160;
constexpr std::size_t kN = 40;

// A shell with an opening, a ball in its cavity and a ball cut by the volume's border.
orrery::NdArray pieces() {
  // The generator fills a kN³ volume with x varying fastest, so i walks the flat buffer in step
  // with the three loops.
  return orrery::NdArray::generate<std::uint8_t>({kN, kN, kN}, [](std::span<std::uint8_t> out) {
    std::size_t i = 0;
    for (std::size_t z = 0; z < kN; ++z)
      for (std::size_t y = 0; y < kN; ++y)
        for (std::size_t x = 0; x < kN; ++x) {
          const auto d2 = [&](double cx, double cy, double cz) {
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz);
          };
          const double shell = d2(18, 18, 18);
          // The shell lies between radii 8 and 14 (squares 64 and 196) and is cut to z < 28, which
          // leaves the opening. The cavity ball has radius 4. The ball centred on index 39 has
          // radius 7, so it crosses the border.
          const bool in = (shell < 196 && shell > 64 && z < 28) || shell < 16 || d2(39, 39, 20) < 49;
          out[i++] = in ? 220 : 0;
        }
  });
}

class SurfaceNormalsGl : public test::GlTest {};

// Both renders are sampled at every sixth pixel from 4: 26 × 26 = 676 samples, each compared
// within a tolerance of 3. More than 20 samples must have red above 40, which ensures the compared
// surface is really on screen.
TEST_F(SurfaceNormalsGl, SurfaceLooksAsWithTheSerialOrientation) {
  if (IsSkipped()) return;
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  window->SetSize(kSize, kSize);
  window->AddRenderer(renderer);
  StackPainter caster(renderer);
  DepthPainter painter(std::make_shared<ScanGrid>(pieces()), &caster);
  renderer->AddActor(painter._surface_actor);
  painter.update_render_step(1);
  for (const char* mode : {"opaque_surface", "surface"}) {
    SCOPED_TRACE(mode);
    painter.update_render_mode(mode);
    painter.update_render_state({.low = 110.0, .iso = 110.0, .opacity = 1.0});
    // The camera is reset for each mode so both renders in a mode share the same view.
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetPosition(0, 0, 1);
    camera->SetFocalPoint(0, 0, 0);
    camera->SetViewUp(0, 1, 0);
    camera->Azimuth(35);
    camera->Elevation(150);  // into the shell's opening
    renderer->ResetCamera();
    const auto pixels = [&] {
      window->Render();
      std::vector<test::Rgb> out;
      for (int y = 4; y < kSize; y += 6)
        for (int x = 4; x < kSize; x += 6) out.push_back(test::read_pixel(window, x, y));
      return out;
    };
    const auto ours = pixels();

    // The serial normals are computed from a shallow copy with its normals stripped. The deep copy
    // in kept restores the painter's own surface afterwards, so the next mode starts from its
    // data.
    vtkNew<vtkPolyData> bare;
    bare->ShallowCopy(painter._surface_polydata);
    bare->GetPointData()->SetNormals(nullptr);
    vtkNew<vtkTrivialProducer> source;
    source->SetOutput(bare);
    auto serial = _compute_normals(source);
    serial->Update();
    vtkNew<vtkPolyData> kept;
    kept->DeepCopy(painter._surface_polydata);
    // The painter's polydata is overwritten in place so the same actor and mapper draw the serial
    // result.
    painter._surface_polydata->DeepCopy(vtkPolyData::SafeDownCast(serial->GetOutputDataObject(0)));
    const auto theirs = pixels();
    painter._surface_polydata->DeepCopy(kept);

    int lit = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_TRUE(test::is_close(ours[i], theirs[i], 3))
          << i << ": " << test::to_string(ours[i]) << " vs " << test::to_string(theirs[i]);
      lit += ours[i][0] > 40 ? 1 : 0;
    }
    EXPECT_GT(lit, 20);
  }
  painter.dispose();
}

}  // namespace
}  // namespace kestrel
