// The camera-path movie on a real 3D view with a volume: frame count, the camera left at the
// last anchor, the volume given its state back, clipping switched off again.
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "depth_painter/depth_painter.h"
#include "interrupting_writer.h"
#include "orrery/core/nd_array.h"
#include "probe.h"
#include "scan_grid/scan_grid.h"
#include "scan_registry/scan_registry.h"
#include "support/fixtures.h"
#include "ui/flight_planner/anchor_record.h"
#include "ui/flight_planner/volume_state_blend.h"
#include "ui/hub_window/kestrel_extension_widget.h"
#include "ui/scan_card/scan_card.h"

namespace {

using kestrel::AnchorRecord;
using kestrel::KestrelExtensionWidget;
using kestrel::Vec3;
using kestrel::VolumeStateRecord;

// Sample values cycle through 60 to 239 (index 179 gives 239, index 180 wraps back to 60), so no
// voxel is 0; unit spacing and a zero origin put the grid over 0 to 23 on each axis.
std::shared_ptr<kestrel::ScanGrid> cube_grid() {
  auto data = orrery::NdArray::generate<std::uint8_t>({24, 24, 24}, [](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(60 + i % 180);
  });
  return std::make_shared<kestrel::ScanGrid>(data, kestrel::Triple{1, 1, 1}, kestrel::Triple{0, 0, 0});
}

// Every anchor built here looks at {12,12,12}, near the middle of cube_grid's extent, with view-up
// +z, and carries a volume state only under key 0, so it drives the first volume alone.
AnchorRecord anchor(const Vec3& position, double duration, double dwell, VolumeStateRecord state) {
  AnchorRecord a;
  a.set_dwell(dwell);
  a.set_duration(duration);
  a.set_easing("EaseInOut");
  a.set_position(position);
  a.set_focal_point({12, 12, 12});
  a.set_view_up({0, 0, 1});
  a.set_volume_states({{0, std::move(state)}});
  return a;
}

class CameraPathMovieGl : public kestrel::test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // When the base setup has skipped the test, no window is built and the test body does not run.
    if (IsSkipped()) return;
    window = std::make_unique<KestrelExtensionWidget>();
    window->resize(480, 340);
    window->show();
    // The window must be exposed before anything renders, so that the 3D view has a drawable
    // surface; the wait is bounded by the fixture's hang limit.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kestrel::test::hang_limit_ms));
    // Volume 0's renderer is replaced by a painter over the test cube that draws into the window's
    // multi-volume renderer, and the camera is then reset to frame it.
    window->volume_renderers[0] = std::make_unique<kestrel::DepthPainter>(cube_grid(), window->mv_renderer.get());
    window->renderer_3d->ResetCamera();
    // The scripted directory dialog answers with this folder, so it is created first.
    folder = QDir(kestrel::test::temp_dir()).filePath(QStringLiteral("camera_path"));
    QDir().mkpath(folder);
  }
  void TearDown() override { window.reset(); }
  // at() throws rather than reading past the end if volume 0 is gone.
  kestrel::DepthPainter& painter() { return *window->volume_renderers.at(0); }

  std::unique_ptr<KestrelExtensionWidget> window;
  QString folder;
};

TEST_F(CameraPathMovieGl, RecordsEveryFrameAndGivesTheVolumeItsStateBack) {
  // A non-default opacity lets the test tell a restored state from a default one.
  painter().update_render_state({.opacity = 0.8});
  // The path clips the volume and fades it; none of that may outlive the movie.
  VolumeStateRecord faded = kestrel::_capture_volume_state(painter());
  faded.set_number(VolumeStateRecord::OPACITY, 0.2);
  faded.set_bool(VolumeStateRecord::CLIP_PLANE_ENABLED, true);
  faded.set_vec3(VolumeStateRecord::CLIP_PLANE_ORIGIN, {12, 12, 12});
  faded.set_vec3(VolumeStateRecord::CLIP_PLANE_NORMAL, {1, 0, 0});
  // The first anchor keeps the 0.8 opacity and no clipping; only the second fades and clips, so
  // any of that still present at the end came from the path.
  const std::vector<AnchorRecord> anchors{anchor({60, 12, 12}, 0.5, 0.1, kestrel::_capture_volume_state(painter())),
                                          anchor({12, 60, 12}, 2.0, 0.2, faded)};

  kestrel::test::ScopedScriptedDialogs dialogs;
  dialogs->paths.push_back(folder);
  window->on_camera_path_generate(anchors, nullptr);

  ASSERT_FALSE(dialogs->asked.empty());
  ASSERT_EQ(dialogs->asked.back().title, "Movie Saved") << dialogs->asked.back().text.toStdString();
  // The saved-box text carries the movie's path as its second line.
  const QString path = dialogs->asked.back().text.section('\n', 1);
  const auto movie = kestrel::test::probe_movie(path);
  EXPECT_EQ(movie.codec, "h264");
  // At 30 frames a second: the first anchor's 0.5 s transition gives 15 frames, its 0.1 s hold 3,
  // and the last anchor's 0.2 s hold 6. The last anchor's 2.0 s duration adds no frames.
  EXPECT_EQ(movie.frames, 15 + 3 + 6);  // transition, its hold, the final hold
  EXPECT_EQ(window->status_bar->currentMessage(), "Saved movie to " + path);

  // After the movie, the volume is back at 0.8 opacity with clipping off, while the camera stays
  // at the last anchor's position {12,60,12}.
  EXPECT_DOUBLE_EQ(painter().render_state.opacity, 0.8);
  EXPECT_FALSE(painter()._clipping_plane_enabled);
  const double* position = window->renderer_3d->GetActiveCamera()->GetPosition();
  EXPECT_NEAR(position[0], 12.0, 1e-6);
  EXPECT_NEAR(position[1], 60.0, 1e-6);
  EXPECT_NEAR(position[2], 12.0, 1e-6);
}

TEST_F(CameraPathMovieGl, RefusalsAndFailuresAreReportedNotSaved) {
  kestrel::test::ScopedScriptedDialogs dialogs;
  // An empty path raises only the "No anchors" box, with no folder asked for.
  window->on_camera_path_generate(std::vector<AnchorRecord>{}, nullptr);
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(dialogs->asked.back().title, "No anchors");

  // A path whose frame list would run for days is refused before anything is asked or written.
  AnchorRecord endless = anchor({60, 12, 12}, 1e9, 0.0, {});
  window->on_camera_path_generate({endless, anchor({12, 60, 12}, 1, 0, {})}, nullptr);
  EXPECT_EQ(dialogs->asked.back().title, "Error");
  EXPECT_TRUE(dialogs->asked.back().text.startsWith("Failed to export camera-path movie:\n"));
  // No directory dialog has been raised anywhere in this test so far, so the refusal came before
  // any folder was asked for.
  EXPECT_EQ(dialogs->count("directory"), 0);

  // A duration that is not a number fails the export; the frames before stay, the file plays.
  AnchorRecord broken = anchor({12, 60, 12}, 1, 0, {});
  broken.set("duration", "soon");
  dialogs->paths.push_back(folder);
  // The broken anchor is the second of three, and the error names it as anchor 2, counting from
  // one.
  window->on_camera_path_generate({anchor({60, 12, 12}, 0.2, 0, {}), broken, anchor({60, 12, 12}, 1, 0, {})}, nullptr);
  EXPECT_EQ(dialogs->asked.back().title, "Error");
  EXPECT_EQ(dialogs->asked.back().text,
            "Failed to export camera-path movie:\nanchor 2: \"duration\" is not a finite number");
  // Three boxes in all: "No anchors", the refusal and this error; none of them is "Movie Saved".
  EXPECT_EQ(dialogs->count("message"), 3);
}

TEST_F(CameraPathMovieGl, AnglePairsTurnTheCameraSegmentBySegment) {
  kestrel::test::ScopedScriptedDialogs dialogs;
  dialogs->paths.push_back(folder);
  // The overload for angle pairs: two pairs 90 apart in their first value record 60 frames.
  window->on_camera_path_generate(std::vector<kestrel::AnglePair>{{0, 0}, {90, 0}}, nullptr);
  ASSERT_EQ(dialogs->asked.back().title, "Movie Saved");
  EXPECT_EQ(kestrel::test::probe_movie(dialogs->asked.back().text.section('\n', 1)).frames, 60);
}

TEST_F(CameraPathMovieGl, ClosingTheWindowEndsTheRecordingAsAFailureWithTheVolumeRestored) {
  painter().update_render_state({.opacity = 0.8});
  VolumeStateRecord faded = kestrel::_capture_volume_state(painter());
  faded.set_number(VolumeStateRecord::OPACITY, 0.2);
  const std::vector<AnchorRecord> anchors{anchor({60, 12, 12}, 1.0, 0.0, faded), anchor({12, 60, 12}, 1.0, 0.5, faded)};
  int appended = 0;
  // The substitute writer writes no file. Once three frames are in, it schedules a close of the
  // window for the recording's next pass of the event loop.
  window->_movie_writer_factory = [&](const QString&) {
    return std::make_unique<kestrel::test::InterruptingWriter>(
        window.get(), 3, [&] { window->close(); }, appended);
  };
  kestrel::test::ScopedScriptedDialogs dialogs;
  dialogs->paths.push_back(folder);
  window->on_camera_path_generate(anchors, nullptr);

  // Exactly three frames arrive, so no frame is appended once the window has closed.
  EXPECT_EQ(appended, 3) << "frames the view never drew";
  ASSERT_EQ(dialogs->count("message"), 1) << "no Movie Saved box";
  EXPECT_EQ(dialogs->asked.back().title, "Error");
  EXPECT_EQ(dialogs->asked.back().text,
            "Failed to export camera-path movie:\nthe 3D view stopped drawing: its window was closed or lost its "
            "graphics context");
  // Even on this failure the opacity is back at 0.8 and the recording flag is cleared.
  EXPECT_DOUBLE_EQ(painter().render_state.opacity, 0.8);
  EXPECT_FALSE(window->_recording_movie);
}

// A real movie writer that removes volume 0 from the window once `after` frames are in (in the
// recording's next pass of the event loop, where a user's removal would arrive), and notes for
// every later frame whether the volume that remains was drawn.
class RemovingWriter : public kestrel::MovieWriter {
 public:
  RemovingWriter(const QString& path, KestrelExtensionWidget& window, int after, std::vector<bool>& remaining_visible)
      : MovieWriter(path), window_(window), after_(after), remaining_visible_(remaining_visible) {}

  void append_frame(const kestrel::MovieFrame& frame) override {
    // The frame is passed to the real writer first, so every frame is written whatever happens
    // next.
    MovieWriter::append_frame(frame);
    if (++appended_ == after_) {
      // The removal is queued on the window rather than run inside the append, so it arrives
      // between frames as a user's would.
      QTimer::singleShot(0, &window_, [this] { window_.scan_registry->remove_volume(0); });
    } else if (appended_ > after_ && window_.volume_renderers.size() == 1) {
      remaining_visible_.push_back(window_.volume_renderers.at(0)->is_visible());
    }
  }

 private:
  KestrelExtensionWidget& window_;
  int after_;
  // Refers to the test's own vector, which must outlive the writer.
  std::vector<bool>& remaining_visible_;
  int appended_ = 0;
};

class CameraPathRemovalGl : public kestrel::test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    window = std::make_unique<KestrelExtensionWidget>();
    window->resize(480, 340);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kestrel::test::hang_limit_ms));
    folder = QDir(kestrel::test::temp_dir()).filePath(QStringLiteral("camera_path_removal"));
    QDir().mkpath(folder);
  }
  void TearDown() override { window.reset(); }

  std::unique_ptr<KestrelExtensionWidget> window;
  QString folder;
};

// The recording follows a removal as the window does: the volume that remains keeps its own
// states from the path, and ends as its card shows it.
TEST_F(CameraPathRemovalGl, ARemovedVolumeTakesItsStatesWithIt) {
  window->scan_registry->add_volume(cube_grid());
  window->scan_registry->add_volume(cube_grid());
  // Hiding volume 0 through its card gives the two volumes different states, so a mix-up between
  // them can be seen.
  window->scan_cards.at(0)->visibility_button->click();  // volume 0 hidden through its card
  ASSERT_FALSE(window->volume_renderers.at(0)->is_visible());
  VolumeStateRecord shown = kestrel::_capture_volume_state(*window->volume_renderers.at(1));
  shown.set_number(VolumeStateRecord::OPACITY, 0.5);
  const VolumeStateRecord hidden = kestrel::_capture_volume_state(*window->volume_renderers.at(0));
  std::vector<AnchorRecord> anchors{anchor({60, 12, 12}, 0.5, 0.0, hidden), anchor({12, 60, 12}, 0.5, 0.2, hidden)};
  // Volume 1 gets the visible state at 0.5 opacity under key 1. After the removal it becomes index
  // 0, and must not take over the hidden state still stored under key 0.
  for (AnchorRecord& a : anchors) a.volume_states()[1] = shown;

  std::vector<bool> remaining_visible;
  window->_movie_writer_factory = [&](const QString& path) {
    return std::make_unique<RemovingWriter>(path, *window, 3, remaining_visible);
  };
  kestrel::test::ScopedScriptedDialogs dialogs;
  dialogs->paths.push_back(folder);
  window->on_camera_path_generate(anchors, nullptr);

  ASSERT_EQ(dialogs->asked.back().title, "Movie Saved") << dialogs->asked.back().text.toStdString();
  // 15 frames for the 0.5 s transition, none for the zero first hold, and 6 for the final 0.2 s
  // hold.
  EXPECT_EQ(kestrel::test::probe_movie(dialogs->asked.back().text.section('\n', 1)).frames, 15 + 6);
  ASSERT_EQ(window->volume_renderers.size(), 1u);
  // The 18 frames after the third were all noted and all visible, so the removal took effect at
  // once and the remaining volume never drew hidden.
  EXPECT_EQ(remaining_visible, std::vector<bool>(15 + 6 - 3, true));
  const kestrel::DepthPainter& remaining = *window->volume_renderers.at(0);
  const kestrel::ScanCard& card = *window->scan_cards.at(0);
  EXPECT_EQ(remaining.is_visible(), card.visibility_button->isChecked());
  EXPECT_TRUE(remaining.is_visible());
  EXPECT_NEAR(remaining.render_state.opacity, card.opacity_spinbox->value(), 1e-9);
}

}  // namespace
