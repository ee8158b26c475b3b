/*
 * Stands in for the engine's scene and its volumes, so tests can watch what the key-frame engine
 * reads and writes without a renderer. FakeScene owns one FakePainterState per volume index in an
 * ordered map. Each flight_volume call wraps that entry in a new FakePainter that holds it by
 * reference, so every write lands in the map for the test to inspect afterwards. Flags in the
 * state make particular getters or setters throw, and counters record renders, refreshes,
 * generated paths and the order of some calls.
 */
#pragma once
// A painter and a main window as the key-frame engine sees them, recording what it is told.

#include <vtkCamera.h>
#include <vtkNew.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/volume_state_record.h"
#include "ui/flight_planner/volume_state_target.h"

namespace kestrel::test {

// By default the volume is visible and fully opaque with thresholds 0–255, all clipping is off,
// the plane passes through the origin facing +z, and the image spans 0–19 on each axis.
struct FakePainterState {
  bool visible = true;
  double opacity = 1.0, low = 0.0, high = 255.0;
  bool plane_on = false, axis_on = false, free_box_on = false;
  WorldPlane plane{{0, 0, 0}, {0, 0, 1}};
  // The bounds the axis widget reports are kept apart from the bounds the engine last wrote, so a
  // test can tell a read from a write.
  std::optional<Bounds6> axis_widget_bounds;
  std::optional<Bounds6> axis_planes;  // last bounds the box planes were placed on
  std::optional<Bounds6> crop;
  bool image_readable = true;
  Bounds6 image{0, 19, 0, 19, 0, 19};
  // When set, update_render_state and clipping_plane throw, just as image_bounds throws when
  // image_readable is false.
  bool fail_render_state = false;
  bool fail_capture = false;
  int refreshes = 0;
  // Only set_visible, update_render_state and refresh_clipping add entries. The clip-flag setters
  // change state silently.
  std::vector<std::string> calls;
};

class FakePainter final : public VolumeStateTarget {
 public:
  // The state must outlive the painter, which holds only a reference to it. In FakeScene the state
  // is a map entry.
  explicit FakePainter(FakePainterState& state) : s(state) {}
  bool visible() const override { return s.visible; }
  void set_visible(bool v) override { s.visible = v, s.calls.push_back("set_visible"); }
  double opacity() const override { return s.opacity; }
  double threshold_low() const override { return s.low; }
  double threshold_high() const override { return s.high; }
  void update_render_state(double low, double high, double opacity) override {
    // The throw comes before any assignment, so a failed update leaves the thresholds, opacity and
    // call log unchanged.
    if (s.fail_render_state) throw std::runtime_error("render state failed");
    s.low = low, s.high = high, s.opacity = opacity, s.calls.push_back("update_render_state");
  }
  bool clipping_plane_enabled() const override { return s.plane_on; }
  void set_clipping_plane_enabled(bool on) override { s.plane_on = on; }
  WorldPlane clipping_plane() const override {
    if (s.fail_capture) throw std::runtime_error("no clipping plane");
    return s.plane;
  }
  void set_clipping_plane(const WorldPlane& plane) override { s.plane = plane; }
  bool axis_clipping_enabled() const override { return s.axis_on; }
  void set_axis_clipping_enabled(bool on) override { s.axis_on = on; }
  std::optional<Bounds6> axis_clipping_bounds() const override { return s.axis_widget_bounds; }
  Bounds6 image_bounds() const override {
    if (!s.image_readable) throw std::runtime_error("no image");
    return s.image;
  }
  void update_axis_clipping_planes_from_bounds(const Bounds6& b) override { s.axis_planes = b; }
  bool free_box_clipping_enabled() const override { return s.free_box_on; }
  void set_free_box_clipping_enabled(bool on) override { s.free_box_on = on; }
  std::optional<Bounds6> free_box_crop_bounds() const override { return s.crop; }
  // Writing a crop refreshes the clipping once, adding one refresh and one log entry per call.
  void apply_free_box_crop_from_bounds(const Bounds6& b) override {
    s.crop = b;
    refresh_clipping();
  }
  void refresh_clipping() override { ++s.refreshes, s.calls.push_back("refresh_clipping"); }

 private:
  FakePainterState& s;
};

class FakeScene final : public FlightScene {
 public:
  vtkNew<vtkCamera> camera;
  // Setting has_camera to false makes flight_camera return null, so the no-camera path can be
  // tested.
  bool has_camera = true;
  std::map<int, FakePainterState> painters;
  int renders = 0;
  std::vector<std::vector<AnchorRecord>> generated;

  vtkCamera* flight_camera() override { return has_camera ? camera.GetPointer() : nullptr; }
  vtkRenderWindow* flight_render_window() override { return nullptr; }
  // Indices come out in ascending order because the map is ordered by key.
  std::vector<int> flight_volume_indices() override {
    std::vector<int> indices;
    for (const auto& entry : painters) indices.push_back(entry.first);
    return indices;
  }
  // An unknown index yields null. A known one gets a new wrapper over the same stored state.
  std::unique_ptr<VolumeStateTarget> flight_volume(int index) override {
    const auto it = painters.find(index);
    if (it == painters.end()) return nullptr;
    return std::make_unique<FakePainter>(it->second);
  }
  // Known indices are named "volume N"; unknown ones have no name.
  std::optional<QString> flight_volume_name(int index) override {
    if (!painters.contains(index)) return std::nullopt;
    return QStringLiteral("volume %1").arg(index);
  }
  void flight_render() noexcept override { ++renders; }
  // Each call stores its own copy of the anchor list, in call order.
  void on_camera_path_generate(const std::vector<AnchorRecord>& anchors, vtkRenderWindow*) override {
    generated.push_back(anchors);
  }
};

// A full record as a capture writes it.
inline VolumeStateRecord full_record(double opacity, double low, double high) {
  // Every field a capture writes is filled in: clipping disabled, the plane matching
  // FakePainterState's default, unit axis bounds and all-zero crop bounds.
  VolumeStateRecord r;
  r.set_bool(VolumeStateRecord::VISIBLE, true);
  r.set_number(VolumeStateRecord::OPACITY, opacity);
  r.set_number(VolumeStateRecord::THRESHOLD_LOW, low);
  r.set_number(VolumeStateRecord::THRESHOLD_HIGH, high);
  r.set_bool(VolumeStateRecord::CLIP_PLANE_ENABLED, false);
  r.set_vec3(VolumeStateRecord::CLIP_PLANE_ORIGIN, {0, 0, 0});
  r.set_vec3(VolumeStateRecord::CLIP_PLANE_NORMAL, {0, 0, 1});
  r.set_bool(VolumeStateRecord::AXIS_CLIP_ENABLED, false);
  r.set_bounds(VolumeStateRecord::AXIS_CLIP_BOUNDS, {0, 1, 0, 1, 0, 1});
  r.set_bool(VolumeStateRecord::FREE_BOX_CLIP_ENABLED, false);
  r.set_bounds(VolumeStateRecord::FREE_BOX_CROP_BOUNDS, {0, 0, 0, 0, 0, 0});
  // All five interpolation flags are switched on, so every group takes part in blending.
  for (auto key :
       {VolumeStateRecord::INTERP_OPACITY, VolumeStateRecord::INTERP_THRESHOLD, VolumeStateRecord::INTERP_CLIP_PLANE,
        VolumeStateRecord::INTERP_AXIS_CLIP, VolumeStateRecord::INTERP_FREE_BOX_CLIP}) {
    r.set_bool(key, true);
  }
  return r;
}

}  // namespace kestrel::test
