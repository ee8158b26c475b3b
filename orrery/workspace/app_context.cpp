/*
 * Builds the context with its own workspace manager and keeps every component as a QPointer by
 * name, so a component destroyed elsewhere reads back as null rather than as a dangling pointer.
 */
#include "orrery/workspace/app_context.h"

#include "orrery/workspace/workspace_manager.h"

namespace orrery {

AppContext::AppContext(QObject* parent) : QObject(parent) {
  auto* manager = new WorkspaceManager(this);
  manager->setObjectName(QStringLiteral("workspace_manager"));
  register_component(QStringLiteral("workspace_manager"), manager);
}

// An unknown name yields a default, empty QPointer, hence null.
QObject* AppContext::get_component(const QString& name) const { return components_.value(name).data(); }

void AppContext::register_component(const QString& name, QObject* component) {
  if (component)
    components_.insert(name, component);
  else
    components_.remove(name);
}

WorkspaceManager* AppContext::workspace_manager() const {
  return component<WorkspaceManager>(QStringLiteral("workspace_manager"));
}

}  // namespace orrery
