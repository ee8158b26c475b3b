#pragma once
// The host's workspace: named variables that the user and the extensions share.

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "orrery/workspace/workspace_value.h"

namespace orrery {

// Anything that can hand out the workspace's content. Widgets that are not hosted in a window
// with an application context may still offer the workspace through this.
class WorkspaceDataSource {
 public:
  virtual ~WorkspaceDataSource() = default;
  virtual WorkspaceData get_workspace_data() const = 0;
};

class WorkspaceManager : public QObject, public WorkspaceDataSource {
  Q_OBJECT

 public:
  explicit WorkspaceManager(QObject* parent = nullptr);

  // A copy of the whole name-to-value map; arrays share their immutable buffers.
  WorkspaceData get_workspace_data() const override;

  // Takes the whole map back as the workspace's new content. `source` tags who wrote it
  // ("kestrel" for the viewer). Throws std::invalid_argument, changing nothing, when a name
  // is not a valid variable name.
  void update_workspace_data(const WorkspaceData& data, const QString& source = QString());

  // One variable, added or replaced.
  void set_variable(const QString& name, const WorkspaceValue& value, const QString& source = QString());
  std::optional<WorkspaceValue> variable(const QString& name) const;
  bool remove_variable(const QString& name, const QString& source = QString());
  QStringList variable_names() const;

 signals:
  void workspace_changed(const QString& source);

 private:
  WorkspaceData data_;
};

}  // namespace orrery
