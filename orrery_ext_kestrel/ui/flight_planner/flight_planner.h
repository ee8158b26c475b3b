#pragma once
// The key-frame editor: a top-level window, child of the main window, in which the user records
// anchors (camera and every volume's state), orders, groups and removes them, inserts preset
// movies, edits the selected anchor, previews the path in the main 3D view, hands it to the
// movie export and saves or loads it. It holds no scene of its own: it reaches the main window
// through the FlightScene its Qt parent implements, at the time of use.
//
// The implementation is split by concern: window and list pane (window_layout.cpp), detail
// tabs (detail_tabs.cpp), list rows and selection (anchor_rows.cpp), list commands
// (anchor_commands.cpp), path files (path_files.cpp), preview and movie hand-off
// (preview_controls.cpp), scene hand-offs (scene_bridge.cpp), detail loading
// (detail_loading.cpp), detail edits (detail_edits.cpp), quick camera and view presets
// (quick_camera.cpp).

#include <QLoggingCategory>
#include <QStringList>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stack_painter/clip_types.h"
#include "ui/flight_planner/anchor_record.h"
#include "ui/flight_planner/frame_list.h"
#include "ui/flight_planner/preset_tables.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QPoint;
class QScrollArea;
class QTabWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

Q_DECLARE_LOGGING_CATEGORY(lc_flight_planner_window)

namespace kestrel {

class FlightScene;
class _ReorderList;
class _VolumeStateEditor;

class FlightPlanner : public QWidget {
  Q_OBJECT

 public:
  // The camera the quick camera controls turn from.
  struct CameraBase {
    Vec3 position;
    Vec3 focal_point;
    Vec3 view_up;
  };

  explicit FlightPlanner(QWidget* parent = nullptr);
  ~FlightPlanner() override;
  FlightPlanner(const FlightPlanner&) = delete;
  FlightPlanner& operator=(const FlightPlanner&) = delete;

  // A copy of the anchors in play order.
  std::vector<AnchorRecord> anchors() const { return _anchors; }

  // ---- state ----
  std::vector<AnchorRecord> _anchors;
  bool _detail_loading = false;
  std::map<int, _VolumeStateEditor*> _vol_editors;
  std::optional<CameraBase> _cam_base;
  int _group_counter = 0;
  QTimer* _preview_timer = nullptr;
  std::vector<PreviewFrame> _preview_frames;
  std::size_t _preview_index = 0;
  int _preview_interval_ms = PREVIEW_INTERVAL_MS;

  // ---- widgets (children of the window through its layouts) ----
  _ReorderList* _list = nullptr;
  QToolButton* _preset_btn = nullptr;
  QTabWidget* _detail_tabs = nullptr;
  QDoubleSpinBox* _dwell_sp = nullptr;
  QDoubleSpinBox* _duration_sp = nullptr;
  QComboBox* _easing_cb = nullptr;
  QCheckBox* _loop_cb = nullptr;
  QLabel* _cam_pos_label = nullptr;
  QLabel* _cam_fp_label = nullptr;
  QLabel* _cam_up_label = nullptr;
  QDoubleSpinBox* _qrot_x = nullptr;
  QDoubleSpinBox* _qrot_y = nullptr;
  QDoubleSpinBox* _qrot_z = nullptr;
  QDoubleSpinBox* _qdist = nullptr;
  QScrollArea* _vol_scroll = nullptr;
  QWidget* _vol_container = nullptr;
  QVBoxLayout* _vol_container_layout = nullptr;
  QLabel* _no_anchor_label = nullptr;

  // ---- construction ----
  void _build_ui();
  QWidget* _build_detail_tabs();
  void _set_detail_enabled(bool enabled);

  // ---- detail panel ----
  void _rebuild_vol_editors(const VolumeStates& volume_states);
  void _load_anchor_to_detail(const AnchorRecord& anchor);
  // One titled state editor per volume state of a volume the window has, filled from it.
  void _load_vol_editors(const VolumeStates& states);
  // Title of the state editor of one volume, from the name the main window shows for it.
  QString _volume_editor_title(int volume_index) const;

  // ---- scene hand-offs ----
  AnchorRecord _snapshot_scene() const;
  void _apply_anchor_to_view(const AnchorRecord& anchor);
  std::vector<AnchorRecord> _make_preset_anchors(const QString& preset);
  void _preview_vol_states(const VolumeStates& volume_states);
  std::vector<PreviewFrame> _build_frame_list() const;
  void _preview_step();
  // The main window removed the volume at `volume_index`: every anchor drops its state and the
  // states of later volumes move one index down, as the window's own maps do.
  void _on_volume_removed(int volume_index);

  // ---- anchor list rows ----
  void _refresh_list();
  static QString _anchor_label(int i, const AnchorRecord& a);
  // The row texts of `anchors` in order; throws as _anchor_label does.
  static QStringList _anchor_labels(const std::vector<AnchorRecord>& anchors);
  // Replaces every row by `texts` (row i for anchor i) and makes a row current as
  // _refresh_list does.
  void _show_rows(const QStringList& texts);
  void _update_list_item(int idx);
  void _on_list_reordered();
  void _on_selection_changed(int idx);

  // ---- list commands ----
  void _add_anchor();
  void _remove_selected();
  void _insert_preset_movie(const QString& preset);
  std::vector<int> _group_rows(int idx) const;
  void _select_rows(const std::vector<int>& rows);
  void _select_group();
  void _remove_group();
  void _remove_all();
  void _duplicate_selected();
  void _move_up();
  void _move_down();
  // The list's context menu as it would be shown now (the caller owns it).
  QMenu* _build_ctx_menu();
  void _show_ctx_menu(const QPoint& pos);

  // ---- detail edits ----
  void _on_cam_prop_changed();
  void _on_vol_state_changed();
  void _recapture_camera();
  void _recapture_volumes();
  void _apply_quick_cam();
  void _set_view_preset(int axis, int sign);

  // ---- files ----
  void _save_anchors();
  void _load_anchors();

  // ---- preview and movie ----
  void _on_preview();
  void _stop_preview();
  void _on_generate();

 private:
  // The main window's scene, or null when the editor has no such parent.
  FlightScene* _scene() const;
  // The anchor at the list's current row, or null when there is none.
  AnchorRecord* _current_anchor();
  // Removes the anchors at `rows` (highest first); rebuilds and disables the detail tabs as
  // the list commands do. Returns whether anything was removed.
  bool _remove_rows(std::vector<int> rows);
  // Shows a new camera pose in the read-outs, the anchor's row and the main 3D view.
  void _show_camera_pose(int idx, const Vec3& position, const Vec3& focal_point, const Vec3& view_up);
};

}  // namespace kestrel
