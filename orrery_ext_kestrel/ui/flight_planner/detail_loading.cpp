// Filling the detail panel from one anchor: timing, pose read-outs, the quick camera base and
// one titled state editor per volume of the window that the anchor holds a state for. Loading
// only fills widgets; it never writes the anchor.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "ui/flight_planner/camera_math.h"
#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/flight_scene.h"
#include "ui/flight_planner/pose_text.h"
#include "ui/flight_planner/volume_state_editor.h"

namespace kestrel {

namespace {

constexpr double kMinDistance = 0.001;
constexpr double kMaxDistance = 1e8;

Vec3 vector_or(const AnchorRecord& anchor, std::string_view key, std::optional<Vec3> value, const Vec3& fallback) {
  if (value) return *value;
  if (anchor.has(key)) throw std::invalid_argument("Anchor member '" + std::string(key) + "' needs three numbers");
  return fallback;
}

double number_or(const AnchorRecord& anchor, std::string_view key, std::optional<double> value, double fallback) {
  if (value) return *value;
  if (anchor.has(key)) throw std::invalid_argument("Anchor member '" + std::string(key) + "' is not a number");
  return fallback;
}

// A name longer than 40 code points keeps its first 10 and last 12 around an ellipsis.
QString shortened_name(const QString& name) {
  const QList<uint> points = name.toUcs4();
  if (points.size() <= 40) return name;
  const QList<uint> head = points.mid(0, 10);
  const QList<uint> tail = points.mid(points.size() - 12);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(head.constData()), head.size()) + QChar(0x2026) +
         QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size());
}

}  // namespace

QString FlightPlanner::_volume_editor_title(int volume_index) const {
  const QString fallback = QStringLiteral("Volume ") + QString::number(volume_index);
  FlightScene* scene = _scene();
  if (scene == nullptr) return fallback;
  try {
    const std::optional<QString> name = scene->flight_volume_name(volume_index);
    if (!name) return fallback;
    return QStringLiteral("Vol ") + QString::number(volume_index) + QStringLiteral(": ") + shortened_name(*name);
  } catch (...) {
    return fallback;
  }
}

void FlightPlanner::_rebuild_vol_editors(const VolumeStates& volume_states) {
  for (auto& [index, editor] : _vol_editors) {
    _vol_container_layout->removeWidget(editor);
    editor->setParent(nullptr);
    delete editor;
  }
  _vol_editors.clear();
  // An editor only for the volumes the window has: a file of a few kilobytes can hold states for
  // thousands of indices, and an editor each froze the window for minutes. The other states stay
  // in the anchor; they are saved and played as they were read.
  FlightScene* scene = _scene();
  std::vector<int> shown = scene != nullptr ? scene->flight_volume_indices() : std::vector<int>{};
  std::sort(shown.begin(), shown.end());
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  for (const int index : shown) {
    if (!volume_states.contains(index)) continue;
    auto* editor = new _VolumeStateEditor(_volume_editor_title(index), _vol_container);
    editor->connect_changed([this] { _on_vol_state_changed(); });
    _vol_container_layout->insertWidget(_vol_container_layout->count() - 1, editor);
    _vol_editors[index] = editor;
  }
}

void FlightPlanner::_load_anchor_to_detail(const AnchorRecord& anchor) {
  _detail_loading = true;
  struct ClearLoading {
    bool& flag;
    ~ClearLoading() { flag = false; }
  } clear_loading{_detail_loading};

  {
    const QSignalBlocker dwell_blocker(_dwell_sp);
    const QSignalBlocker easing_blocker(_easing_cb);
    const QSignalBlocker duration_blocker(_duration_sp);
    _dwell_sp->setValue(number_or(anchor, AnchorRecord::DWELL, anchor.dwell(), 0.0));
    _duration_sp->setValue(number_or(anchor, AnchorRecord::DURATION, anchor.duration(), 2.0));
    const int easing = _easing_cb->findText(QString::fromStdString(anchor.easing().value_or("Linear")));
    if (easing >= 0) _easing_cb->setCurrentIndex(easing);
  }

  const Vec3 position = vector_or(anchor, AnchorRecord::POSITION, anchor.position(), {0.0, 0.0, 0.0});
  const Vec3 focal_point = vector_or(anchor, AnchorRecord::FOCAL_POINT, anchor.focal_point(), {0.0, 0.0, 0.0});
  const Vec3 view_up = vector_or(anchor, AnchorRecord::VIEW_UP, anchor.view_up(), {0.0, 0.0, 1.0});
  _cam_pos_label->setText(vector_text(position, 2));
  _cam_fp_label->setText(vector_text(focal_point, 2));
  _cam_up_label->setText(vector_text(view_up, 3));
  _cam_base = CameraBase{position, focal_point, view_up};

  double distance = vec_norm(vec_sub(position, focal_point));
  // Coordinates near the limits of a double can make the difference overflow.
  if (!std::isfinite(distance)) distance = kMaxDistance;
  {
    const QSignalBlocker x_blocker(_qrot_x);
    const QSignalBlocker y_blocker(_qrot_y);
    const QSignalBlocker z_blocker(_qrot_z);
    const QSignalBlocker distance_blocker(_qdist);
    _qrot_x->setValue(0.0);
    _qrot_y->setValue(0.0);
    _qrot_z->setValue(0.0);
    _qdist->setValue(std::max(kMinDistance, distance));
  }

  _load_vol_editors(anchor.volume_states());
  _set_detail_enabled(true);
}

void FlightPlanner::_load_vol_editors(const VolumeStates& states) {
  const bool was_loading = std::exchange(_detail_loading, true);
  struct RestoreLoading {
    bool& flag;
    bool value;
    ~RestoreLoading() { flag = value; }
  } restore_loading{_detail_loading, was_loading};

  _rebuild_vol_editors(states);
  for (auto& [index, editor] : _vol_editors) {
    if (auto it = states.find(index); it != states.end()) editor->load(it->second.json());
  }
}

}  // namespace kestrel
