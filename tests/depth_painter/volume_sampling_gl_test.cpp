// Label-like volumes (a handful of values) under moving thresholds: VTK is handed an opacity
// function its lookup texture can hold, so it stays silent, and the picture is the one the exact
// threshold step gives.
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>
#include <vector>

#include "echo_relay/echo_relay.h"
#include "orrery/core/logging.h"
#include "painter_fixtures.h"
#include "support/fixtures.h"

namespace kestrel {
namespace {

// Window side in pixels; pixels() samples it every 8 pixels starting at 4, giving 15 × 15 = 225
// samples per picture.
constexpr int kSize = 120;
// Voxels per side of the cubic label volume; its centre (kN - 1) / 2 = 15.5 is where the camera is
// aimed in SetUp.
constexpr std::size_t kN = 32;

// Shells of label 3, 2 and 1 around the centre, 0 outside.
orrery::NdArray label_shells() {
  return orrery::NdArray::generate<std::uint8_t>({kN, kN, kN}, [](std::span<std::uint8_t> out) {
    const double c = (double(kN) - 1.0) / 2.0;
    std::size_t i = 0;
    for (std::size_t z = 0; z < kN; ++z)
      for (std::size_t y = 0; y < kN; ++y)
        for (std::size_t x = 0; x < kN; ++x) {
          // x, y and z are converted to double against c, so the differences can be negative; for
          // voxel (15, 15, 15) each difference is -0.5 and d ≈ 0.87.
          const double d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c));
          // Radii 5, 9 and 13 give nested shells: d ≈ 0.87 at the centre gives label 3, and the
          // corner voxel (0, 0, 0) with d ≈ 26.8 gives label 0.
          out[i++] = d < 5 ? 3 : d < 9 ? 2 : d < 13 ? 1 : 0;
        }
  });
}

class VolumeSamplingGl : public test::GlTest {
 protected:
  void SetUp() override {
    test::GlTest::SetUp();
    // When the base fixture skips, nothing below is built, which is why TearDown checks painter
    // and renderer before using them.
    if (IsSkipped()) return;
    install_echo_relay_bridge();
    window->SetSize(kSize, kSize);
    window->AddRenderer(renderer);
    // The caster is built first because the painter receives only its raw pointer; TearDown
    // therefore releases the painter before the caster.
    caster = std::make_unique<StackPainter>(renderer);
    painter = std::make_unique<DepthPainter>(std::make_shared<ScanGrid>(label_shells()), caster.get());
    vtkCamera* camera = renderer->GetActiveCamera();
    // The camera looks down -z at the volume centre from 100 units away; ResetCamera keeps this
    // direction and refits the distance to the props' bounds.
    camera->SetFocalPoint(15.5, 15.5, 15.5);
    camera->SetPosition(15.5, 15.5, 115.5);
    camera->SetViewUp(0, 1, 0);
    renderer->ResetCamera();
  }

  void TearDown() override {
    // The painter is disposed and its props removed from the renderer before it is destroyed; then
    // the caster it points to is released last.
    if (painter) painter->dispose();
    if (renderer) renderer->RemoveAllViewProps();
    painter.reset();
    caster.reset();
  }

  std::vector<test::Rgb> pixels() {
    std::vector<test::Rgb> out;
    for (int y = 4; y < kSize; y += 8)
      for (int x = 4; x < kSize; x += 8) out.push_back(test::read_pixel(window, x, y));
    return out;
  }

  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  std::unique_ptr<StackPainter> caster;
  std::unique_ptr<DepthPainter> painter;
};

struct Thresholds {
  double low, high, opacity;
};
// Each entry is (low, high, opacity); every window covers at least one of the label values 0 to 3,
// which the lit-sample check in the second test requires.
const std::vector<Thresholds> kMoves = {{0.5, 3, 0.6}, {1.5, 3, 0.8}, {0, 2, 0.3}, {2.5, 3, 1.0}, {1, 1.5, 0.5}};

TEST_F(VolumeSamplingGl, MovingThresholdsOnALabelVolumeLogNoVtkWarning) {
  // The capture is opened before the loop, so messages from all five renders are recorded and then
  // checked for the "[vtk] " prefix.
  orrery::ScopedLogCapture capture;
  for (const Thresholds& t : kMoves) {
    painter->update_render_state({.low = t.low, .high = t.high, .opacity = t.opacity});
    window->Render();
  }
  for (const auto& record : capture.records())
    EXPECT_FALSE(record.message.startsWith(QStringLiteral("[vtk] "))) << record.message.toStdString();
}

TEST_F(VolumeSamplingGl, LabelVolumeLooksAsTheExactStepDraws) {
  for (const Thresholds& t : kMoves) {
    // The low ends of kMoves are all different, so low alone identifies which move failed.
    SCOPED_TRACE(t.low);
    painter->update_render_state({.low = t.low, .high = t.high, .opacity = t.opacity});
    window->Render();
    const auto sampled = pixels();
    // What the exact step draws, VTK's complaint included.
    vtkSmartPointer<vtkPiecewiseFunction> handed = painter->_volume_property->GetScalarOpacity();
    {
      // This capture swallows the log output of the render that uses the exact step.
      orrery::ScopedLogCapture quiet;
      painter->_volume_property->SetScalarOpacity(painter->_volume_opacity);
      caster->touch();
      window->Render();
    }
    const auto exact = pixels();
    // The handed function is restored before the next move, so every move begins from what the
    // painter itself gave VTK.
    painter->_volume_property->SetScalarOpacity(handed);
    caster->touch();
    // Counts exact-picture samples whose first channel exceeds 20; requiring at least one keeps an
    // all-dark window from passing the comparison trivially.
    int lit = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) {
      EXPECT_TRUE(test::is_close(sampled[i], exact[i], 2))
          << i << ": " << test::to_string(sampled[i]) << " vs " << test::to_string(exact[i]);
      lit += exact[i][0] > 20 ? 1 : 0;
    }
    EXPECT_GT(lit, 0);
  }
}

}  // namespace
}  // namespace kestrel
