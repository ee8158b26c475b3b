/*
 * Shows the workspace manager's variables in a flat three-column table and rebuilds the whole
 * table each time the manager signals a change. The manager is held through a QPointer, so once it
 * is deleted, refresh leaves the table empty.
 */
#include "orrery/app/workspace_dock.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "orrery/workspace/workspace_manager.h"

namespace orrery {

WorkspaceDock::WorkspaceDock(WorkspaceManager* manager, QWidget* parent)
    : QDockWidget(QStringLiteral("Workspace"), parent), manager_(manager), table_(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("workspace_dock"));
  table_->setColumnCount(3);
  table_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Shape"), QStringLiteral("Type")});
  // The rows have no children, so the root decoration would only waste indentation.
  table_->setRootIsDecorated(false);
  table_->setAlternatingRowColors(true);
  table_->setUniformRowHeights(true);
  table_->header()->setStretchLastSection(false);
  // The Name column takes all leftover width; Shape and Type shrink to fit their contents.
  table_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  table_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  setWidget(table_);
  // With a null manager nothing is connected, and refresh shows an empty table.
  if (manager_) connect(manager_, &WorkspaceManager::workspace_changed, this, &WorkspaceDock::refresh);
  refresh();
}

QList<QStringList> WorkspaceDock::rows() const {
  QList<QStringList> out;
  for (int i = 0; i < table_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = table_->topLevelItem(i);
    out.append({item->text(0), item->text(1), item->text(2)});
  }
  return out;
}

void WorkspaceDock::refresh() {
  // Rebuilds from scratch: clear deletes every item, and the rows follow the iteration order of
  // get_workspace_data.
  table_->clear();
  if (!manager_) return;
  for (const auto& [name, value] : manager_->get_workspace_data()) {
    // Constructing the item with table_ as parent appends it as a top-level row.
    auto* item = new QTreeWidgetItem(table_, {name, value.shape_text(), value.type_name()});
    // The tooltip shows the full name when the stretched column elides it.
    item->setToolTip(0, name);
  }
}

}  // namespace orrery
