// The painter on screen: each 3D mode draws its volume, clipping cuts the binary volume, and
// slice mode switches its plane widgets with the mode and the visibility.
#include <gtest/gtest.h>
#include <vtkBoxRepresentation.h>
#include <vtkBoxWidget2.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <cmath>

#include "orrery/core/logging.h"
#include "painter_fixtures.h"
#include "painter_gl_scene.h"
#include "support/fixtures.h"

namespace kestrel {
namespace {

using test::Rgb;
using test::to_string;

using test::is_background;
using test::is_lit;

// Each test gets a 32³ ball of radius 10 with value 200 on 0, and the surface and binary actors in
// the renderer. A parallel camera looks down -z at the ball's centre, 15.5 on each axis.
class DepthPainterGl : public test::PainterSceneGl {
 protected:
  void SetUp() override {
    PainterSceneGl::SetUp();
    if (IsSkipped()) return;
    grid = std::make_shared<ScanGrid>(test::ball_array(32, 10.0, 200, 0));
    painter = std::make_unique<DepthPainter>(grid, caster.get());
    renderer->AddActor(painter->_surface_actor);
    renderer->AddVolume(painter->_binary_actor);
    // The threshold of 100 falls between the ball's 200 and the background's 0, so every mode
    // shows the ball as a filled disc.
    painter->update_render_state({.low = 100.0, .high = 255.0, .iso = 100.0, .opacity = 1.0});

    vtkCamera* camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(15.5, 15.5, 15.5);
    camera->SetPosition(15.5, 15.5, 415.5);
    camera->SetViewUp(0, 1, 0);
    camera->SetParallelScale(20.0);
    // The clipping range covers -100..200 on each axis, well around the 0..31 grid.
    renderer->ResetCameraClippingRange(-100, 200, -100, 200, -100, 200);
  }

  void TearDown() override {
    // dispose runs while the props are still in the renderer. The caster is reset last because the
    // painter was given a pointer to it.
    if (painter) painter->dispose();
    if (renderer) renderer->RemoveAllViewProps();
    painter.reset();
    caster.reset();
  }

  // Projects a world point at the ball's middle depth, z = 15.5, to display coordinates, rounds it
  // to the nearest pixel and reads that pixel's colour.
  Rgb at(double x, double y) {
    renderer->SetWorldPoint(x, y, 15.5, 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    return test::read_pixel(window, static_cast<int>(std::lround(d[0])), static_cast<int>(std::lround(d[1])));
  }

  std::shared_ptr<ScanGrid> grid;
  std::unique_ptr<DepthPainter> painter;
};

TEST_F(DepthPainterGl, EveryPropModeDrawsTheBallAndNothingAroundIt) {
  for (const char* mode : {"volume", "binary", "opaque_surface", "surface", "mesh"}) {
    painter->update_render_mode(mode);
    window->Render();
    // In each mode the ball's centre is lit and the corner at (1,1), outside the radius, shows
    // background.
    EXPECT_TRUE(is_lit(at(15.5, 15.5))) << mode << " " << to_string(at(15.5, 15.5));
    EXPECT_TRUE(is_background(at(1, 1))) << mode << " " << to_string(at(1, 1));
  }
  painter->set_visible(false);
  window->Render();
  EXPECT_TRUE(is_background(at(15.5, 15.5))) << to_string(at(15.5, 15.5));
}

TEST_F(DepthPainterGl, KeepPlaneCutsTheBinaryVolumeAndTheSurface) {
  painter->_clipping_plane->SetOrigin(15.5, 0, 0);
  painter->_clipping_plane->SetNormal(1, 0, 0);  // keep x >= 15.5
  painter->_clipping_plane_enabled = true;
  painter->_refresh_clipping();
  for (const char* mode : {"binary", "opaque_surface"}) {
    painter->update_render_mode(mode);
    window->Render();
    // x = 10 and x = 21 both lie 5.5 from the centre, inside the radius of 10, but only x = 21
    // lies on the kept side of the plane.
    EXPECT_TRUE(is_background(at(10, 15.5))) << mode << " " << to_string(at(10, 15.5));
    EXPECT_TRUE(is_lit(at(21, 15.5))) << mode << " " << to_string(at(21, 15.5));
  }
}

TEST_F(DepthPainterGl, ExcludeBoxRemovesTheMiddleOfTheBinaryVolume) {
  painter->update_render_mode("binary");
  // The box runs through the full depth, -10..40 in z, so the whole centre column is removed. x =
  // 8 is 7.5 from the centre, outside the box but inside the ball, so it stays lit.
  painter->_free_box_crop_bounds = Bounds6{10, 21, 10, 21, -10, 40};
  painter->_free_box_clipping_enabled = true;
  painter->_refresh_clipping();
  window->Render();
  EXPECT_TRUE(is_background(at(15.5, 15.5))) << to_string(at(15.5, 15.5));
  EXPECT_TRUE(is_lit(at(8, 15.5))) << to_string(at(8, 15.5));
}

TEST_F(DepthPainterGl, SlicePlanesFollowModeAndVisibility) {
  window->Render();
  painter->slice_render_pipeline(interactor);
  ASSERT_EQ(painter->_slice_plane_widgets.size(), 3u);
  const auto enabled = [&] {
    int count = 0;
    for (const auto& widget : painter->_slice_plane_widgets) count += widget->GetEnabled() ? 1 : 0;
    return count;
  };
  // slice_render_pipeline creates three widgets but leaves them disabled until slice mode. Hiding
  // the painter or leaving slice mode disables all three again.
  EXPECT_EQ(enabled(), 0);
  painter->update_render_mode("slice");
  EXPECT_EQ(enabled(), 3);
  window->Render();
  EXPECT_TRUE(is_lit(at(15.5, 15.5))) << to_string(at(15.5, 15.5));
  painter->set_visible(false);
  EXPECT_EQ(enabled(), 0);
  painter->set_visible(true);
  painter->update_render_mode("volume");
  EXPECT_EQ(enabled(), 0);

  // Weak pointers become null only when the widgets are destroyed, so this checks that dispose
  // frees them and does more than empty the vector.
  std::vector<vtkWeakPointer<vtkImagePlaneWidget>> widgets;
  for (const auto& widget : painter->_slice_plane_widgets) widgets.emplace_back(widget);
  painter->dispose();
  EXPECT_TRUE(painter->_slice_plane_widgets.empty());
  for (const auto& widget : widgets) EXPECT_EQ(widget, nullptr);
}

TEST_F(DepthPainterGl, SlicePipelineWithoutInteractorOnlyWarns) {
  orrery::ScopedLogCapture capture;
  painter->slice_render_pipeline(nullptr);
  // A null interactor logs exactly one warning and creates no widgets.
  EXPECT_EQ(capture.count_containing("No interactor available for slice plane widgets"), 1);
  EXPECT_TRUE(painter->_slice_plane_widgets.empty());
}

TEST_F(DepthPainterGl, ClippingHandlesShowOnlyInVisible3dModes) {
  window->Render();
  auto box = vtkSmartPointer<vtkBoxWidget2>::New();
  box->SetInteractor(interactor);
  box->GetRepresentation()->PlaceWidget(grid->get_vtk_image_data()->GetBounds());
  painter->_axis_clipping_widget = box;
  painter->_axis_clipping_enabled = true;
  painter->_update_clipping_widget_visibility();
  // The box is enabled only while axis clipping is on, the painter is visible, the mode is a 3D
  // mode other than slice, and _clipping_plane_visible is set.
  EXPECT_TRUE(box->GetEnabled());
  painter->update_render_mode("slice");
  EXPECT_FALSE(box->GetEnabled());
  painter->update_render_mode("binary");
  EXPECT_TRUE(box->GetEnabled());
  painter->set_visible(false);
  EXPECT_FALSE(box->GetEnabled());
  painter->set_visible(true);
  painter->_clipping_plane_visible = false;
  painter->_update_clipping_widget_visibility();
  EXPECT_FALSE(box->GetEnabled());

  painter->dispose();
  // dispose drops the widget, turns axis clipping off and detaches the box from the interactor.
  EXPECT_EQ(painter->_axis_clipping_widget, nullptr);
  EXPECT_FALSE(painter->_axis_clipping_enabled);
  EXPECT_EQ(box->GetInteractor(), nullptr);
}

}  // namespace
}  // namespace kestrel
