/*
 * Holds the workspace as one name-ordered map. Names are checked before anything is stored, and
 * each change that takes place emits workspace_changed with the caller's source tag.
 */
#include "orrery/workspace/workspace_manager.h"

#include <stdexcept>

#include "orrery/utils/utils_common.h"

namespace orrery {

namespace {
void require_valid_name(const QString& name) {
  if (!Utils::is_valid_variable_name(name))
    throw std::invalid_argument("'" + name.toStdString() + "' is not a valid workspace variable name");
}
}  // namespace

WorkspaceManager::WorkspaceManager(QObject* parent) : QObject(parent) {}

WorkspaceData WorkspaceManager::get_workspace_data() const { return data_; }

void WorkspaceManager::update_workspace_data(const WorkspaceData& data, const QString& source) {
  // Every name is checked before data_ is touched, so one bad name throws with the old content and
  // no signal.
  for (const auto& [name, value] : data) require_valid_name(name);
  data_ = data;
  emit workspace_changed(source);
}

void WorkspaceManager::set_variable(const QString& name, const WorkspaceValue& value, const QString& source) {
  require_valid_name(name);
  data_.insert_or_assign(name, value);
  emit workspace_changed(source);
}

std::optional<WorkspaceValue> WorkspaceManager::variable(const QString& name) const {
  const auto it = data_.find(name);
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

bool WorkspaceManager::remove_variable(const QString& name, const QString& source) {
  // Erasing an absent name changes nothing, so no signal is emitted and false tells the caller.
  if (data_.erase(name) == 0) return false;
  emit workspace_changed(source);
  return true;
}

QStringList WorkspaceManager::variable_names() const {
  QStringList names;
  for (const auto& entry : data_) names << entry.first;
  return names;
}

}  // namespace orrery
