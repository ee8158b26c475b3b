// "Save Path" and "Load Path": the anchors to and from a camera-path file.
#include <QListWidget>
#include <exception>

#include "kestrel_support/dialogs.h"
#include "ui/flight_planner/camera_path_file.h"
#include "ui/flight_planner/flight_planner.h"
#include "ui/flight_planner/reorder_list.h"

namespace kestrel {

namespace {
const QString kFilter = QStringLiteral("JSON (*.json);;All (*.*)");
}

void FlightPlanner::_save_anchors() {
  if (_anchors.empty()) {
    show_information(this, QStringLiteral("Nothing to save"), QStringLiteral("Add at least one anchor first."));
    return;
  }
  const QString path = dialogs().save_file_name(this, QStringLiteral("Save Camera Path"), QString(), kFilter);
  if (path.isEmpty()) return;
  try {
    save_camera_path(path, _anchors);
  } catch (const std::exception& failure) {
    show_critical(this, QStringLiteral("Save Failed"), QString::fromUtf8(failure.what()));
    return;
  }
  show_information(this, QStringLiteral("Saved"), QStringLiteral("Saved to:\n") + path);
}

void FlightPlanner::_load_anchors() {
  const QString path = dialogs().open_file_name(this, QStringLiteral("Load Camera Path"), QString(), kFilter);
  if (path.isEmpty()) return;
  std::vector<AnchorRecord> loaded;
  QStringList rows;
  try {
    loaded = load_camera_path(path);
    // Every row must be showable before the user's path is replaced; the texts made for that
    // check are the rows shown.
    rows = _anchor_labels(loaded);
  } catch (const std::exception& failure) {
    show_critical(this, QStringLiteral("Load Failed"), QString::fromUtf8(failure.what()));
    return;
  }
  const std::size_t count = loaded.size();
  _anchors = std::move(loaded);
  _show_rows(rows);
  if (!_anchors.empty()) _list->setCurrentRow(0);
  show_information(this, QStringLiteral("Loaded"),
                   QStringLiteral("Loaded ") + QString::number(count) + QStringLiteral(" anchors."));
}

}  // namespace kestrel
