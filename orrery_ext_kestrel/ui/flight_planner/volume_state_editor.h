#pragma once
// The editor of one volume's state inside an anchor: visibility, opacity and thresholds, the
// three kinds of clipping and the per-feature interpolation flags. It holds no reference to the
// anchor: load() copies a record into the controls and save() builds a new record from them.
// The free-box bounds have no control; they are carried from load() to save() unchanged.

#include <QGroupBox>
#include <functional>
#include <nlohmann/json.hpp>

class QCheckBox;
class QDoubleSpinBox;

namespace kestrel {

class _VolumeStateEditor : public QGroupBox {
 public:
  using Json = nlohmann::ordered_json;

  explicit _VolumeStateEditor(const QString& vol_label, QWidget* parent = nullptr);

  // Shows `state` key by key (defaults for missing keys). A value that is not a number, a
  // vector that is too short or free-box bounds that are not a sequence stop the load with
  // std::invalid_argument; the controls set before keep their new values.
  void load(const Json& state);
  // A new record of sixteen keys built from the controls and the stored free-box bounds.
  Json save() const;
  // Every change of any of the 24 editable controls calls `cb`.
  void connect_changed(const std::function<void()>& cb);

  QCheckBox* _visible_cb = nullptr;
  QDoubleSpinBox* _opacity_sp = nullptr;
  QCheckBox* _interp_opacity = nullptr;
  QDoubleSpinBox* _thresh_lo = nullptr;
  QDoubleSpinBox* _thresh_hi = nullptr;
  QCheckBox* _interp_thresh = nullptr;
  QGroupBox* _cp_enabled = nullptr;
  QDoubleSpinBox *_cp_ox = nullptr, *_cp_oy = nullptr, *_cp_oz = nullptr;
  QDoubleSpinBox *_cp_nx = nullptr, *_cp_ny = nullptr, *_cp_nz = nullptr;
  QCheckBox* _interp_cp = nullptr;
  QGroupBox* _ax_enabled = nullptr;
  QDoubleSpinBox *_ax_x0 = nullptr, *_ax_x1 = nullptr, *_ax_y0 = nullptr, *_ax_y1 = nullptr, *_ax_z0 = nullptr,
                 *_ax_z1 = nullptr;
  QCheckBox* _interp_ax = nullptr;
  QGroupBox* _fb_enabled = nullptr;
  QCheckBox* _interp_fb = nullptr;
  Json _fb_bounds;

 private:
  void _build();
};

}  // namespace kestrel
