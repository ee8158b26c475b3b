#pragma once
// The host's list of workspace variables: name, shape and element type, kept up to date.

#include <QDockWidget>
#include <QPointer>
#include <QStringList>

class QTreeWidget;

namespace orrery {

class WorkspaceManager;

class WorkspaceDock : public QDockWidget {
  Q_OBJECT

 public:
  explicit WorkspaceDock(WorkspaceManager* manager, QWidget* parent = nullptr);

  // One row per variable: {name, shape, type}, in the order shown.
  QList<QStringList> rows() const;

 public slots:
  void refresh();

 private:
  QPointer<WorkspaceManager> manager_;
  QTreeWidget* table_;
};

}  // namespace orrery
