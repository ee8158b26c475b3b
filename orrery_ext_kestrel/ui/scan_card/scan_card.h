#pragma once
// The control card of one loaded volume in the window's volume list. It holds no volume data
// and applies nothing: every setting leaves as a signal whose first argument is the card's
// volume index at the moment of sending. The threshold and opacity are throttled and the
// display range debounced; everything else is sent at once. Building a card sends nothing.

#include <QLoggingCategory>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "ui/scan_card/colormap_choice.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace orrery {
class ColorBarItem;
class ColorButton;
class GraphicsLayoutWidget;
}  // namespace orrery

namespace kestrel {

class ShowEventThemeApplier;
class WheelEventFilter;

class ScanCard : public QWidget {
  Q_OBJECT

 public:
  using Range = std::pair<double, double>;

  ScanCard(int volume_index, const QString& volume_name, QWidget* parent = nullptr);

  // ---- operations the window calls ----
  void update_volume_index(int new_index);
  void set_folded(bool folded);
  bool is_folded() const;
  bool matches_search(const QString& query) const;
  void set_search_filtered(bool visible);

  // Sets the threshold limits from the scalar range and the display limits from the physical
  // range, silently. An empty range stands for one that could not be read: the scalar range
  // then falls back to (0, 255), the physical range to the scalar range. Throws
  // std::invalid_argument when a scalar bound is not finite (or std::out_of_range when it does
  // not fit an int), after the stored ranges were updated and before any widget changed.
  void set_ranges(std::optional<Range> scalar_range, std::optional<Range> physical_range);
  // Drops a waiting display-range emission and writes the two values silently. Throws
  // std::invalid_argument for a non-finite value, before anything changes.
  void update_display_range_spinboxes(double min_val, double max_val);
  void reset_auto_adjust_button();
  // Writes a light preset's material values silently; the power is truncated toward zero.
  // Throws std::invalid_argument for a non-finite value, before anything changes.
  void update_lighting_spinboxes(double ambient, double diffuse, double specular, double specular_power);

  // ---- state ----
  int volume_index;
  const QString volume_name;
  const QLoggingCategory& logger;

  // ---- header ----
  QLabel* display_name_label = nullptr;
  QPushButton* visibility_button = nullptr;
  QPushButton* save_to_ws_button = nullptr;
  QPushButton* remove_button = nullptr;

  // ---- threshold and opacity ----
  QSlider* threshold_slider = nullptr;
  QSpinBox* threshold_spinbox = nullptr;
  QDoubleSpinBox* opacity_spinbox = nullptr;

  // ---- display range ----
  QDoubleSpinBox* display_min_spinbox = nullptr;
  QDoubleSpinBox* display_max_spinbox = nullptr;
  QPushButton* auto_adjust_button = nullptr;
  QPushButton* reset_range_button = nullptr;

  // ---- colour map ----
  orrery::GraphicsLayoutWidget* colormap_bar_widget = nullptr;
  orrery::ColorBarItem* colormap_bar = nullptr;
  orrery::ColorButton* color_button = nullptr;
  QToolButton* label_colormap_button = nullptr;

  // ---- rendering and lighting ----
  QComboBox* light_combo = nullptr;
  QComboBox* render_mode_combo = nullptr;
  QComboBox* step_combo = nullptr;
  QComboBox* blend_mode_combo = nullptr;
  QDoubleSpinBox* ambient_spinbox = nullptr;
  QDoubleSpinBox* diffuse_spinbox = nullptr;
  QDoubleSpinBox* specular_spinbox = nullptr;
  QSpinBox* specpower_spinbox = nullptr;
  QCheckBox* backface_checkbox = nullptr;
  QCheckBox* edge_checkbox = nullptr;

  // ---- clipping ----
  QCheckBox* clipping_plane_checkbox = nullptr;
  QPushButton* clip_reset_button = nullptr;
  QCheckBox* axis_clipping_checkbox = nullptr;
  QPushButton* axis_clip_reset_button = nullptr;
  QCheckBox* free_box_clipping_checkbox = nullptr;
  QPushButton* free_box_clip_reset_button = nullptr;
  QPushButton* clipping_plane_visible_button = nullptr;

  // ---- axis transforms ----
  QCheckBox* flip_x_checkbox = nullptr;
  QCheckBox* flip_y_checkbox = nullptr;
  QCheckBox* flip_z_checkbox = nullptr;
  QCheckBox* transpose_xy_checkbox = nullptr;
  QCheckBox* transpose_xz_checkbox = nullptr;
  QCheckBox* transpose_yz_checkbox = nullptr;

 signals:
  void visibility_changed(int volume_index, bool visible);
  void remove_requested(int volume_index);
  void save_to_workspace_requested(int volume_index);
  void threshold_changed(int volume_index, double low, double high);
  void opacity_changed(int volume_index, double opacity);
  void colormap_changed(int volume_index, const kestrel::ColormapChoice& choice);
  void light_mode_changed(int volume_index, const QString& mode);
  void render_mode_changed(int volume_index, const QString& mode);
  void blend_mode_changed(int volume_index, const QString& mode);
  void step_changed(int volume_index, int step);
  void display_range_changed(int volume_index, double min_val, double max_val);
  void auto_adjust_requested(int volume_index);
  void display_range_reset_requested(int volume_index);
  void ambient_changed(int volume_index, double value);
  void diffuse_changed(int volume_index, double value);
  void specular_changed(int volume_index, double value);
  void specular_power_changed(int volume_index, double value);
  void backface_culling_changed(int volume_index, bool enabled);
  void edge_visibility_changed(int volume_index, bool enabled);
  // No control of the card sends it; the window connects it all the same.
  void scalar_visibility_changed(int volume_index, bool visible);
  void clipping_plane_changed(int volume_index, bool enabled);
  void axis_clipping_changed(int volume_index, bool enabled);
  void clipping_plane_visibility_changed(int volume_index, bool visible);
  void clip_reset_requested(int volume_index);
  void axis_clip_reset_requested(int volume_index);
  void free_box_clipping_changed(int volume_index, bool enabled);
  void free_box_clip_reset_requested(int volume_index);
  void axis_transform_requested(int volume_index, const QString& op);

 public:
  // ---- internal: slots and helpers (reachable for tests) ----
  // Header.
  void _toggle_fold();
  void _on_visibility_button_clicked();
  void _on_save_to_ws_clicked();
  void _on_remove_clicked();
  // Threshold and opacity.
  void _on_threshold_slider_changed(int value);
  void _on_threshold_spinbox_changed(int value);
  void _on_threshold_slider_released();
  void _queue_threshold(int value);
  void _emit_threshold_changed();
  void _on_opacity_changed(double value);
  void _emit_opacity_changed();
  // Display range.
  void _on_display_range_changed();
  void _emit_display_range_changed();
  void _on_auto_adjust_clicked();
  void _on_reset_range_clicked();
  // Colour map. `source` is the colour button that changed or the colour-map object that was
  // picked; any other value is ignored.
  void _on_colormap_changed(const QVariant& source);
  void _apply_default_label_colormap(int num_labels);
  void _open_label_colormap_dialog();
  void _set_label_colormap(const std::vector<LabelColor>& label_colors);
  // Rendering and lighting.
  void _on_light_mode_changed(const QString& mode);
  void _toggle_lighting_details();
  void _on_render_mode_changed(int _index = -1);
  void _on_step_changed(const QString& step_text);
  void _on_blend_mode_changed(const QString& mode);
  // Clipping.
  void _on_clipping_plane_changed(int state);
  void _on_axis_clipping_changed(int state);
  void _on_free_box_clipping_changed(int state);
  void _on_clip_reset_clicked();
  void _on_axis_clip_reset_clicked();
  void _on_free_box_clip_reset_clicked();
  void _on_clipping_plane_visibility_changed();
  // Axis transforms.
  void _on_axis_transform_toggled(const QString& op);

  WheelEventFilter* _wheel_filter = nullptr;
  QTimer* _display_range_timer = nullptr;
  QTimer* _threshold_timer = nullptr;
  std::optional<int> _pending_threshold;
  QTimer* _opacity_timer = nullptr;
  std::optional<double> _pending_opacity;
  bool _syncing_threshold = false;
  Range _scalar_range{0.0, 255.0};
  Range _physical_range{0.0, 255.0};
  Range _default_display_range{0.0, 255.0};
  std::optional<std::vector<LabelColor>> _label_colors;

  QPushButton* _fold_button = nullptr;
  QWidget* _params_widget = nullptr;
  QPushButton* _lighting_detail_btn = nullptr;
  QWidget* _lighting_detail_widget = nullptr;
  ShowEventThemeApplier* _color_dialog_theme_applier = nullptr;

 private:
  void _setup_ui();
  void _setup_header(QVBoxLayout* group_layout);
  void _setup_threshold_row(QVBoxLayout* params_layout);
  void _setup_display_range_row(QVBoxLayout* params_layout);
  QHBoxLayout* _setup_colormap_row();
  void _setup_light_controls(QHBoxLayout* cmap_light_group, QVBoxLayout* params_layout);
  void _setup_render_mode_row(QVBoxLayout* params_layout);
  void _setup_clipping_row(QVBoxLayout* params_layout);
  void _setup_transform_row(QVBoxLayout* params_layout);
  void _setup_lighting_details(QVBoxLayout* params_layout);
};

// The header's text for a volume name: the name itself up to 40 characters, else its first 10
// characters, "..." and its last 12 (counted in code points).
QString scan_card_display_name(const QString& volume_name);

}  // namespace kestrel
