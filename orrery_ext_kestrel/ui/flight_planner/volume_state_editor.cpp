/*
 * Builds a group box of widgets that edits one volume's key-frame state and converts it to and
 * from ordered JSON. The constructor lays out every control, load fills them from a state object,
 * save writes them back in a fixed key order, and connect_changed wires every control's change
 * signal to one callback. The free-box crop bounds have no widget: load keeps the last array it
 * was given in _fb_bounds and save writes it back untouched. Flags and numbers are read leniently,
 * with non-empty strings as true and booleans as 1 or 0.
 */
#include "ui/flight_planner/volume_state_editor.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>
#include <stdexcept>
#include <string>

#include "ui/flight_planner/spin_box_factory.h"

namespace kestrel {

namespace {

using Json = nlohmann::ordered_json;

const QString kGroupStyle = QStringLiteral("QGroupBox { padding-top: 18px; }");

// A flag as a truth value: numbers count as true when non-zero, null as false.
bool truth(const Json& value, const char* key) {
  // Broader than a plain truth value: a string, array or object counts as true when non-empty, and
  // only a JSON value of some other kind is refused.
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_null()) return false;
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  throw std::invalid_argument(std::string("'") + key + "' is not a truth value");
}

bool flag(const Json& state, const char* key, bool fallback) {
  auto it = state.find(key);
  return it == state.end() ? fallback : truth(*it, key);
}

double number(const Json& value, const char* key) {
  // A boolean reads as 1.0 or 0.0; strings and other non-numbers throw.
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (!value.is_number()) throw std::invalid_argument(std::string("'") + key + "' is not a number");
  const double result = value.get<double>();
  // A spin box cannot show NaN; infinities are clamped by the spin box like any large value.
  if (std::isnan(result)) throw std::invalid_argument(std::string("'") + key + "' is not a number");
  return result;
}

double number_at(const Json& state, const char* key, double fallback) {
  auto it = state.find(key);
  return it == state.end() ? fallback : number(*it, key);
}

// The list under `key` (or `fallback`), checked to hold at least `count` elements.
Json vector_at(const Json& state, const char* key, const Json& fallback, std::size_t count) {
  auto it = state.find(key);
  const Json& value = it == state.end() ? fallback : *it;
  // Every caller passes count 0, so this only checks for an array; load checks each element it
  // needs itself.
  if (!value.is_array() || value.size() < count) {
    throw std::invalid_argument(std::string("'") + key + "' needs at least " + std::to_string(count) + " numbers");
  }
  return value;
}

QCheckBox* check_box(const QString& text, const QString& tip = {}) {
  auto* box = new QCheckBox(text);
  // Starts checked, as load sets each of these flags when the state lacks them.
  box->setChecked(true);
  if (!tip.isEmpty()) box->setToolTip(tip);
  return box;
}

QGroupBox* clip_group(const QString& title) {
  auto* group = new QGroupBox(title);
  group->setCheckable(true);
  // The group's checked state is the kind's enabled flag, and while unchecked Qt disables the
  // controls inside it.
  group->setChecked(false);
  group->setStyleSheet(kGroupStyle);
  return group;
}

QHBoxLayout* row(int spacing, std::initializer_list<QWidget*> widgets) {
  // The layout is returned without a parent; adding it to a form hands it to that form.
  auto* layout = new QHBoxLayout();
  layout->setSpacing(spacing);
  for (QWidget* widget : widgets) layout->addWidget(widget);
  return layout;
}

}  // namespace

_VolumeStateEditor::_VolumeStateEditor(const QString& vol_label, QWidget* parent) : QGroupBox(vol_label, parent) {
  setStyleSheet(kGroupStyle);
  _build();
}

void _VolumeStateEditor::_build() {
  // Installing the form on this makes the editor the parent of every widget added below.
  auto* form = new QFormLayout(this);
  form->setSpacing(3);
  form->setContentsMargins(4, 8, 4, 4);

  _visible_cb = check_box(QStringLiteral("Visible"), QStringLiteral("Show/hide this volume at this anchor"));
  auto* visible_row = row(4, {_visible_cb});
  visible_row->addStretch();
  form->addRow(visible_row);

  // setValue clamps to these ranges and rounds to these decimals, so load then save turns an
  // opacity of 1.5 into 1.0 and a threshold of 12.34 into 12.3.
  _opacity_sp = _make_dspin(0.0, 1.0, 0.05, 2, 65);
  _interp_opacity = check_box(QStringLiteral("Interp"), QStringLiteral("Interpolate opacity between anchors"));
  form->addRow(QStringLiteral("Opacity:"), row(4, {_opacity_sp, _interp_opacity}));

  _thresh_lo = _make_dspin(-100000.0, 100000.0, 1.0, 1, 65);
  _thresh_hi = _make_dspin(-100000.0, 100000.0, 1.0, 1, 65);
  _interp_thresh = check_box(QStringLiteral("Interp"), QStringLiteral("Interpolate threshold between anchors"));
  form->addRow(QStringLiteral("Threshold:"), row(4, {new QLabel(QStringLiteral("Lo:")), _thresh_lo,
                                                     new QLabel(QStringLiteral("Hi:")), _thresh_hi, _interp_thresh}));

  _cp_enabled = clip_group(QStringLiteral("Clip Plane"));
  auto* cp_form = new QFormLayout(_cp_enabled);
  cp_form->setSpacing(3);
  _cp_ox = _make_dspin(-1000000.0, 1000000.0, 1.0, 2, 60);
  _cp_oy = _make_dspin(-1000000.0, 1000000.0, 1.0, 2, 60);
  _cp_oz = _make_dspin(-1000000.0, 1000000.0, 1.0, 2, 60);
  _cp_nx = _make_dspin(-10.0, 10.0, 0.01, 3, 55);
  _cp_ny = _make_dspin(-10.0, 10.0, 0.01, 3, 55);
  _cp_nz = _make_dspin(-10.0, 10.0, 0.01, 3, 55);
  _interp_cp = check_box(QStringLiteral("Interpolate plane"));
  cp_form->addRow(row(3, {new QLabel(QStringLiteral("Orig:")), _cp_ox, _cp_oy, _cp_oz}));
  cp_form->addRow(row(3, {new QLabel(QStringLiteral("Norm:")), _cp_nx, _cp_ny, _cp_nz}));
  cp_form->addRow(row(3, {_interp_cp}));
  form->addRow(_cp_enabled);

  _ax_enabled = clip_group(QStringLiteral("XYZ Clip Box"));
  auto* ax_form = new QFormLayout(_ax_enabled);
  ax_form->setSpacing(3);
  QDoubleSpinBox** bounds[] = {&_ax_x0, &_ax_x1, &_ax_y0, &_ax_y1, &_ax_z0, &_ax_z1};
  // The array holds the members' addresses, so one loop creates all six boxes into them.
  for (QDoubleSpinBox** spin : bounds) *spin = _make_dspin(-1000000.0, 1000000.0, 1.0, 2, 55);
  const QString axes[] = {QStringLiteral("X:"), QStringLiteral("Y:"), QStringLiteral("Z:")};
  for (int axis = 0; axis < 3; ++axis) {
    // Boxes pair as low and high per axis: axis 1 takes bounds[2] and bounds[3], that is _ax_y0
    // and _ax_y1.
    ax_form->addRow(
        row(3, {new QLabel(axes[axis]), *bounds[2 * axis], new QLabel(QStringLiteral("-")), *bounds[2 * axis + 1]}));
  }
  _interp_ax = check_box(QStringLiteral("Interpolate bounds"));
  ax_form->addRow(row(3, {_interp_ax}));
  form->addRow(_ax_enabled);

  _fb_enabled = clip_group(QStringLiteral("Free Box Clip"));
  _interp_fb = check_box(QStringLiteral("Interpolate"), QStringLiteral("Interpolate free box planes between anchors"));
  auto* fb_row = new QHBoxLayout(_fb_enabled);
  fb_row->setSpacing(3);
  fb_row->addWidget(_interp_fb);
  form->addRow(_fb_enabled);

  // Six zeros until a state with free_box_crop_bounds is loaded; save writes this array as it
  // stands.
  _fb_bounds = Json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
}

void _VolumeStateEditor::load(const Json& state) {
  // Only this check comes before any widget changes; a later throw leaves earlier widgets loaded.
  // Each change emits its widget's signal, so a callback from connect_changed runs during the
  // load.
  if (!state.is_object()) throw std::invalid_argument("a volume state must be a record");
  _visible_cb->setChecked(flag(state, "visible", true));
  _opacity_sp->setValue(number_at(state, "opacity", 1.0));
  _interp_opacity->setChecked(flag(state, "interp_opacity", true));
  _thresh_lo->setValue(number_at(state, "threshold_low", 0.0));
  _thresh_hi->setValue(number_at(state, "threshold_high", 255.0));
  _interp_thresh->setChecked(flag(state, "interp_threshold", true));
  _cp_enabled->setChecked(flag(state, "clip_plane_enabled", false));

  // An absent origin or normal reads as these defaults; a present one shorter than three elements
  // throws at its first missing element, and extra elements are ignored. For origin [1, 2], the x
  // and y boxes are set before index 2 throws.
  const Json origin = vector_at(state, "clip_plane_origin", Json::array({0.0, 0.0, 0.0}), 0);
  const Json normal = vector_at(state, "clip_plane_normal", Json::array({1.0, 0.0, 0.0}), 0);
  QDoubleSpinBox* plane[] = {_cp_ox, _cp_oy, _cp_oz, _cp_nx, _cp_ny, _cp_nz};
  for (int i = 0; i < 6; ++i) {
    const Json& source = i < 3 ? origin : normal;
    const char* key = i < 3 ? "clip_plane_origin" : "clip_plane_normal";
    const auto element = static_cast<std::size_t>(i % 3);
    if (element >= source.size()) throw std::invalid_argument(std::string("'") + key + "' needs at least 3 numbers");
    plane[i]->setValue(number(source[element], key));
  }
  _interp_cp->setChecked(flag(state, "interp_clip_plane", true));
  _ax_enabled->setChecked(flag(state, "axis_clip_enabled", false));

  // A box of fewer than six elements throws at the first missing one, with the earlier bounds
  // already set.
  const Json box = vector_at(state, "axis_clip_bounds", Json::array({0.0, 1.0, 0.0, 1.0, 0.0, 1.0}), 0);
  QDoubleSpinBox* bounds[] = {_ax_x0, _ax_x1, _ax_y0, _ax_y1, _ax_z0, _ax_z1};
  for (std::size_t i = 0; i < 6; ++i) {
    if (i >= box.size()) throw std::invalid_argument("'axis_clip_bounds' needs at least 6 numbers");
    bounds[i]->setValue(number(box[i], "axis_clip_bounds"));
  }
  _interp_ax->setChecked(flag(state, "interp_axis_clip", true));
  _fb_enabled->setChecked(flag(state, "free_box_clip_enabled", false));
  _interp_fb->setChecked(flag(state, "interp_free_box_clip", true));

  // The array is kept as given, with no check of its length or contents; a state without it keeps
  // the bounds of an earlier load.
  if (auto it = state.find("free_box_crop_bounds"); it != state.end()) {
    if (!it->is_array()) throw std::invalid_argument("'free_box_crop_bounds' is not a sequence");
    _fb_bounds = *it;
  }
}

Json _VolumeStateEditor::save() const {
  // ordered_json keeps insertion order, so keys come out in this order, which is not the order
  // load reads them.
  Json state = Json::object();
  state["visible"] = _visible_cb->isChecked();
  state["opacity"] = _opacity_sp->value();
  state["threshold_low"] = _thresh_lo->value();
  state["threshold_high"] = _thresh_hi->value();
  state["clip_plane_enabled"] = _cp_enabled->isChecked();
  state["clip_plane_origin"] = Json::array({_cp_ox->value(), _cp_oy->value(), _cp_oz->value()});
  state["clip_plane_normal"] = Json::array({_cp_nx->value(), _cp_ny->value(), _cp_nz->value()});
  state["axis_clip_enabled"] = _ax_enabled->isChecked();
  state["axis_clip_bounds"] = Json::array(
      {_ax_x0->value(), _ax_x1->value(), _ax_y0->value(), _ax_y1->value(), _ax_z0->value(), _ax_z1->value()});
  state["interp_opacity"] = _interp_opacity->isChecked();
  state["interp_threshold"] = _interp_thresh->isChecked();
  state["interp_clip_plane"] = _interp_cp->isChecked();
  state["interp_axis_clip"] = _interp_ax->isChecked();
  state["free_box_clip_enabled"] = _fb_enabled->isChecked();
  state["free_box_crop_bounds"] = _fb_bounds;
  state["interp_free_box_clip"] = _interp_fb->isChecked();
  return state;
}

void _VolumeStateEditor::connect_changed(const std::function<void()>& cb) {
  // Each call adds a fresh set of connections, so calling it twice runs cb twice per change; every
  // lambda holds its own copy of cb, and the connections end with the editor because this is their
  // context.
  connect(_visible_cb, &QCheckBox::toggled, this, [cb](bool) { cb(); });
  for (QDoubleSpinBox* spin : {_opacity_sp, _thresh_lo, _thresh_hi, _cp_ox, _cp_oy, _cp_oz, _cp_nx, _cp_ny, _cp_nz,
                               _ax_x0, _ax_x1, _ax_y0, _ax_y1, _ax_z0, _ax_z1}) {
    connect(spin, &QDoubleSpinBox::valueChanged, this, [cb](double) { cb(); });
  }
  for (QCheckBox* box : {_interp_opacity, _interp_thresh, _interp_cp, _interp_ax}) {
    connect(box, &QCheckBox::toggled, this, [cb](bool) { cb(); });
  }
  connect(_cp_enabled, &QGroupBox::toggled, this, [cb](bool) { cb(); });
  connect(_ax_enabled, &QGroupBox::toggled, this, [cb](bool) { cb(); });
  connect(_interp_fb, &QCheckBox::toggled, this, [cb](bool) { cb(); });
  connect(_fb_enabled, &QGroupBox::toggled, this, [cb](bool) { cb(); });
}

}  // namespace kestrel
