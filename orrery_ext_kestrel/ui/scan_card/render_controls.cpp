// Light preset, render mode, step and blend selectors, and the lighting-detail panel. Every
// change is sent at once.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ui/scan_card/scan_card.h"
#include "ui/scan_card/wheel_event_filter.h"

namespace kestrel {
namespace {

// A combo box whose closed width does not grow with its longest entry: the row shares the
// card's width, which must fit the volume list; the open list still shows every entry whole.
void fit_to_list(QComboBox* combo) {
  // The closed box's width comes from a minimum of seven characters plus an icon, not from its
  // widest entry, so a long entry such as "Surface (Opaque)" cannot widen the row; the pop-up list
  // is sized separately.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setMinimumContentsLength(7);
}

// The value strings of the painter's light presets, render modes and blend modes; the card
// sends them as text and links nothing of the painter.
const char* const kLightModes[] = {"flat",       "phong",      "ct_bone", "ct_soft_tissue", "ct_lung",
                                   "ct_abdomen", "mr_t1",      "mr_t2",   "angiography",    "ultrasound",
                                   "pet",        "scattering", "retina",  "bone",           "vessel"};
// Each pair is the shown text and the item data. _on_render_mode_changed sends the data, not the
// text, so picking "Surface (Opaque)" sends "opaque_surface", and a label can be reworded without
// changing what is sent.
const char* const kRenderModes[][2] = {{"Volume", "volume"},
                                       {"Binary", "binary"},
                                       {"Slice", "slice"},
                                       {"Surface", "surface"},
                                       {"Mesh", "mesh"},
                                       {"Surface (Opaque)", "opaque_surface"},
                                       {"Mesh (Opaque)", "opaque_mesh"}};
// Every entry is a plain base-10 integer, so each choice passes the parse in _on_step_changed and
// is sent; an entry that is not an integer would be selectable but would send nothing.
const char* const kSteps[] = {"1", "2", "4", "8", "16", "32", "64"};
// These names are sent exactly as shown, through currentTextChanged, so the shown text and the
// sent value are the same string.
const char* const kBlendModes[] = {"composite", "mip", "minip", "average", "additive", "opaque", "alpha"};

// Builds one material coefficient box that runs from 0 to 1 in hundredths. The value is set before
// the caller connects the box, so building it sends nothing. The wheel filter keeps list scrolling
// from changing it.
QDoubleSpinBox* make_material_spinbox(double value, QObject* wheel_filter) {
  auto* box = new QDoubleSpinBox;
  box->setRange(0.0, 1.0);
  box->setSingleStep(0.01);
  box->setDecimals(2);
  box->setValue(value);
  box->installEventFilter(wheel_filter);
  return box;
}

}  // namespace

// The items are added before the connection. The first addItem makes "flat" current while nothing
// is connected yet, so building the card sends no light_mode_changed.
void ScanCard::_setup_light_controls(QHBoxLayout* cmap_light_group, QVBoxLayout* params_layout) {
  cmap_light_group->addWidget(new QLabel(QStringLiteral("Light:")));
  light_combo = new QComboBox;
  light_combo->setMinimumWidth(100);
  for (const char* name : kLightModes) light_combo->addItem(QString::fromLatin1(name));
  light_combo->installEventFilter(_wheel_filter);
  connect(light_combo, &QComboBox::currentTextChanged, this, &ScanCard::_on_light_mode_changed);
  // A stretch factor of 1 gives the combo the row's spare width, while the fixed-size detail
  // button keeps its 22-pixel square.
  cmap_light_group->addWidget(light_combo, 1);

  _lighting_detail_btn = new QPushButton(QString::fromUtf8("\u2630"));
  _lighting_detail_btn->setFixedSize(22, 22);
  _lighting_detail_btn->setToolTip(QStringLiteral("Show/hide lighting detail parameters"));
  // The button's checked state is the only record of whether the detail panel is open:
  // _toggle_lighting_details copies it to the panel. It starts unchecked, which matches the panel
  // being hidden when it is built.
  _lighting_detail_btn->setCheckable(true);
  _lighting_detail_btn->setChecked(false);
  connect(_lighting_detail_btn, &QPushButton::clicked, this, &ScanCard::_toggle_lighting_details);
  cmap_light_group->addWidget(_lighting_detail_btn);

  // The caller's colour-map row gets the light controls appended here and is then placed in the
  // parameter column, so the caller must not add that row again.
  params_layout->addLayout(cmap_light_group);
}

void ScanCard::_setup_render_mode_row(QVBoxLayout* params_layout) {
  auto* render_blend_mode_layout = new QHBoxLayout;

  render_blend_mode_layout->addWidget(new QLabel(QStringLiteral("Mode:")));
  render_mode_combo = new QComboBox;
  for (const auto& item : kRenderModes)
    render_mode_combo->addItem(QString::fromLatin1(item[0]), QString::fromLatin1(item[1]));
  render_mode_combo->installEventFilter(_wheel_filter);
  fit_to_list(render_mode_combo);
  // The combo is connected by index, not text, because the value sent is the item data read in
  // _on_render_mode_changed.
  connect(render_mode_combo, &QComboBox::currentIndexChanged, this, &ScanCard::_on_render_mode_changed);
  render_blend_mode_layout->addWidget(render_mode_combo, 1);

  render_blend_mode_layout->addWidget(new QLabel(QStringLiteral("Step:")));
  step_combo = new QComboBox;
  for (const char* step : kSteps) step_combo->addItem(QString::fromLatin1(step));
  step_combo->setToolTip(
      QStringLiteral("Downsampling factor for surface, opaque surface, mesh, opaque mesh, and binary modes"));
  step_combo->installEventFilter(_wheel_filter);
  // This connection is made before the default is chosen. Without the blocker below, moving from
  // "1" (current after the first addItem) to "2" would send step_changed while the card is still
  // being built.
  connect(step_combo, &QComboBox::currentTextChanged, this, &ScanCard::_on_step_changed);
  {
    const QSignalBlocker block(step_combo);
    step_combo->setCurrentText(QStringLiteral("2"));
  }
  render_blend_mode_layout->addWidget(step_combo);

  render_blend_mode_layout->addWidget(new QLabel(QStringLiteral("Blend:")));
  blend_mode_combo = new QComboBox;
  for (const char* mode : kBlendModes) blend_mode_combo->addItem(QString::fromLatin1(mode));
  blend_mode_combo->installEventFilter(_wheel_filter);
  fit_to_list(blend_mode_combo);
  connect(blend_mode_combo, &QComboBox::currentTextChanged, this, &ScanCard::_on_blend_mode_changed);
  render_blend_mode_layout->addWidget(blend_mode_combo, 1);

  params_layout->addLayout(render_blend_mode_layout);
}

// Each box gets its default before it is connected, and the panel starts hidden, so building it
// sends no material signal.
void ScanCard::_setup_lighting_details(QVBoxLayout* params_layout) {
  _lighting_detail_widget = new QWidget;
  auto* grid = new QGridLayout(_lighting_detail_widget);
  grid->setContentsMargins(0, 2, 0, 0);
  grid->setSpacing(4);

  ambient_spinbox = make_material_spinbox(0.3, _wheel_filter);
  connect(ambient_spinbox, &QDoubleSpinBox::valueChanged, this,
          [this](double value) { emit ambient_changed(volume_index, value); });
  diffuse_spinbox = make_material_spinbox(0.7, _wheel_filter);
  connect(diffuse_spinbox, &QDoubleSpinBox::valueChanged, this,
          [this](double value) { emit diffuse_changed(volume_index, value); });
  specular_spinbox = make_material_spinbox(0.0, _wheel_filter);
  connect(specular_spinbox, &QDoubleSpinBox::valueChanged, this,
          [this](double value) { emit specular_changed(volume_index, value); });
  // Specular power is a whole number from 1 to 100. It is sent as a double to match the other
  // material signals.
  specpower_spinbox = new QSpinBox;
  specpower_spinbox->setRange(1, 100);
  specpower_spinbox->setSingleStep(1);
  specpower_spinbox->setValue(1);
  specpower_spinbox->installEventFilter(_wheel_filter);
  connect(specpower_spinbox, &QSpinBox::valueChanged, this,
          [this](int value) { emit specular_power_changed(volume_index, static_cast<double>(value)); });

  backface_checkbox = new QCheckBox(QStringLiteral("FaceCulling"));
  // The state argument is ignored and isChecked is read instead, so any non-unchecked state is
  // sent as true.
  connect(backface_checkbox, &QCheckBox::stateChanged, this,
          [this](int) { emit backface_culling_changed(volume_index, backface_checkbox->isChecked()); });
  edge_checkbox = new QCheckBox(QStringLiteral("Shadow"));
  connect(edge_checkbox, &QCheckBox::stateChanged, this,
          [this](int) { emit edge_visibility_changed(volume_index, edge_checkbox->isChecked()); });

  grid->addWidget(new QLabel(QStringLiteral("Ambient:")), 0, 0);
  grid->addWidget(ambient_spinbox, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Diffuse:")), 0, 2);
  grid->addWidget(diffuse_spinbox, 0, 3);
  grid->addWidget(backface_checkbox, 0, 4);
  grid->addWidget(new QLabel(QStringLiteral("Specular:")), 1, 0);
  grid->addWidget(specular_spinbox, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("SpecPow:")), 1, 2);
  grid->addWidget(specpower_spinbox, 1, 3);
  grid->addWidget(edge_checkbox, 1, 4);

  // The panel is hidden until the detail button is checked.
  _lighting_detail_widget->hide();
  params_layout->addWidget(_lighting_detail_widget);
}

void ScanCard::_on_light_mode_changed(const QString& mode) { emit light_mode_changed(volume_index, mode); }

void ScanCard::_toggle_lighting_details() { _lighting_detail_widget->setVisible(_lighting_detail_btn->isChecked()); }

// The index argument is unused; the item data is read instead. Data that is not a string, or is an
// empty string, sends nothing. The default of -1 lets callers invoke this slot with no argument.
void ScanCard::_on_render_mode_changed(int) {
  const QVariant data = render_mode_combo->currentData();
  if (data.typeId() != QMetaType::QString) return;
  const QString mode = data.toString();
  if (!mode.isEmpty()) emit render_mode_changed(volume_index, mode);
}

// The text is trimmed and parsed in base 10. For example, "16" sends 16, while text that is not an
// integer sends nothing.
void ScanCard::_on_step_changed(const QString& step_text) {
  bool ok = false;
  const int step = step_text.trimmed().toInt(&ok, 10);
  if (ok) emit step_changed(volume_index, step);
}

void ScanCard::_on_blend_mode_changed(const QString& mode) { emit blend_mode_changed(volume_index, mode); }

void ScanCard::update_lighting_spinboxes(double ambient, double diffuse, double specular, double specular_power) {
  // Checked first, so that a bad value never leaves the boxes with their signals blocked.
  for (const double value : {ambient, diffuse, specular, specular_power}) {
    if (!std::isfinite(value)) throw std::invalid_argument("Lighting values must be finite numbers");
  }
  // The four blockers last until the function returns, so none of the writes below sends a
  // material signal. Each double box still clamps its value into 0..1 and rounds it to two
  // decimals.
  const QSignalBlocker block_ambient(ambient_spinbox);
  const QSignalBlocker block_diffuse(diffuse_spinbox);
  const QSignalBlocker block_specular(specular_spinbox);
  const QSignalBlocker block_power(specpower_spinbox);
  ambient_spinbox->setValue(ambient);
  diffuse_spinbox->setValue(diffuse);
  specular_spinbox->setValue(specular);
  // Clamped into the box's own range before the truncating conversion, which needs an in-range value.
  const double power =
      std::clamp(specular_power, double(specpower_spinbox->minimum()), double(specpower_spinbox->maximum()));
  // Examples: 250.7 is clamped to 100 and sent as 100; 12.9 truncates to 12; -3 is clamped up to
  // 1.
  specpower_spinbox->setValue(static_cast<int>(std::trunc(power)));
}

}  // namespace kestrel
