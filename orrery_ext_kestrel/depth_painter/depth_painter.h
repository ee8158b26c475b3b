#pragma once
// The per-volume painter: draws one ScanGrid in one of seven render modes (volume through the
// shared joint ray caster, four isosurface modes, a binary mask and three slice planes), keeps the
// look in step with the card's settings and owns every VTK object of its own modes.
//
// Operations change VTK objects and never render; the window renders after each call.
// The fields are public on purpose: the window reads the key and the actors, the key-frame editor
// reads and replays the render state, visibility and clipping fields. The operations the window
// routes a card's changes to are virtual, so a recording painter can stand in for tests.

#include <vtkActor.h>
#include <vtkBoxRepresentation.h>
#include <vtkBoxWidget2.h>
#include <vtkButtonWidget.h>
#include <vtkClipPolyData.h>
#include <vtkColorTransferFunction.h>
#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkImageThreshold.h>
#include <vtkImplicitPlaneWidget2.h>
#include <vtkInteractorObserver.h>
#include <vtkLookupTable.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkSliderWidget.h>
#include <vtkSmartPointer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>
#include <vtkWeakPointer.h>

#include <QLoggingCategory>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "depth_painter/render_types.h"
#include "kestrel_support/vtk_observer.h"
#include "scan_grid/scan_grid.h"
#include "skin_shading/skin_shading.h"
#include "stack_painter/clip_types.h"
#include "stack_painter/stack_painter.h"

Q_DECLARE_LOGGING_CATEGORY(lc_depth_painter)

namespace kestrel {

// What a painter's new display image changed besides its values.
struct DisplayImageChange {
  // An axis flip or swap: other anatomy now lies under the clipping widgets.
  bool axes_moved = false;
};

class DepthPainter {
 public:
  // Inputs of a costly threshold application; an unchanged key skips the work.
  struct ThresholdKey {
    double low = 0.0;
    double high = 0.0;
    double opacity = 0.0;
    bool operator==(const ThresholdKey&) const = default;
  };

  using SliceWidgets = std::vector<vtkSmartPointer<vtkImagePlaneWidget>>;
  // What the current mode draws: its prop (null when there is none), or in slice mode the
  // painter's own list of plane widgets.
  using CurrentActor = std::variant<vtkProp*, const SliceWidgets*>;

  // `scan_grid` must not be null; `stack_painter` may be (volume mode then draws nothing) and,
  // when given, must outlive the painter.
  explicit DepthPainter(std::shared_ptr<ScanGrid> scan_grid, StackPainter* stack_painter = nullptr);
  // Disposes when the owner has not, so the joint ray caster never keeps a dead entry.
  virtual ~DepthPainter();
  DepthPainter(const DepthPainter&) = delete;
  DepthPainter& operator=(const DepthPainter&) = delete;

  // ---- display image and render step (display_image.cpp) ----
  virtual void update_scan_grid(vtkImageData* vtk_image_data, const DisplayImageChange& change = {});
  // Fractions are truncated; a step below 1 becomes 1. Throws std::invalid_argument for a step
  // that is not a finite number.
  virtual void update_render_step(double step);
  vtkSmartPointer<vtkImageData> _get_binary_surface_vtk_image();
  vtkSmartPointer<vtkImageData> _resample_vtk_image(vtkImageData* source, int step) const;
  void _invalidate_resampled_cache();
  static std::array<int, 6> _pad_extent_for_vtk_image(vtkImageData* image);

  // ---- volume and binary ray casting (pipelines.cpp) ----
  void volume_render_pipeline();
  void _hand_volume_opacity_to_vtk();
  void binary_render_pipeline();
  void _configure_binary_mapper_sampling(vtkImageData* vtk_image);

  // ---- surface modes (surface.cpp) ----
  bool _is_surface_family_mode() const;
  bool _uses_sheen_surface() const;
  SurfaceExtractionMode _surface_extraction_mode() const;
  bool _surface_show_mesh() const;
  double _current_surface_level() const;
  void _rebuild_surface_geometry(bool force = false);
  void surface_render_pipeline();

  // ---- render modes, visibility, disposal (render_modes.cpp) ----
  // Throws std::invalid_argument for a text that names no render mode, before anything changes.
  virtual void update_render_mode(const RenderModeArg& mode);
  virtual void set_visible(bool visible);
  bool is_visible() const { return _visible; }
  bool _is_3d_actor_mode() const;
  CurrentActor get_current_actor() const;
  // Releases the widgets and the joint ray caster's entry; harmless to call again.
  virtual void dispose();
  bool is_disposed() const { return _disposed; }

  // ---- clipping (clip_*.cpp) ----
  // The clip record: keep planes (clipping plane first, then the axis box's faces x-min, x-max,
  // y-min, y-max, z-min, z-max) and the free box as exclude box, in world coordinates.
  std::vector<WorldPlane> _active_keep_planes_world() const;
  std::optional<Bounds6> _active_exclude_box_world() const;
  // Hands the record to the joint ray caster and the painter's own mappers and surface filter;
  // a consumer whose part of the record is unchanged is left alone.
  void _refresh_clipping();
  // Smallest voxel spacing, at least 1e-6: the margin that keeps a face's own voxels.
  double _spacing_margin() const;
  void _update_clipping_widget_visibility();
  void set_clipping_plane_visible(bool visible);

  // Clipping plane (clip_plane.cpp).
  void set_clipping_plane_enabled(bool enabled);
  void reset_clipping_plane();
  // (origin, normal), from the widget when there is one.
  std::pair<Vec3, Vec3> get_clipping_plane_params() const;
  void _ensure_clipping_plane_widget();
  // Places an existing widget on `bounds` at their centre, normal +x, and copies it into the plane.
  void _place_clipping_plane_widget_at_rest(Bounds6 bounds);
  void _on_plane_interaction();
  // Moves the plane's origin just outside a face it reached with its normal pointing inward.
  void _apply_plane_face_margin();

  // Axis-aligned box (clip_axis_box.cpp). Bounds are (xmin, xmax, ymin, ymax, zmin, zmax).
  void set_axis_clipping_enabled(bool enabled);
  void reset_axis_clipping();
  std::optional<Bounds6> get_axis_clipping_bounds() const;
  // Throws std::invalid_argument for a non-finite value, before any plane changes.
  void _update_axis_clipping_planes_from_bounds(const Bounds6& bounds);
  // Fewer than six values change nothing; values after the sixth are ignored.
  void _update_axis_clipping_planes_from_bounds(std::span<const double> bounds);
  void _ensure_axis_clipping_widget();
  void _on_box_interaction();

  // Box face picking (clip_face_picking.cpp). Faces 0..5 are the bounds entries; the result is
  // the vtkBoxRepresentation state MoveF0..MoveF5 of the face where the cursor ray enters.
  std::optional<int> _box_face_state_under_cursor(vtkBoxRepresentation* rep) const;
  // The same for a ray p0 + t (p1 - p0); ties go to the earlier axis.
  static std::optional<int> _box_entry_face_state(const Vec3& p0, const Vec3& p1, const Bounds6& bounds);
  void _on_start_interaction(vtkBoxWidget2* widget);

  // Free box (clip_free_box.cpp).
  void set_free_box_clipping_enabled(bool enabled);
  void reset_free_box_clipping();
  // Throws std::invalid_argument unless given six finite values with min <= max on each axis;
  // the current crop then stays.
  void _apply_free_box_crop_from_bounds(std::span<const double> bounds);
  void _disable_free_box_crop();
  void _ensure_free_box_clipping_widget();
  // Beside the volume's upper x face, 40 % of its extent on each axis.
  Bounds6 _initial_free_box_bounds() const;
  void _sync_crop(vtkBoxWidget2* widget);
  // The right-button drag; each answers whether the drag took the event, which then reaches no
  // other widget and not the view's style.
  bool _on_rb_press();
  bool _on_rb_move();
  bool _on_rb_release();
  // Puts the view's own style back after a right-button drag of the free box.
  void _restore_free_box_style();

  // Widgets on a new display image, and disposal (clip_widgets.cpp).
  // Keeps the widgets where the user left them while the image bounds are unchanged, and pulls
  // them into the new bounds when these change. After an axis flip or swap the axis box covers
  // the whole new image and the plane takes its reset placement; the free box never moves.
  void _follow_clipping_widgets_to_image(vtkImageData* image, bool axes_moved = false);
  // Off, disabled and detached from the interactor; each step's failure is ignored. Takes any widget,
  // the slice planes included.
  static void _dispose_widget(vtkInteractorObserver* widget);
  void _dispose_clipping_widgets();

  // ---- slice mode ----
  // Plane index 0 is axial (normal z), 1 sagittal (normal x), 2 coronal (normal y).
  using SliderWidgets = std::vector<vtkSmartPointer<vtkSliderWidget>>;
  using ButtonWidgets = std::vector<vtkSmartPointer<vtkButtonWidget>>;
  using ViewportRect = std::array<double, 4>;  // (x0, y0, x1, y1), fractions of the viewport
  enum class SliceResetKind { POSITION, ROTATION };

  // Plane widgets and their lookup table (slices.cpp). A null interactor keeps the stored one;
  // without any, only a warning is logged.
  void slice_render_pipeline(vtkRenderWindowInteractor* interactor = nullptr);
  void _update_slice_lut();
  void _sync_slider_from_plane(int plane_idx);
  void _dispose_slice_widgets();
  SliceWidgets& get_slice_plane_widgets() { return _slice_plane_widgets; }
  // The planes take a new display image and keep their indices (clamped to its shape), angles
  // and window.
  void _slices_take_image(vtkImageData* image);
  // The slice index a plane stands at, from its position along its own axis (0 without planes).
  int _slice_index_of_plane(int plane_idx) const;
  // Colours through the lookup table, windowed by the planes' window and level; a label map is
  // never windowed.
  void _apply_slice_lut_range();

  // Placement and in-plane rotation (slice_placement.cpp). Out-of-range plane indices do nothing;
  // slice indices are clamped into the volume.
  void set_slice_index(int plane_idx, int slice_idx);
  void set_slice_rotation(int plane_idx, double angle);
  int get_slice_index(int plane_idx) const;
  void _place_slice_plane(int plane_idx, int slice_idx, double angle, bool always_rotate);

  // In-view sliders (slice_sliders.cpp).
  void create_slice_control_widgets(vtkRenderWindow* render_window);
  vtkSmartPointer<vtkSliderWidget> _create_position_slider(int plane_idx, const QString& label, double min_val,
                                                           double max_val, double init_val,
                                                           const ViewportRect& position,
                                                           vtkRenderWindow* render_window);
  vtkSmartPointer<vtkSliderWidget> _create_rotation_slider(int plane_idx, const QString& label, double min_val,
                                                           double max_val, double init_val,
                                                           const ViewportRect& position,
                                                           vtkRenderWindow* render_window);
  // The stored slice positions are clamped into the scan's shape; when the shape changed, the
  // slider ranges and the centre indices of the reset buttons follow it.
  void _slices_follow_shape();

  // Reset buttons and the visibility of the in-view controls (slice_buttons.cpp).
  static vtkSmartPointer<vtkImageData> _create_button_image(const std::array<double, 3>& color);
  vtkSmartPointer<vtkButtonWidget> _create_reset_button(int slider_idx, SliceResetKind button_type,
                                                        const ViewportRect& position, vtkRenderWindow* render_window);
  void reset_callback(vtkButtonWidget* button, int slider_idx, SliceResetKind button_type,
                      vtkRenderWindow* render_window);
  void enable_slice_control_widgets(bool enabled);
  void update_button_positions();
  std::pair<SliderWidgets&, SliderWidgets&> get_slice_control_widgets() {
    return {_slice_position_sliders, _slice_rotation_sliders};
  }

  // ---- appearance: begin ----
  // Colour maps (colormap_painter.cpp). Colours come as one colour (red, green, blue, further
  // values ignored), a table of rows, or an array (one-dimensional: one colour, two-dimensional:
  // a table); components are clipped into 0..1. Throws std::invalid_argument for colours that make
  // no map, before anything changes.
  using ColorRow = std::vector<double>;
  using ColorTable = std::vector<ColorRow>;
  using ColorValues = std::variant<orrery::NdArray, ColorTable, ColorRow>;
  // The card's colour-map record: "label" selects a label map (compared exactly), any other mode
  // a continuous one.
  struct ColormapChoice {
    QString mode = QStringLiteral("continuous");
    std::optional<ColorValues> colors;
  };
  void update_colormap(const ColorTable& colors);
  void update_colormap(const ColorRow& color);
  void update_colormap(const orrery::NdArray& colors);
  virtual void update_colormap(const ColormapChoice& choice);
  virtual void sync_transfer_functions_to_data_range();
  void _apply_continuous_colormap(const ColorTable& colors);
  void _apply_label_colormap(const ColorTable& label_colors);
  // Applies a normalised table as a label or continuous map, then the slice table, the surface
  // colour and the joint ray caster follow.
  void _set_colormap(bool label, const ColorTable& table);

  // Volume path (appearance_volume.cpp). The threshold step is skipped while low, high and the
  // opacity are unchanged; a non-finite one throws std::invalid_argument and is not remembered.
  // Lighting throws std::invalid_argument for an unknown text; blending only logs it at debug level.
  void apply_volume_thresholds(double low, double high);
  void apply_volume_lighting(const LightModeArg& mode);
  void apply_volume_blend_mode(const BlendModeArg& mode);
  void apply_volume_appearance(const RenderAppearance& appearance);

  // Render-state update (appearance_state.cpp); absent members leave their field unchanged. Never
  // throws: failures, and requests holding a non-finite value (refused whole), are logged.
  struct RenderStateUpdate {
    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> iso;
    std::optional<double> opacity;
  };
  virtual void update_render_state(const RenderStateUpdate& update = {});

  // Binary path (appearance_binary.cpp); errors as for the volume path.
  void apply_binary_thresholds(double low, double high);
  void apply_binary_lighting(const LightModeArg& mode);
  void apply_binary_blend_mode(const BlendModeArg& mode);
  void apply_binary_appearance(const RenderAppearance& appearance);

  // Surface path (appearance_surface.cpp). A null actor or a non-finite opacity throws
  // std::invalid_argument; an unknown light text too, an unknown blend text is logged.
  void _update_surface_appearance();
  void _apply_surface_opacity(double opacity);
  void update_surface_opacity(double alpha);
  bool is_sheen_surface_visible() const;
  bool is_sheen_surface_transparent() const;
  void apply_surface_lighting(vtkActor* actor, const LightModeArg& mode);
  void apply_surface_blend_mode(vtkActor* actor, const BlendModeArg& mode);
  void apply_surface_appearance(vtkActor* actor, const RenderAppearance& appearance);

  // Material setters (materials.cpp). A non-finite coefficient throws std::invalid_argument before
  // anything changes; the whole update logs every failure and never throws.
  virtual void update_ambient(double ambient);
  virtual void update_diffuse(double diffuse);
  virtual void update_specular(double specular);
  virtual void update_specular_power(double specular_power);
  virtual void update_backface_culling(bool backface_culling);
  virtual void update_edge_visibility(bool edge_visibility);
  virtual void update_scalar_visibility(bool scalar_visibility);
  struct RenderAppearanceUpdate {
    std::optional<double> ambient;
    std::optional<double> diffuse;
    std::optional<double> specular;
    std::optional<double> specular_power;
    std::optional<bool> backface_culling;
    std::optional<bool> edge_visibility;
    std::optional<bool> scalar_visibility;
  };
  void update_render_appearance(const RenderAppearanceUpdate& update = {});

  // Light modes and blend modes (lighting_modes.cpp). An unknown text throws std::invalid_argument
  // before anything changes.
  virtual void update_light_mode(const LightModeArg& mode);
  // Ambient, diffuse, specular, specular power of a light mode's value text; PHONG's for any
  // other text.
  static std::array<double, 4> get_light_preset(std::string_view mode);
  // A null text is no text: throws std::invalid_argument naming `mode`.
  static std::array<double, 4> get_light_preset(const char* mode);
  static std::array<double, 4> get_light_preset(LightMode mode) = delete;  // text only
  virtual void update_blend_mode(const BlendModeArg& mode);
  // ---- appearance: end ----

  // ---- identity, modes and records ----
  QMessageLogger::CategoryFunction logger = lc_depth_painter;
  std::shared_ptr<ScanGrid> scan_grid;
  RenderState render_state;
  LightMode light_mode = LightMode::PHONG;
  BlendMode blend_mode = BlendMode::COMPOSITE;
  RenderMode render_mode = RenderMode::VOLUME;
  RenderAppearance appearance;

  // ---- down-sampled image of the binary and surface modes ----
  int render_step = 2;
  vtkSmartPointer<vtkImageData> _resampled_vtk;
  std::optional<int> _resampled_step;

  // ---- volume mode through the joint ray caster ----
  StackPainter* _mv = nullptr;
  StackPainter::Key _mv_key = 0;
  vtkSmartPointer<vtkVolumeProperty> _volume_property;
  vtkSmartPointer<vtkPiecewiseFunction> _volume_opacity;
  // What the ray caster reads: `_volume_opacity` as its lookup texture can hold it.
  vtkSmartPointer<vtkPiecewiseFunction> _volume_opacity_sampled;
  vtkWeakPointer<vtkVolume> _volume_actor;  // owned by the joint ray caster
  std::optional<ThresholdKey> _last_threshold;

  // ---- binary-mask mode ----
  std::optional<ThresholdKey> _last_binary_opacity_key;
  vtkSmartPointer<vtkGPUVolumeRayCastMapper> _binary_mapper;
  vtkSmartPointer<vtkVolumeProperty> _binary_property;
  vtkSmartPointer<vtkPiecewiseFunction> _binary_opacity;
  vtkSmartPointer<vtkVolume> _binary_actor;
  vtkSmartPointer<vtkImageThreshold> _binary_threshold_filter;

  // ---- surface modes ----
  SkinShadingOptions _surface_options;
  vtkSmartPointer<vtkPolyData> _surface_polydata;
  vtkSmartPointer<vtkClipPolyData> _surface_freebox_clip_filter;
  vtkSmartPointer<vtkPolyDataMapper> _surface_mapper;
  vtkSmartPointer<vtkActor> _surface_actor;
  std::optional<GeometryCacheKey> _surface_geometry_key;

  // ---- colour ----
  vtkSmartPointer<vtkColorTransferFunction> color_tf;
  std::array<double, 3> color_surface{1.0, 1.0, 1.0};

  // ---- slice mode ----
  SliceWidgets _slice_plane_widgets;
  vtkWeakPointer<vtkRenderWindowInteractor> _plane_widget_interactor;
  SliderWidgets _slice_position_sliders;
  SliderWidgets _slice_rotation_sliders;
  std::array<double, 3> _slice_rotation_angles{0.0, 0.0, 0.0};
  std::array<int, 3> _slice_current_positions{0, 0, 0};
  std::array<int, 3> _default_slice_positions{0, 0, 0};
  ButtonWidgets _position_reset_buttons;
  ButtonWidgets _rotation_reset_buttons;
  vtkWeakPointer<vtkRenderWindow> _render_window_for_buttons;
  vtkSmartPointer<vtkLookupTable> _slice_lut;
  // Set by the colour-map operations: the colours are a label map, one colour per display value.
  bool _slice_label_map = false;
  // The scan shape (nz, ny, nx) the slider ranges were made for.
  std::optional<Shape3> _slice_controls_shape;
  // Observers of the plane widgets, the sliders and buttons, and the interactor's resize; each
  // removes itself, so none can reach a painter that is gone.
  std::vector<VtkObserver> _slice_plane_observers;
  std::vector<VtkObserver> _slice_control_observers;
  VtkObserver _slice_resize_observer;
  // The buttons' window changing size: they move with it at once, not at the next mouse move.
  VtkObserver _slice_window_resize_observer;

  // ---- clipping ----
  static constexpr int _TRANSLATING = 7;  // vtkBoxRepresentation::Translating
  vtkSmartPointer<vtkPlane> _clipping_plane;
  vtkSmartPointer<vtkImplicitPlaneWidget2> _clipping_plane_widget;
  bool _clipping_plane_enabled = false;
  bool _clipping_plane_visible = true;
  vtkSmartPointer<vtkBoxWidget2> _axis_clipping_widget;
  bool _axis_clipping_enabled = false;
  std::array<vtkSmartPointer<vtkPlane>, 6> _axis_clipping_planes;
  vtkSmartPointer<vtkBoxWidget2> _free_box_clipping_widget;
  bool _free_box_clipping_enabled = false;
  std::optional<Bounds6> _free_box_crop_bounds;
  bool _free_box_rb_active = false;
  vtkSmartPointer<vtkInteractorObserver> _free_box_saved_style;
  std::vector<VtkObserver> _free_box_observer_tags;
  // Observers on the clipping widgets themselves.
  std::vector<VtkObserver> _clipping_widget_observers;
  // The image bounds the widgets were last placed for.
  std::optional<Bounds6> _clipping_widget_image_bounds;
  // What each of the painter's own consumers last received, so a refresh skips unchanged ones.
  struct AppliedClip {
    std::optional<std::vector<WorldPlane>> binary_planes;
    std::optional<std::optional<Bounds6>> binary_crop;
    std::optional<std::vector<WorldPlane>> surface_planes;
    std::optional<std::pair<std::vector<WorldPlane>, std::optional<Bounds6>>> surface_filter;
  };
  AppliedClip _applied_clip;
  std::vector<vtkSmartPointer<vtkPlane>> _binary_clip_planes;
  std::vector<vtkSmartPointer<vtkPlane>> _surface_clip_planes;
  // Takes the clipping widgets and observers down when the painter goes, disposed or not.
  struct ClippingTeardown {
    DepthPainter* owner;
    ~ClippingTeardown();
  };
  ClippingTeardown _clipping_teardown{this};

  // ---- visibility ----
  bool _visible = true;

 private:
  bool _disposed = false;
};

}  // namespace kestrel
