#pragma once
// The main window of the viewer: tab tool bar and list header, the 3D view and the volume list
// in docks, the status bar. It owns the registry of loaded volumes, one painter and one card per
// volume, the single renderer of the 3D view, the joint ray caster and the transparent-surface
// pass. The implementation is split by concern (construction, layout, view set-up, mouse,
// render coalescing, view commands, window chrome).

#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkSmartPointer.h>

#include <QLoggingCategory>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "depth_painter/depth_painter.h"
#include "qvtk/QVTKRenderWindowInteractor.h"
#include "ui/flight_planner/flight_scene.h"
#include "ui/hub_window/movie_export.h"
#include "veil_layering/veil_layering.h"

class QContextMenuEvent;
class QDockWidget;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDropEvent;
class QMainWindow;
class QMenu;
class QProgressBar;
class QStatusBar;
class QTabWidget;
class QTimer;
class vtkActor;
class vtkCamera;
class vtkCameraOrientationWidget;
class vtkRenderWindow;
class vtkRenderer;

Q_DECLARE_LOGGING_CATEGORY(lc_hub_window)

namespace kestrel {

class DisplayTabWidget;
class DragColumn;
class FileTabWidget;
class RosterBar;
class ScanCard;
struct ColormapChoice;
class ScanRegistry;
class SettingsTabWidget;
class StackPainter;

class KestrelExtensionWidget : public QWidget, public FlightScene {
  Q_OBJECT

 public:
  class RenderInteractor;
  class _RightPanInteractor;

  // Single-shot delay of the render throttle: one render per burst of requests.
  static constexpr int RENDER_THROTTLE_MS = 16;
  // Single-shot delay that gathers opacity changes before they reach the painters.
  static constexpr int STATE_UPDATE_COALESCE_MS = 120;
  // Width of the volume list dock and of the list inside it.
  static constexpr int VOLUME_LIST_WIDTH = 423;

  explicit KestrelExtensionWidget(QWidget* parent = nullptr);
  ~KestrelExtensionWidget() override;
  KestrelExtensionWidget(const KestrelExtensionWidget&) = delete;
  KestrelExtensionWidget& operator=(const KestrelExtensionWidget&) = delete;

  // ---- fields read by name by the rest of the system ----
  const QLoggingCategory& logger;
  std::unique_ptr<ScanRegistry> scan_registry;
  std::map<int, ScanCard*> scan_cards;  // Qt children of the list column
  std::map<int, int> _volume_load_order;
  int _volume_load_counter = 0;
  QString _volume_search_query;

  // Tool-bar row (layout.cpp).
  QWidget* toolbar_widget = nullptr;
  QTabWidget* toolbar_tabs = nullptr;
  FileTabWidget* file_tab = nullptr;
  DisplayTabWidget* display_tab = nullptr;
  SettingsTabWidget* settings_tab = nullptr;
  RosterBar* roster_bar = nullptr;

  // Docks, 3D view widget, list column and status bar (layout.cpp).
  QMainWindow* dock_area = nullptr;
  QDockWidget* dock_3d = nullptr;
  QDockWidget* dock_volume_list = nullptr;
  RenderInteractor* viewport_3d = nullptr;
  vtkSmartPointer<vtkCameraOrientationWidget> cam_orient_manipulator;
  DragColumn* volume_list_container = nullptr;
  QStatusBar* status_bar = nullptr;

  // The 3D scene (view_setup.cpp). The painters are declared after the ray caster they use, so
  // they go first.
  vtkSmartPointer<vtkRenderer> renderer_3d;
  std::unique_ptr<StackPainter> mv_renderer;
  std::map<int, std::unique_ptr<DepthPainter>> volume_renderers;
  std::unique_ptr<VeilLayeringController> _veil_layering;
  vtkSmartPointer<_RightPanInteractor> _vtk_right_pan_style;
  bool _trackball_visible = true;
  vtkSmartPointer<vtkActor> _bounding_box_actor;

  // Opacity coalescing: volumes in the order they were first scheduled since the last flush.
  using PendingStateUpdates = std::vector<std::pair<int, DepthPainter::RenderStateUpdate>>;
  PendingStateUpdates _pending_state_updates;
  QTimer* _state_update_timer = nullptr;

  // Created when first needed.
  QTimer* _render_timer = nullptr;
  QPointer<QProgressBar> _progress_bar;
  QPointer<QWidget> _flight_planner;

  // Whether this platform offers OpenGL contexts; without them the 3D view is not placed in
  // the window.
  static bool opengl_available();
  // The largest side of a 3D texture the view's OpenGL context takes, learnt when the context is
  // ready; none before that and without OpenGL. The view cannot draw a volume wider than this.
  std::optional<int> _max_3d_texture_size;

  // ---- set-up (called once by the constructor) ----
  void _setup_ui();
  void _create_toolbar();
  void _setup_connections();
  void _setup_vtk_3d_view();
  void _setup_state_update_coalescing();

  // ---- render coalescing (render_coalescing.cpp) ----
  // Asks for one render of the 3D view; a burst of requests costs one render.
  void _refresh_all_views();
  void _do_coalesced_render();
  // Renders reached through the throttle (attempted, failed ones included); for diagnostics.
  int coalesced_render_count() const { return _coalesced_renders; }
  // The surface actors the transparent-surface pass draws itself; runs at every render start.
  ActorList _sheen_transparent_surface_actors() const;
  void _update_sheen_surface_renderer();

  // ---- view commands (view_commands.cpp) ----
  void _default_view();
  void _toggle_trackball();
  void _toggle_bounding_box();

  // ---- background, progress bar, icon (window_chrome.cpp) ----
  void _on_background_color_changed(const QString& color);
  QProgressBar* _show_progress_bar(const QString& message = QStringLiteral("Loading..."));
  void _update_progress_bar(int value, const std::optional<QString>& message = std::nullopt);
  void _hide_progress_bar();
  // A report inside a loop of many short steps (the files of a sequence, the frames of a stack):
  // the bar and the text change at once, but the window paints them at most every 100 ms. The
  // report that follows the loop goes through `_update_progress_bar`, painted at once.
  void _update_progress_bar_in_loop(int value, const QString& message);
  // Lets Qt process pending events, paints included, so that a step's text is up before the step
  // runs; inside a loop of many short steps, at most every 100 ms.
  void _process_progress_events();
  static void _process_progress_events_in_loop();
  // Gives the status bar, once, the height it takes while the progress bar is up.
  void _reserve_progress_bar_height();
  void _set_window_icon();
  // Where the optional window icon is looked for: icon.png in the package root.
  static QString _icon_path();

  // ---- scene routing ----
  // Builds the painter of a newly added volume; tests swap in a recording painter.
  using PainterFactory = std::function<std::unique_ptr<DepthPainter>(std::shared_ptr<ScanGrid>, StackPainter*)>;
  static std::unique_ptr<DepthPainter> make_depth_painter(std::shared_ptr<ScanGrid> grid, StackPainter* stack);
  PainterFactory _painter_factory = &KestrelExtensionWidget::make_depth_painter;

  // Scene membership (scene_routing.cpp).
  void _on_scan_registry_event(const QString& event_type, std::optional<int> data);
  void _add_volume_to_scene(int volume_index);
  void _remove_volume_from_scene(int volume_index);
  void _reindex_volumes_after_removal(int removed_index);
  void _on_volume_remove_requested(int volume_index);
  void _connect_card_signals(ScanCard* card);
  void _set_starting_thresholds(ScanCard* card, DepthPainter* painter, ScanGrid& grid);
  // The registry's admission check: throws std::runtime_error, naming the limit, for a volume the
  // 3D view cannot draw. Every loader reports it as its own failure and adds nothing.
  void _refuse_if_view_cannot_draw(const ScanGrid& grid) const;
  // Volumes loaded before the view's context told its limit: a "Volume Too Large" box for each
  // one the view cannot draw.
  void _warn_of_volumes_view_cannot_draw();
  DepthPainter* _painter_at(int volume_index) const;
  ScanCard* _card_at(int volume_index) const;

  // Coalescing, visibility, opacity and thresholds (card_routing.cpp).
  void _schedule_state_update(int volume_index, const DepthPainter::RenderStateUpdate& update);
  void _flush_pending_state_updates();
  void _on_volume_visibility_changed(int volume_index, bool visible);
  void _on_volume_opacity_changed(int volume_index, double opacity);
  void _on_volume_threshold_changed(int volume_index, double min_val, double max_val);

  // Display range and axis transforms (display_routing.cpp).
  void _on_volume_display_range_changed(int volume_index, double min_val, double max_val);
  // After the record's display array changed and the card took its new ranges: the painter's
  // image, transfer functions and threshold, then a render.
  void _draw_new_display_array(int volume_index, ScanGrid& grid);
  void _on_volume_auto_adjust_requested(int volume_index);
  void _on_volume_display_range_reset_requested(int volume_index);
  void _on_volume_axis_transform_requested(int volume_index, const QString& op);

  // Appearance (appearance_routing.cpp).
  void _on_volume_colormap_changed(int volume_index, const ColormapChoice& choice);
  void _on_volume_blend_mode_changed(int volume_index, const QString& mode);
  void _on_volume_render_mode_changed(int volume_index, const QString& mode);
  void _on_volume_step_changed(int volume_index, int step);
  void _on_light_mode_changed(int volume_index, const QString& mode);
  void _on_ambient_changed(int volume_index, double value);
  void _on_diffuse_changed(int volume_index, double value);
  void _on_specular_changed(int volume_index, double value);
  void _on_specular_power_changed(int volume_index, double value);
  void _on_backface_culling_changed(int volume_index, bool enabled);
  void _on_edge_visibility_changed(int volume_index, bool enabled);
  void _on_scalar_visibility_changed(int volume_index, bool enabled);

  // List summary, search, folding, show and hide all (volume_list.cpp).
  void _update_volume_list_summary();
  void _apply_volume_search_filter();
  void _on_volume_list_search(const QString& query);
  void _on_volume_list_expand_all();
  void _on_volume_list_collapse_all();
  void _on_volume_list_show_all();
  void _on_volume_list_hide_all();

  // Sorting and rendering order (render_order.cpp).
  void _on_volume_list_sort(const QString& sort_id);
  void _sync_volume_render_order(const std::vector<int>& ordered_indices);
  void _on_volume_order_changed(int old_index, int new_index);

  // ---- clipping routing: slots of the card's clipping signals ----
  void _on_clipping_plane_changed(int volume_index, bool enabled);
  void _on_axis_clipping_changed(int volume_index, bool enabled);
  void _on_clipping_plane_visibility_changed(int volume_index, bool visible);
  void _on_clip_reset_requested(int volume_index);
  void _on_axis_clip_reset_requested(int volume_index);
  void _on_free_box_clipping_changed(int volume_index, bool enabled);
  void _on_free_box_clip_reset_requested(int volume_index);

  // ---- volume input and output (load_dialog.cpp, image_sequence.cpp, file_drops.cpp,
  //      workspace_io.cpp, snapshots.cpp) ----
  // Status-bar time-out of the outcome messages of loading and saving.
  static constexpr int IO_MESSAGE_MS = 3000;
  static constexpr const char* LOAD_VOLUME_FILTER =
      "All Supported Formats (*.nii *.nii.gz *.nrrd *.nhdr *.mhd *.mha *.foct *.ioct *.octa *.ssada *.mat *.orb "
      "*.tif *.tiff *.dcm);;NIfTI Files (*.nii *.nii.gz);;NRRD Files (*.nrrd *.nhdr);;Meta Image Files (*.mhd "
      "*.mha);;OCT "
      "Formats (*.foct *.ioct *.octa *.ssada);;MATLAB Files (*.mat);;Orrery HDF5 Files (*.orb);;TIFF Stacks (*.tif "
      "*.tiff);;DICOM Files (*.dcm);;All Files (*.*)";
  static constexpr const char* IMAGE_SEQUENCE_FILTER =
      "Image Files (*.png *.jpg *.tif *.tiff *.bmp *.gif *.webp *.ppm *.dcm);;All Files (*.*)";
  static constexpr const char* SNAPSHOT_FILTER =
      "PNG Image (*.png);;JPEG Image (*.jpg *.jpeg);;TIFF Image (*.tif *.tiff);;All Files (*.*)";

  void _on_load_volume();
  // Removes the volume with the highest registry index; nothing when there is none.
  void _on_unload_volume();
  void _on_load_image_sequence();
  void _on_save_snapshot();
  // Slot of a card's save_to_workspace_requested: the volume's 8-bit display array into the
  // host's workspace under a name the user gives.
  void _on_volume_save_to_workspace_requested(int volume_index);
  // Loads one file as a new volume (image files the loader cannot read as a stack of frames).
  // Throws on failure, having removed its progress bar; shows no box and logs nothing.
  void _load_dropped_file(const QString& file_path);
  // The first free "snapshot.png", "snapshot(1).png", ... in the current folder.
  static QString _suggested_snapshot_path();
  // Hands loader progress to the status-bar progress bar.
  ProgressCallback _progress_callback();

  // ---- movie export and the key-frame editor ----
  void _on_export_movie(const QString& preset = QStringLiteral("spin"));
  void _on_create_camera_path();
  // Tells every key-frame editor that the volume at `removed_index` is gone.
  void _reindex_editor_anchors(int removed_index);
  // The camera steps of a preset motion, one per frame; empty for a key that names no preset.
  static std::vector<MovieOp> _build_movie_ops(const QString& preset, vtkCamera* camera);
  static std::array<double, 3> _rotate_vec(const std::array<double, 3>& v, const std::array<double, 3>& axis,
                                           double deg);
  static void _rotate_camera_about_axis(vtkCamera* camera, const std::array<double, 3>& axis, double deg);
  // Captures the just-rendered picture of `render_window` into `writer`, falling back to a grab
  // of the view widget; false when the capture held no pixels and nothing was appended.
  bool _append_view_frame(MovieWriter& writer, vtkRenderWindow* render_window, bool pad_to_block);
  // Opens each movie file; tests substitute writers (null: the real MP4 writer).
  std::function<std::unique_ptr<MovieWriter>(const QString& path)> _movie_writer_factory;
  // True while a movie is being recorded; a second recording is refused meanwhile.
  bool _recording_movie = false;
  // Records one frame per step into `out_path`, then gives the camera its pose back.
  void _record_preset_movie(vtkCamera* camera, const std::vector<MovieOp>& ops, const QString& out_path);
  // The camera-path movie of azimuth-elevation pairs, and a quick look at such a path.
  void on_camera_path_generate(const std::vector<AnglePair>& pairs, vtkRenderWindow* render_window = nullptr);
  void on_camera_path_preview(const std::vector<AnglePair>& pairs);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  static QString _movie_time_stamp();
  std::unique_ptr<MovieWriter> _open_movie(const QString& path);
  // Shows why, and answers true, when a recording is already under way.
  bool _refuse_if_recording();
  // Shows the "Missing dependency" box, and answers true, when no movie can be written here.
  bool _movie_support_missing();
  // Logs "<prefix>: <reason>" for the exception in flight and shows it in an "Error" box.
  void _report_movie_failure(const QString& prefix) noexcept;
  struct CameraPathRun;
  void _export_camera_path(bool empty, const std::function<void(const CameraPathRun&)>& record,
                           vtkRenderWindow* render_window, double frames);
  void _record_anchor_transition(const CameraPathRun& run, const AnchorRecord& a0, const AnchorRecord& a1,
                                 std::size_t index);
  void _record_final_hold(const CameraPathRun& run, const AnchorRecord& last, std::size_t index);
  void _record_angle_pairs(const CameraPathRun& run, const std::vector<AnglePair>& pairs);

  // Volume input and output.
  bool _load_dicom_series(const QStringList& paths, QString& failure);
  void _load_image_stack(const QStringList& paths);
  void _load_image_stack_fallback(const QString& file_path);
  bool _drop_urls(QDropEvent* event);
  bool _drop_folder(QDropEvent* event, const QString& folder);
  // Removes the progress bar of one dropped file's load, unless a folder walk keeps it up.
  void _end_dropped_file_progress();
  // While a folder walk runs its tries share one progress bar, removed when the walk ends.
  bool _walk_keeps_progress_bar = false;
  // Set while the progress reports come from a loop of many short steps.
  bool _progress_in_loop = false;
  bool _drop_workspace_variable(QDropEvent* event, const QString& text);
  void _load_workspace_array(const QString& name, const orrery::NdArray& array);

  int _coalesced_renders = 0;

  // ---- the scene as the key-frame editor sees it (flight_scene.cpp) ----
 public:
  vtkCamera* flight_camera() override;
  vtkRenderWindow* flight_render_window() override;
  std::vector<int> flight_volume_indices() override;
  std::unique_ptr<VolumeStateTarget> flight_volume(int volume_index) override;
  std::optional<QString> flight_volume_name(int volume_index) override;
  void flight_render() noexcept override;
  void on_camera_path_generate(const std::vector<AnchorRecord>& anchors,
                               vtkRenderWindow* render_window = nullptr) override;
};

// The 3D view widget: pans with a right drag and opens the view's context menu on a right click
// (at the release, since a menu opened at the press would swallow the drag).
class KestrelExtensionWidget::RenderInteractor : public QVTKRenderWindowInteractor {
 public:
  // How long a right drag keeps swallowing context-menu requests: from the moment the pointer
  // crosses the drag threshold, and at least this long after the release.
  static constexpr double DRAG_SUPPRESS_SECONDS = 0.5;
  static constexpr double RELEASE_SUPPRESS_SECONDS = 0.25;

  // `owner` receives the menu's commands; it is not the Qt parent.
  explicit RenderInteractor(KestrelExtensionWidget* owner, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

  KestrelExtensionWidget* const _owner;
  std::optional<QPoint> _right_pressed_pos;
  bool _right_dragged = false;
  // Wall-clock seconds before which a menu request is swallowed; 0.0 when none is.
  double _suppress_context_until = 0.0;
  // Wall-clock seconds; replaceable so the suppression can be checked without waiting.
  std::function<double()> _clock;

  // The view's menu with its four commands, as it would be shown now.
  QMenu* _build_context_menu(QWidget* parent);

  void contextMenuEvent(QContextMenuEvent* event) override;

 protected:
  // Learns the context's 3D texture limit for the owner once the context is ready.
  void initializeGL() override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void _on_right_button_released(const QPoint& global_pos, bool dragged) override;

 private:
  double _now() const;
  void _note_right_press(QMouseEvent* event);
};

// Trackball camera whose right button pans exactly as the middle button does.
class KestrelExtensionWidget::_RightPanInteractor : public vtkInteractorStyleTrackballCamera {
 public:
  static _RightPanInteractor* New();
  vtkTypeMacro(_RightPanInteractor, vtkInteractorStyleTrackballCamera)

      void OnRightButtonDown() override {
    _on_right_press();
  }
  void OnRightButtonUp() override { _on_right_release(); }
  void _on_right_press();
  void _on_right_release();

 protected:
  _RightPanInteractor() = default;
  ~_RightPanInteractor() override = default;
};

}  // namespace kestrel
