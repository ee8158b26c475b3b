#pragma once
// The per-volume painter: draws one ScanGrid in one of seven render modes (volume through the
// shared joint ray caster, four isosurface modes, a binary mask and three slice planes), keeps the
// look in step with the card's settings and owns every VTK object of its own modes.
//
// Operations change VTK objects and never render; the window renders after each call.
// The fields are public on purpose: the window reads the key and the actors, the key-frame editor
// reads and replays the render state, visibility and clipping fields.

#include <vtkActor.h>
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
#include <string_view>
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
  ~DepthPainter();
  DepthPainter(const DepthPainter&) = delete;
  DepthPainter& operator=(const DepthPainter&) = delete;

  // ---- display image and render step (display_image.cpp) ----
  void update_scan_grid(vtkImageData* vtk_image_data);
  // Fractions are truncated; a step below 1 becomes 1. Throws std::invalid_argument for a step
  // that is not a finite number.
  void update_render_step(double step);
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
  void update_render_mode(const RenderModeArg& mode);
  void set_visible(bool visible);
  bool is_visible() const { return _visible; }
  bool _is_3d_actor_mode() const;
  CurrentActor get_current_actor() const;
  // Releases the widgets and the joint ray caster's entry; harmless to call again.
  void dispose();
  bool is_disposed() const { return _disposed; }

  // ---- clipping hooks (clipping.cpp) ----
  void _refresh_clipping();
  void _update_clipping_widget_visibility();
  void _update_axis_clipping_planes_from_bounds(const Bounds6& bounds);
  void _dispose_clipping_widgets();
  // The keep planes and the exclude box that clipping hands out, in world coordinates.
  std::vector<WorldPlane> _clip_keep_planes() const;
  std::optional<Bounds6> _clip_exclude_box() const;

  // ---- slice mode (slices.cpp) ----
  void slice_render_pipeline(vtkRenderWindowInteractor* interactor);
  void create_slice_control_widgets(vtkRenderWindow* render_window);
  void _update_slice_lut();
  void enable_slice_control_widgets(bool enabled);
  void _dispose_slice_widgets();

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
  void update_colormap(const ColormapChoice& choice);
  void sync_transfer_functions_to_data_range();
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
  void update_render_state(const RenderStateUpdate& update = {});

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
  void update_ambient(double ambient);
  void update_diffuse(double diffuse);
  void update_specular(double specular);
  void update_specular_power(double specular_power);
  void update_backface_culling(bool backface_culling);
  void update_edge_visibility(bool edge_visibility);
  void update_scalar_visibility(bool scalar_visibility);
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
  void update_light_mode(const LightModeArg& mode);
  // Ambient, diffuse, specular, specular power of a light mode's value text; PHONG's for any
  // other text.
  static std::array<double, 4> get_light_preset(std::string_view mode);
  // A null text is no text: throws std::invalid_argument naming `mode`.
  static std::array<double, 4> get_light_preset(const char* mode);
  static std::array<double, 4> get_light_preset(LightMode mode) = delete;  // text only
  void update_blend_mode(const BlendModeArg& mode);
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
  std::vector<vtkSmartPointer<vtkSliderWidget>> _slice_position_sliders;
  std::vector<vtkSmartPointer<vtkSliderWidget>> _slice_rotation_sliders;
  std::array<double, 3> _slice_rotation_angles{0.0, 0.0, 0.0};
  std::array<int, 3> _slice_current_positions{0, 0, 0};
  std::array<int, 3> _default_slice_positions{0, 0, 0};
  std::vector<vtkSmartPointer<vtkButtonWidget>> _position_reset_buttons;
  std::vector<vtkSmartPointer<vtkButtonWidget>> _rotation_reset_buttons;
  vtkWeakPointer<vtkRenderWindow> _render_window_for_buttons;
  vtkSmartPointer<vtkLookupTable> _slice_lut;

  // ---- clipping ----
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

  // ---- visibility ----
  bool _visible = true;

 private:
  bool _disposed = false;
};

}  // namespace kestrel
