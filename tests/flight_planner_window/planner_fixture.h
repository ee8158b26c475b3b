/*
 * Stands in for the main window that the key-frame editor talks to through FlightScene and
 * VolumeStateTarget. FakeScene owns a real vtkCamera, a map from volume index to FakePainterState
 * and a map of names. Each flight_volume call wraps one map entry in a new FakeVolume that reads
 * and writes that entry by reference. Renders and movie exports are only counted or recorded, with
 * an optional hook run after each export. PlannerHarness builds the editor as a child of the scene
 * and offers helpers to add anchors at a chosen x and to read the rows.
 */
#pragma once
// A main-window stand-in for the key-frame editor: a real vtkCamera (no view is drawn), fake
// painters whose state the engine reads and writes, volume names, and a recording movie export.

#include <vtkCamera.h>
#include <vtkNew.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QString>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/reorder_list.h"
#include "ui/flight_planner/volume_state_target.h"

namespace kestrel::test {

// What one fake painter holds.
struct FakePainterState {
  // refreshes counts clipping refreshes and free-box crops; fail_capture makes visible() throw.
  bool visible = true;
  double opacity = 1.0, low = 0.0, high = 255.0;
  bool plane_on = false, axis_on = false, free_box_on = false;
  WorldPlane plane{};
  std::optional<Bounds6> axis_bounds;
  Bounds6 applied_axis_bounds{};
  std::optional<Bounds6> free_box_bounds;
  int refreshes = 0;
  bool fail_capture = false;
};

// Holds a reference to a FakePainterState, so the state must outlive it; std::map entries stay in
// place while other entries are added.
class FakeVolume final : public VolumeStateTarget {
 public:
  explicit FakeVolume(FakePainterState& s) : s_(s) {}
  bool visible() const override {
    // Only this getter checks fail_capture, so any read of visibility fails with this exception.
    if (s_.fail_capture) throw std::runtime_error("painter gone");
    return s_.visible;
  }
  void set_visible(bool visible) override { s_.visible = visible; }
  double opacity() const override { return s_.opacity; }
  double threshold_low() const override { return s_.low; }
  double threshold_high() const override { return s_.high; }
  void update_render_state(double low, double high, double opacity) override {
    s_.low = low;
    s_.high = high;
    s_.opacity = opacity;
  }
  bool clipping_plane_enabled() const override { return s_.plane_on; }
  void set_clipping_plane_enabled(bool enabled) override { s_.plane_on = enabled; }
  WorldPlane clipping_plane() const override { return s_.plane; }
  void set_clipping_plane(const WorldPlane& plane) override { s_.plane = plane; }
  bool axis_clipping_enabled() const override { return s_.axis_on; }
  void set_axis_clipping_enabled(bool enabled) override { s_.axis_on = enabled; }
  std::optional<Bounds6> axis_clipping_bounds() const override { return s_.axis_bounds; }
  // Fixed bounds of 0 to 31 on each axis, whatever the painter's state.
  Bounds6 image_bounds() const override { return {0, 31, 0, 31, 0, 31}; }
  // Applied bounds go to applied_axis_bounds, apart from axis_bounds, so applying never changes
  // what axis_clipping_bounds reports.
  void update_axis_clipping_planes_from_bounds(const Bounds6& bounds) override { s_.applied_axis_bounds = bounds; }
  bool free_box_clipping_enabled() const override { return s_.free_box_on; }
  void set_free_box_clipping_enabled(bool enabled) override { s_.free_box_on = enabled; }
  std::optional<Bounds6> free_box_crop_bounds() const override { return s_.free_box_bounds; }
  // Unlike the axis case, a free-box crop is read back by free_box_crop_bounds and counts as a
  // refresh.
  void apply_free_box_crop_from_bounds(const Bounds6& bounds) override {
    s_.free_box_bounds = bounds;
    ++s_.refreshes;
  }
  void refresh_clipping() override { ++s_.refreshes; }

 private:
  FakePainterState& s_;
};

class FakeScene : public QWidget, public FlightScene {
 public:
  // The camera sits 10 units down -y, looking at the origin with z up; add_at later moves only the
  // position.
  FakeScene() {
    camera->SetPosition(0, -10, 0);
    camera->SetFocalPoint(0, 0, 0);
    camera->SetViewUp(0, 0, 1);
  }

  // Setting has_camera to false makes the scene report no 3D view.
  vtkCamera* flight_camera() override { return has_camera ? camera.GetPointer() : nullptr; }
  // There is no render window; nothing is drawn.
  vtkRenderWindow* flight_render_window() override { return nullptr; }
  // Indices come in ascending order, since std::map keeps its keys sorted.
  std::vector<int> flight_volume_indices() override {
    std::vector<int> indices;
    for (auto& [index, state] : painters) indices.push_back(index);
    return indices;
  }
  // A fresh FakeVolume per call, bound to that painter's entry; an unknown index gives nullptr.
  std::unique_ptr<VolumeStateTarget> flight_volume(int volume_index) override {
    auto it = painters.find(volume_index);
    if (it == painters.end()) return nullptr;
    return std::make_unique<FakeVolume>(it->second);
  }
  std::optional<QString> flight_volume_name(int volume_index) override {
    auto it = names.find(volume_index);
    if (it == names.end()) return std::nullopt;
    return it->second;
  }
  void flight_render() noexcept override { ++renders; }
  // The anchors are recorded before the hook runs, so a hook that throws still leaves its call in
  // generated.
  void on_camera_path_generate(const std::vector<AnchorRecord>& anchors, vtkRenderWindow*) override {
    generated.push_back(anchors);
    if (on_generate) on_generate();
  }

  vtkNew<vtkCamera> camera;
  bool has_camera = true;
  std::map<int, FakePainterState> painters;
  std::map<int, QString> names;
  int renders = 0;
  std::vector<std::vector<AnchorRecord>> generated;
  std::function<void()> on_generate;
};

// The editor as the main window makes it: a child of the scene.
struct PlannerHarness {
  // scene is declared before planner, so it exists when the planner is built with it as parent.
  PlannerHarness() : planner(new FlightPlanner(&scene)) {}
  // Deleting the planner first, while the scene still exists, removes it from the scene's
  // children, so the QWidget destructor does not delete it again.
  ~PlannerHarness() { delete planner; }

  // The editor's anchors' positions, x only: enough to tell them apart in order.
  std::vector<double> xs() const {
    std::vector<double> values;
    for (const AnchorRecord& anchor : planner->_anchors) values.push_back(anchor.position().value()[0]);
    return values;
  }
  // Adds an anchor with the camera at (x, -10, 0).
  void add_at(double x) {
    scene.camera->SetPosition(x, -10, 0);
    planner->_add_anchor();
  }
  QString row(int i) const { return planner->_list->item(i)->text(); }
  std::vector<int> selected_rows() const {
    std::vector<int> rows;
    for (int i = 0; i < planner->_list->count(); ++i)
      if (planner->_list->item(i)->isSelected()) rows.push_back(i);
    return rows;
  }

  FakeScene scene;
  FlightPlanner* planner;
};

}  // namespace kestrel::test
