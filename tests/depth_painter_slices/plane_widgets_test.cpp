// The three plane widgets: where they start, the shared lookup table and its window, plane drags
// written back to the slice positions, and letting go of everything.
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkWeakPointer.h>

#include <cmath>

#include "orrery/core/logging.h"
#include "slice_fixtures.h"

namespace kestrel {
namespace {

using test::ramp_grid;
using test::SliceHarness;

TEST(SlicePlanes, StartAtTheCentreSliceOfEachAxisSwitchedOff) {
  SliceHarness h(ramp_grid(1, 64, 128));
  ASSERT_EQ(h.painter->_slice_plane_widgets.size(), 3u);
  const int expected[3] = {0, 64, 32};  // axial from nz, sagittal from nx, coronal from ny
  const int orientation[3] = {2, 0, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(h.plane(i)->GetSliceIndex(), expected[i]) << i;
    EXPECT_EQ(h.painter->get_slice_index(i), expected[i]) << i;
    EXPECT_EQ(h.plane(i)->GetPlaneOrientation(), orientation[i]);
    EXPECT_FALSE(h.plane(i)->GetEnabled());
    EXPECT_EQ(h.plane(i)->GetLookupTable(), h.painter->_slice_lut.GetPointer());
  }
}

TEST(SlicePlanes, WithoutAnyInteractorOnlyWarn) {
  SliceHarness h(ramp_grid(4, 4, 4), /*build=*/false);
  orrery::ScopedLogCapture capture;
  h.painter->slice_render_pipeline(nullptr);
  h.painter->create_slice_control_widgets(h.window);
  EXPECT_EQ(capture.count_containing("No interactor available for slice plane widgets"), 1);
  EXPECT_EQ(capture.count_containing("No interactor available for slice control widgets"), 1);
  EXPECT_TRUE(h.painter->_slice_plane_widgets.empty());
  EXPECT_TRUE(h.painter->_slice_position_sliders.empty());
  EXPECT_EQ(h.painter->_slice_lut, nullptr);
  EXPECT_EQ(h.painter->_render_window_for_buttons, nullptr);
}

TEST(SlicePlanes, RebuildingWithoutInteractorUsesTheStoredOneAndDropsTheOldPlanes) {
  SliceHarness h(ramp_grid(8, 8, 8));
  vtkWeakPointer<vtkImagePlaneWidget> old_plane = h.plane(0);
  h.painter->slice_render_pipeline(nullptr);
  ASSERT_EQ(h.painter->_slice_plane_widgets.size(), 3u);
  EXPECT_EQ(h.plane(0)->GetInteractor(), h.interactor.GetPointer());
  EXPECT_EQ(old_plane, nullptr);  // nothing else held it
}

TEST(SliceLookupTable, SamplesTheColourFunctionOverTheDataRangeFullyOpaque) {
  SliceHarness h(ramp_grid(4, 4, 4), /*build=*/false);
  // Red at 10 and green at 20, so the samples differ across the data range.
  h.painter->color_tf->RemoveAllPoints();
  h.painter->color_tf->AddRGBPoint(10.0, 1.0, 0.0, 0.0);
  h.painter->color_tf->AddRGBPoint(20.0, 0.0, 1.0, 0.0);
  h.painter->_update_slice_lut();  // before any plane: only the table
  ASSERT_TRUE(h.painter->_slice_lut);
  const auto [lo, hi] = h.grid->data_range();
  for (int i : {0, 51, 128, 255}) {
    double rgba[4];
    h.painter->_slice_lut->GetTableValue(i, rgba);
    double expected[3];
    h.painter->color_tf->GetColor(lo + i / 255.0 * (hi - lo), expected);
    EXPECT_NEAR(rgba[0], expected[0], 1e-9) << i;
    EXPECT_NEAR(rgba[1], expected[1], 1e-9) << i;
    EXPECT_DOUBLE_EQ(rgba[3], 1.0);
  }
}

TEST(SliceWindow, ThresholdsGiveEachPlaneItsWindowAndLevel) {
  SliceHarness h(ramp_grid(8, 8, 8), /*build=*/false);
  h.painter->render_state.lower = 40.0;
  h.painter->render_state.upper = 200.0;
  h.painter->slice_render_pipeline(h.interactor);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(h.plane(i)->GetWindow(), 160.0);
    EXPECT_DOUBLE_EQ(h.plane(i)->GetLevel(), 120.0);
  }
  EXPECT_DOUBLE_EQ(h.painter->_slice_lut->GetRange()[0], 40.0);
  EXPECT_DOUBLE_EQ(h.painter->_slice_lut->GetRange()[1], 200.0);
}

TEST(SliceWindow, AColourMapChangeKeepsTheThresholdContrast) {
  SliceHarness h(ramp_grid(8, 8, 8));
  h.painter->update_render_mode("slice");
  h.painter->update_render_state({.low = 150.0, .high = 255.0});
  h.painter->update_colormap(DepthPainter::ColorTable{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  EXPECT_DOUBLE_EQ(h.painter->_slice_lut->GetRange()[0], 150.0);
  EXPECT_DOUBLE_EQ(h.painter->_slice_lut->GetRange()[1], 255.0);
  // Also when the map changed outside slice mode and the mode comes back with the same window.
  h.painter->update_render_mode("volume");
  h.painter->sync_transfer_functions_to_data_range();
  h.painter->update_render_state({.low = 150.0, .high = 255.0});
  h.painter->update_render_mode("slice");
  EXPECT_DOUBLE_EQ(h.painter->_slice_lut->GetRange()[0], 150.0);
}

// Label volumes of 3 and of 8 labels (data ranges 0..2 and 0..7) in distinct colours: each
// label keeps its own colour at the painter's starting thresholds and at any others.
TEST(SliceWindow, ALabelVolumeKeepsOneColourPerLabelAtAnyThresholds) {
  const DepthPainter::ColorTable palette{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 0},
                                         {0, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 0.5, 0}};
  for (const int labels : {3, 8}) {
    SCOPED_TRACE(labels);
    auto grid = std::make_shared<ScanGrid>(test::ramp_array(8, 8, 8, labels));
    SliceHarness h(grid);
    const DepthPainter::ColorTable table(palette.begin(), palette.begin() + labels);
    h.painter->update_colormap(DepthPainter::ColormapChoice{.mode = QStringLiteral("label"), .colors = table});
    h.painter->update_render_mode("slice");
    for (const auto& [low, high] : {std::pair{h.painter->render_state.lower, h.painter->render_state.upper},
                                    std::pair{1.0, 2.0}, std::pair{0.0, 1.0}}) {
      h.painter->update_render_state({.low = low, .high = high});
      for (int label = 0; label < labels; ++label) {
        double rgb[3];
        h.painter->_slice_lut->GetColor(label, rgb);
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(rgb[c], table[std::size_t(label)][std::size_t(c)], 1.0 / 255.0)
              << "label " << label << " thresholds " << low << ".." << high;
      }
    }
  }
}

TEST(SliceWindow, AContinuousMapAfterALabelMapIsWindowedAgain) {
  SliceHarness h(std::make_shared<ScanGrid>(test::ramp_array(6, 6, 6, 3)));
  h.painter->update_render_mode("slice");
  h.painter->update_colormap(DepthPainter::ColormapChoice{.mode = QStringLiteral("label"),
                                                          .colors = DepthPainter::ColorTable{{0, 0, 0}, {1, 0, 0}}});
  h.painter->update_colormap(DepthPainter::ColorTable{{0, 0, 0}, {1, 1, 1}});
  h.painter->update_render_state({.low = 0.5, .high = 1.5});
  EXPECT_DOUBLE_EQ(h.painter->_slice_lut->GetRange()[0], 0.5);
  EXPECT_DOUBLE_EQ(h.painter->_slice_lut->GetRange()[1], 1.5);
  EXPECT_FALSE(h.plane(0)->GetUserControlledLookupTable());
}

// A corner drag with the slice-motion button spins the plane and makes it oblique, after which
// VTK reports slice 0 for it; the stored position and the slider must keep the real index.
TEST(PlaneDrag, AMarginSpinKeepsTheSliceIndexAndTheSlider) {
  SliceHarness h(ramp_grid(20, 20, 20));
  h.painter->set_slice_index(0, 13);
  h.drag_slider(h.painter->_slice_position_sliders[0], 13.0);
  h.plane(0)->On();  // only the plane: unrendered sliders cannot take a press

  vtkCamera* camera = h.renderer->GetActiveCamera();
  camera->SetFocalPoint(10, 10, 13);
  camera->SetPosition(10, 10, 100);
  camera->SetViewUp(0, 1, 0);
  h.renderer->ResetCameraClippingRange();
  const auto display_of = [&](double x, double y, double z) {
    h.renderer->SetWorldPoint(x, y, z, 1.0);
    h.renderer->WorldToDisplay();
    const double* d = h.renderer->GetDisplayPoint();
    return std::array<int, 2>{static_cast<int>(std::lround(d[0])), static_cast<int>(std::lround(d[1]))};
  };
  const auto send = [&](unsigned long event, std::array<int, 2> at) {
    h.interactor->SetEventInformation(at[0], at[1]);
    h.interactor->InvokeEvent(event);
  };
  // Inside the corner margin of the axial plane (which covers 0..20 in x and y).
  send(vtkCommand::LeftButtonPressEvent, display_of(19.6, 19.6, 13.0));
  send(vtkCommand::MouseMoveEvent, display_of(14.0, 19.6, 13.0));
  send(vtkCommand::MouseMoveEvent, display_of(8.0, 19.0, 13.0));
  send(vtkCommand::LeftButtonReleaseEvent, display_of(8.0, 19.0, 13.0));

  ASSERT_EQ(h.plane(0)->GetPlaneOrientation(), 3) << "the drag did not spin the plane";
  EXPECT_EQ(h.plane(0)->GetSliceIndex(), 0);  // VTK's own index is useless now
  EXPECT_EQ(h.painter->_slice_current_positions[0], 13);
  EXPECT_EQ(h.painter->get_slice_index(0), 13);
  EXPECT_DOUBLE_EQ(h.position_rep(0)->GetValue(), 13.0);

  // The next rotation turns the plane where it stands, not at slice 0.
  h.painter->set_slice_rotation(0, 30.0);
  EXPECT_NEAR(h.plane(0)->GetCenter()[2], 13.0, 1e-9);
}

TEST(PlaneDrag, SyncWritesTheIndexAndIgnoresPlanesThatDoNotExist) {
  SliceHarness h(ramp_grid(20, 20, 20), /*build=*/false);
  h.painter->slice_render_pipeline(h.interactor);  // no sliders
  h.plane(1)->SetSliceIndex(7);
  h.plane(1)->InvokeEvent(vtkCommand::InteractionEvent);
  EXPECT_EQ(h.painter->_slice_current_positions, (std::array<int, 3>{10, 7, 10}));
  h.painter->_sync_slider_from_plane(3);
  h.painter->_sync_slider_from_plane(-1);
  EXPECT_EQ(h.painter->_slice_current_positions, (std::array<int, 3>{10, 7, 10}));
}

TEST(SliceDisposal, LeavesNoWidgetAndNoObserverBehind) {
  auto h = std::make_unique<SliceHarness>(ramp_grid(8, 8, 8));
  vtkSmartPointer<vtkCommand> resize = h->painter->_slice_resize_observer.command();
  ASSERT_TRUE(resize && h->interactor->HasObserver(vtkCommand::ModifiedEvent, resize));
  std::vector<vtkWeakPointer<vtkInteractorObserver>> widgets;
  for (const auto& w : h->painter->_slice_plane_widgets) widgets.emplace_back(w);
  for (const auto& w : h->painter->_slice_position_sliders) widgets.emplace_back(w);
  for (const auto& w : h->painter->_rotation_reset_buttons) widgets.emplace_back(w);
  vtkLookupTable* lut = h->painter->_slice_lut;

  h->painter->_dispose_slice_widgets();
  EXPECT_FALSE(h->interactor->HasObserver(vtkCommand::ModifiedEvent, resize));
  for (const auto& w : widgets) EXPECT_EQ(w, nullptr);
  EXPECT_TRUE(h->painter->_slice_plane_widgets.empty());
  EXPECT_TRUE(h->painter->_slice_position_sliders.empty());
  EXPECT_TRUE(h->painter->_slice_rotation_sliders.empty());
  EXPECT_TRUE(h->painter->_position_reset_buttons.empty());
  EXPECT_TRUE(h->painter->_rotation_reset_buttons.empty());
  EXPECT_EQ(h->painter->_slice_lut.GetPointer(), lut);
  EXPECT_EQ(h->painter->_plane_widget_interactor, h->interactor.GetPointer());
  h->painter->_dispose_slice_widgets();  // twice is harmless

  // A painter destroyed without dispose takes its observer along too.
  h->painter->slice_render_pipeline(nullptr);
  h->painter->create_slice_control_widgets(h->window);
  resize = h->painter->_slice_resize_observer.command();
  ASSERT_TRUE(h->interactor->HasObserver(vtkCommand::ModifiedEvent, resize));
  h->painter.reset();
  EXPECT_FALSE(h->interactor->HasObserver(vtkCommand::ModifiedEvent, resize));
  h->interactor->Modified();
}

TEST(SliceDisposal, APainterThatNeverBuiltSliceModeDisposesQuietly) {
  SliceHarness h(ramp_grid(4, 4, 4), /*build=*/false);
  EXPECT_NO_THROW(h.painter->_dispose_slice_widgets());
  EXPECT_TRUE(h.painter->_slice_plane_widgets.empty());
}

}  // namespace
}  // namespace kestrel
