// Slice mode on screen: three planes through the volume, sliders and reset buttons that move and
// turn them in the picture, and label volumes drawn one colour per label, edits included.
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include <QPushButton>
#include <cmath>
#include <cstdlib>

#include "slice_fixtures.h"
#include "support/fixtures.h"
#include "ui/scan_card/label_colormap_dialog.h"

namespace kestrel {
namespace {

using test::Rgb;
using test::to_string;

// A 300 by 300 pixel window looking at a cube of 32 voxels per side.
constexpr int kSize = 300;
constexpr std::size_t kN = 32;

// The channel sum runs 0..765; anything under 30 counts as the black background that build sets.
int brightness(const Rgb& c) { return c[0] + c[1] + c[2]; }
bool is_background(const Rgb& c) { return brightness(c) < 30; }

// Label 0 for x < 11, 1 for x < 22, 2 beyond.
orrery::NdArray label_array() {
  // Voxels are written x fastest, then y, then z, matching the (z, y, x) shape, so each label
  // fills a band of x columns: 0..10, 11..21 and 22..31.
  return orrery::NdArray::generate<std::uint8_t>({kN, kN, kN}, [](std::span<std::uint8_t> out) {
    std::size_t i = 0;
    for (std::size_t z = 0; z < kN; ++z)
      for (std::size_t y = 0; y < kN; ++y)
        for (std::size_t x = 0; x < kN; ++x) out[i++] = static_cast<std::uint8_t>(x < 11 ? 0 : x < 22 ? 1 : 2);
  });
}

// Grey growing with z, so the axial plane's brightness tells its slice.
orrery::NdArray z_ramp_array() {
  // Each z slab of kN · kN voxels gets 40 + 6z, from 40 at z = 0 to 226 at z = 31, all within a
  // byte.
  return orrery::NdArray::generate<std::uint8_t>({kN, kN, kN}, [](std::span<std::uint8_t> out) {
    std::size_t i = 0;
    for (std::size_t z = 0; z < kN; ++z)
      for (std::size_t y = 0; y < kN * kN; ++y) out[i++] = static_cast<std::uint8_t>(40 + 6 * z);
  });
}

class SlicesGl : public test::GlTest {
 protected:
  // `full_window`: thresholds over the whole data range; otherwise the painter's own start.
  void build(const orrery::NdArray& data, bool full_window = true) {
    // The window is wired and rendered once before the slice planes and their controls are built;
    // with full_window the thresholds span the whole data range, and the camera is set last.
    renderer->SetBackground(0, 0, 0);
    window->SetSize(kSize, kSize);
    window->AddRenderer(renderer);
    interactor->SetRenderWindow(window);
    grid = std::make_shared<ScanGrid>(data);
    painter = std::make_unique<DepthPainter>(grid);
    window->Render();
    painter->slice_render_pipeline(interactor);
    painter->create_slice_control_widgets(window);
    const auto [lo, hi] = grid->data_range();
    painter->update_render_mode("slice");
    if (full_window) painter->update_render_state({.low = lo, .high = hi});
    look_down_z();
  }

  void TearDown() override {
    // Disposes the painter's widgets while the renderer, window and interactor members still
    // exist, since those go only with the fixture after TearDown.
    if (painter) painter->dispose();
    painter.reset();
  }

  void look_down_z() {
    // A parallel view straight down -z onto the volume centre (16, 16, 16); a parallel scale of 26
    // shows 52 world units top to bottom, so the 32-unit plane fits with a margin.
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(16, 16, 16);
    camera->SetPosition(16, 16, 216);
    camera->SetViewUp(0, 1, 0);
    camera->SetParallelScale(26.0);
    // The clipping range comes from the fixed bounds -10..50 on each axis rather than from the
    // scene.
    renderer->ResetCameraClippingRange(-10, 50, -10, 50, -10, 50);
  }

  // The pixel showing world (x, y) on the top face of the axial plane.
  Rgb at(double x, double y) {
    // Renders first so the pixel shows the current state; with the parallel projection the pixel
    // for (x, y) does not depend on which slice the plane sits at.
    window->Render();
    renderer->SetWorldPoint(x, y, 16, 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    return test::read_pixel(window, static_cast<int>(std::lround(d[0])), static_cast<int>(std::lround(d[1])));
  }

  void drag(vtkSliderWidget* slider, double value) {
    // Sets the knob value directly and raises InteractionEvent, the event the slider's callback
    // answers.
    vtkSliderRepresentation::SafeDownCast(slider->GetRepresentation())->SetValue(value);
    slider->InvokeEvent(vtkCommand::InteractionEvent);
  }

  // With KESTREL_SCREENSHOT_DIR set, writes what the window shows at a desktop view size.
  void save_if_asked(const char* name) {
    const char* dir = std::getenv("KESTREL_SCREENSHOT_DIR");
    if (!dir) return;
    window->SetSize(1000, 700);
    interactor->Modified();  // as the view widget does on a resize
    window->Render();
    vtkNew<vtkWindowToImageFilter> grab;
    grab->SetInput(window);
    // Reads the back buffer, where the last Render() drew.
    grab->ReadFrontBufferOff();
    vtkNew<vtkPNGWriter> writer;
    writer->SetInputConnection(grab->GetOutputPort());
    writer->SetFileName((std::string(dir) + "/" + name).c_str());
    writer->Write();
  }

  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  vtkNew<vtkRenderWindowInteractor> interactor;
  std::shared_ptr<ScanGrid> grid;
  std::unique_ptr<DepthPainter> painter;
};

TEST_F(SlicesGl, ThreePlanesCutThroughTheVolume) {
  build(test::ramp_array(kN, kN, kN, 200));
  vtkCamera* camera = renderer->GetActiveCamera();
  // Seen along each axis, that axis's plane fills the view off its centre lines.
  const double positions[3][3] = {{16, 16, 216}, {216, 16, 16}, {16, 216, 16}};
  const double ups[3][3] = {{0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    camera->SetPosition(positions[i]);
    camera->SetViewUp(ups[i]);
    renderer->ResetCameraClippingRange(-10, 50, -10, 50, -10, 50);
    window->Render();
    const Rgb c = test::read_pixel(window, kSize / 2 - 40, kSize / 2 - 40);
    EXPECT_FALSE(is_background(c)) << "plane " << i << " " << to_string(c);
  }
  // An oblique perspective view used only for the optional screenshot; nothing is checked after
  // it.
  camera->SetPosition(80, -50, 90);
  camera->SetViewUp(0, 0, 1);
  camera->ParallelProjectionOff();
  renderer->ResetCamera();
  save_if_asked("slice_mode.png");
}

TEST_F(SlicesGl, SliderMovesTheAxialPlaneAndItsButtonBringsItBack) {
  build(z_ramp_array());
  // The axial plane starts at slice 16, holding 40 + 6 · 16 = 136; slice 3 holds 58, so it must
  // read clearly darker.
  const int at_centre = brightness(at(8, 8));
  drag(painter->_slice_position_sliders[0], 3);
  const int low = brightness(at(8, 8));
  EXPECT_LT(low + 60, at_centre) << "slice 3 should be darker than slice 16";

  auto* rep = vtkButtonRepresentation::SafeDownCast(painter->_position_reset_buttons[0]->GetRepresentation());
  // A press is emulated by setting state 1 and raising StateChangedEvent; the plane must come back
  // to its start slice, within 12 of the first brightness.
  rep->SetState(1);
  painter->_position_reset_buttons[0]->InvokeEvent(vtkCommand::StateChangedEvent);
  EXPECT_NEAR(brightness(at(8, 8)), at_centre, 12);
}

TEST_F(SlicesGl, RotationTurnsThePlane) {
  build(z_ramp_array());
  // Unturned, the plane covers 0..32 in x and y, so (1.5, 1.5) lies on it.
  EXPECT_FALSE(is_background(at(1.5, 1.5)));  // a corner of the unturned plane
  drag(painter->_slice_rotation_sliders[0], 45.0);
  // After 45 degrees about the centre (16, 16), that corner lies 14.5 · √2 ≈ 20.5 along the
  // plane's diagonal, beyond its half-width of 16, while (8, 8) at about 11.3 stays on it.
  EXPECT_TRUE(is_background(at(1.5, 1.5))) << to_string(at(1.5, 1.5));
  EXPECT_FALSE(is_background(at(8, 8)));
  save_if_asked("slice_rotated.png");
  auto* rep = vtkButtonRepresentation::SafeDownCast(painter->_rotation_reset_buttons[0]->GetRepresentation());
  rep->SetState(1);
  painter->_rotation_reset_buttons[0]->InvokeEvent(vtkCommand::StateChangedEvent);
  EXPECT_FALSE(is_background(at(1.5, 1.5)));
}

TEST_F(SlicesGl, LabelsKeepTheirColoursAndADialogEditRecolours) {
  // Keeps the painter's starting thresholds, which the assert shows start above 0, so a table
  // stretched over them would shift the label colours.
  build(label_array(), /*full_window=*/false);
  DepthPainter::ColorTable table{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  painter->update_colormap(DepthPainter::ColormapChoice{.mode = QStringLiteral("label"), .colors = table});
  ASSERT_GT(painter->render_state.lower, 0.0);  // starting thresholds that would stretch a table
  // x = 16, 27 and 4 fall in the bands of labels 1, 2 and 0, which the table makes red, blue and
  // black.
  const Rgb one = at(16, 8), two = at(27, 8), zero = at(4, 8);
  EXPECT_TRUE(one[0] > 150 && one[1] < 60 && one[2] < 60) << to_string(one);
  EXPECT_TRUE(two[2] > 150 && two[0] < 60 && two[1] < 60) << to_string(two);
  EXPECT_TRUE(is_background(zero)) << to_string(zero);

  test::ScopedScriptedDialogs scripted;
  std::vector<LabelColor> start;
  for (const auto& row : table) start.push_back({row[0], row[1], row[2]});
  LabelColormapDialog dialog(start);
  // The scripted colour is queued before button 1 is clicked; the edited table must then draw
  // label 1 green.
  scripted->colors.push_back(QColor(0, 255, 0));
  dialog._color_buttons[1]->click();
  DepthPainter::ColorTable edited;
  // Each LabelColor is copied component by component into the painter's table row.
  for (const LabelColor& c : dialog.label_colors()) edited.push_back({c[0], c[1], c[2]});
  painter->update_colormap(DepthPainter::ColormapChoice{.mode = QStringLiteral("label"), .colors = edited});
  const Rgb green = at(16, 8);
  EXPECT_TRUE(green[1] > 150 && green[0] < 60 && green[2] < 60) << to_string(green);
  save_if_asked("slice_labels.png");
}

}  // namespace
}  // namespace kestrel
