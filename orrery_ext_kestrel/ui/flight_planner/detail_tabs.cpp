// The detail tabs of the selected anchor: "Camera" (timing, pose read-outs, re-capture, quick
// camera controls) and "Volumes" (one state editor per volume in a scroll area).
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "kestrel_support/guard.h"
#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/spin_box_factory.h"

namespace kestrel {

namespace {

// One preset button: its label, plus the axis index and sign that a click passes unchanged to
// _set_view_preset.
struct ViewPresetButton {
  const char* text;
  int axis;
  int sign;
};

// Each entry becomes one button, in this order, in the preset row of the quick camera controls.
constexpr ViewPresetButton kViewPresets[] = {
    {"Top", 2, 1}, {"Bottom", 2, -1}, {"Front", 1, -1}, {"Back", 1, 1}, {"Left", 0, -1}, {"Right", 0, 1},
};

// Runs a detail-panel handler so that no exception leaves the slot.
template <class Body>
void guard_slot(const char* what, Body&& body) {
  // Hands the handler to guarded with the window's logging category and a label for the action.
  guarded(lc_flight_planner_window(), QString::fromUtf8(what), std::forward<Body>(body));
}

}  // namespace

// Builds both tabs and stores their widgets in members, which _load_anchor_to_detail,
// _rebuild_vol_editors and _set_detail_enabled use, so it has to run before any of them. Widgets
// are made without a parent and are adopted by the layouts and tabs that take them. The caller
// places the returned tab widget.
QWidget* FlightPlanner::_build_detail_tabs() {
  _detail_tabs = new QTabWidget();

  auto* camera_page = new QWidget();
  auto* form = new QFormLayout(camera_page);
  form->setSpacing(6);

  // No value is set, so dwell starts at 0, the same default that loading uses when an anchor has
  // no dwell.
  _dwell_sp = _make_dspin(0.0, 60.0, 0.1, 2);
  _dwell_sp->setToolTip(QStringLiteral("Hold duration at this anchor before moving to next (seconds)"));
  form->addRow(QStringLiteral("Dwell (s):"), _dwell_sp);

  // Set to 2.0 explicitly. Otherwise 0 would be moved up to the 0.1 minimum. 2.0 matches the
  // default that loading and the frame list use when an anchor has no duration.
  _duration_sp = _make_dspin(0.1, 600.0, 0.5, 2);
  _duration_sp->setValue(2.0);
  _duration_sp->setToolTip(QStringLiteral("Transition time from this anchor to the next anchor (seconds)"));
  form->addRow(QStringLiteral("Duration (s):"), _duration_sp);

  // These texts have to match an anchor's easing strings. Loading looks them up with findText and
  // leaves the box unchanged when a text is not found.
  _easing_cb = new QComboBox();
  _easing_cb->addItems(
      {QStringLiteral("Linear"), QStringLiteral("EaseIn"), QStringLiteral("EaseOut"), QStringLiteral("EaseInOut")});
  _easing_cb->setToolTip(QStringLiteral("Easing for transition FROM this anchor to the next"));
  form->addRow(QStringLiteral("Easing:"), _easing_cb);

  // This box gets no connection here, so toggling it calls no detail handler.
  _loop_cb = new QCheckBox(QStringLiteral("Loop (connect last anchor back to first)"));
  form->addRow(_loop_cb);

  // "-" stays in place until an anchor is loaded.
  _cam_pos_label = new QLabel(QStringLiteral("-"));
  _cam_fp_label = new QLabel(QStringLiteral("-"));
  _cam_up_label = new QLabel(QStringLiteral("-"));
  form->addRow(QStringLiteral("Position:"), _cam_pos_label);
  form->addRow(QStringLiteral("Focal Point:"), _cam_fp_label);
  form->addRow(QStringLiteral("View Up:"), _cam_up_label);
  // An empty label gives a blank spacer row before the re-capture button.
  form->addRow(new QLabel(QString()));

  auto* recapture_camera = new QPushButton(QStringLiteral("Re-capture Camera from 3D View"));
  recapture_camera->setToolTip(QStringLiteral("Overwrite camera state with current 3D view camera"));
  connect(recapture_camera, &QPushButton::clicked, this,
          [this] { guard_slot("Re-capture camera", [this] { _recapture_camera(); }); });
  form->addRow(recapture_camera);

  auto* quick = new QGroupBox(QStringLiteral("Quick Camera Controls"));
  quick->setStyleSheet(QStringLiteral("QGroupBox { padding-top: 18px; }"));
  auto* quick_v = new QVBoxLayout(quick);
  quick_v->setSpacing(4);
  quick_v->setContentsMargins(6, 6, 6, 6);

  // Each rotation is in degrees within ±360. The minimum width is 60, not the factory's 80.
  _qrot_x = _make_dspin(-360, 360, 1.0, 1, 60);
  _qrot_y = _make_dspin(-360, 360, 1.0, 1, 60);
  _qrot_z = _make_dspin(-360, 360, 1.0, 1, 60);
  _qrot_x->setToolTip(QStringLiteral("Rotate about world X axis relative to anchor base (deg)"));
  _qrot_y->setToolTip(QStringLiteral("Rotate about world Y axis relative to anchor base (deg)"));
  _qrot_z->setToolTip(QStringLiteral("Rotate about world Z axis relative to anchor base (deg)"));
  auto* rotate_row = new QHBoxLayout();
  rotate_row->setSpacing(4);
  rotate_row->addWidget(new QLabel(QStringLiteral("Rotate (\u00b0):")));
  rotate_row->addWidget(new QLabel(QStringLiteral("X:")));
  rotate_row->addWidget(_qrot_x);
  rotate_row->addWidget(new QLabel(QStringLiteral("Y:")));
  rotate_row->addWidget(_qrot_y);
  rotate_row->addWidget(new QLabel(QStringLiteral("Z:")));
  rotate_row->addWidget(_qrot_z);
  rotate_row->addStretch();
  quick_v->addLayout(rotate_row);

  // The range matches kMinDistance and kMaxDistance in the loading code, which keeps a loaded
  // distance within it (an infinite one becomes 1e8).
  _qdist = _make_dspin(0.001, 1e8, 1.0, 3, 80);
  _qdist->setToolTip(QStringLiteral("Distance from camera to focal point"));
  auto* distance_row = new QHBoxLayout();
  distance_row->setSpacing(4);
  distance_row->addWidget(new QLabel(QStringLiteral("Distance:")));
  distance_row->addWidget(_qdist);
  distance_row->addStretch();
  quick_v->addLayout(distance_row);

  auto* preset_row = new QHBoxLayout();
  preset_row->setSpacing(3);
  preset_row->addWidget(new QLabel(QStringLiteral("Preset:")));
  for (const ViewPresetButton& preset : kViewPresets) {
    auto* button = new QPushButton(QString::fromLatin1(preset.text));
    button->setFixedWidth(52);
    // Copies of the entry's fields are captured by value, so each button keeps its own axis and
    // sign.
    const int axis = preset.axis;
    const int sign = preset.sign;
    connect(button, &QPushButton::clicked, this,
            [this, axis, sign](bool) { guard_slot("View preset", [&] { _set_view_preset(axis, sign); }); });
    preset_row->addWidget(button);
  }
  preset_row->addStretch();
  quick_v->addLayout(preset_row);
  form->addRow(quick);

  // Connected only now that every initial value is set, so building calls no handler.
  auto cam_prop = [this] { guard_slot("Anchor timing", [this] { _on_cam_prop_changed(); }); };
  // Loading sets these boxes under QSignalBlocker, so filling the panel does not rewrite the
  // anchor through this handler.
  connect(_dwell_sp, &QDoubleSpinBox::valueChanged, this, cam_prop);
  connect(_easing_cb, &QComboBox::currentTextChanged, this, cam_prop);
  connect(_duration_sp, &QDoubleSpinBox::valueChanged, this, cam_prop);
  auto quick_cam = [this] { guard_slot("Quick camera", [this] { _apply_quick_cam(); }); };
  // All four quick controls share one handler. Loading resets the rotations to 0 and sets the
  // distance while signals are blocked, so a load applies no quick camera change.
  for (QDoubleSpinBox* spin : {_qrot_x, _qrot_y, _qrot_z, _qdist}) {
    connect(spin, &QDoubleSpinBox::valueChanged, this, quick_cam);
  }
  _detail_tabs->addTab(camera_page, QStringLiteral("Camera"));

  auto* volumes_page = new QWidget();
  auto* volumes_v = new QVBoxLayout(volumes_page);
  volumes_v->setContentsMargins(0, 0, 0, 0);
  volumes_v->setSpacing(4);
  auto* recapture_row = new QHBoxLayout();
  auto* recapture_volumes = new QPushButton(QStringLiteral("Re-capture All Volumes from Current State"));
  recapture_volumes->setToolTip(
      QStringLiteral("Overwrite volume states (opacity, threshold, clip) from the current renderer"));
  connect(recapture_volumes, &QPushButton::clicked, this,
          [this] { guard_slot("Re-capture volumes", [this] { _recapture_volumes(); }); });
  recapture_row->addWidget(recapture_volumes);
  recapture_row->addStretch();
  volumes_v->addLayout(recapture_row);

  // widgetResizable lets the container follow the scroll area's width. With the horizontal bar
  // off, editors wrap to that width.
  _vol_scroll = new QScrollArea();
  _vol_scroll->setWidgetResizable(true);
  _vol_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _vol_container = new QWidget();
  _vol_container_layout = new QVBoxLayout(_vol_container);
  _vol_container_layout->setSpacing(6);
  // This trailing stretch keeps the editors at the top. _rebuild_vol_editors inserts each editor
  // at count() - 1, just before the stretch, and relies on the stretch being last.
  _vol_container_layout->addStretch();
  _vol_scroll->setWidget(_vol_container);
  volumes_v->addWidget(_vol_scroll, 1);

  // Shown in place of the scroll area while no anchor is loaded.
  _no_anchor_label =
      new QLabel(QStringLiteral("No anchor selected.\nAdd or select an anchor to view volume parameters."));
  _no_anchor_label->setAlignment(Qt::AlignCenter);
  // With stretch 0 here and stretch 1 on the scroll area, the scroll area takes the spare height.
  volumes_v->addWidget(_no_anchor_label, 0);
  _detail_tabs->addTab(volumes_page, QStringLiteral("Volumes"));
  return _detail_tabs;
}

// Disabling the tab widget greys both tabs. The hint label and the scroll area are shown one at a
// time. Loading an anchor calls this with true.
void FlightPlanner::_set_detail_enabled(bool enabled) {
  _detail_tabs->setEnabled(enabled);
  _no_anchor_label->setVisible(!enabled);
  _vol_scroll->setVisible(enabled);
}

}  // namespace kestrel
