#pragma once
// The application context: the host's services by name. The host window carries it as its
// "app_context" property; widgets reach it through app_context_of() (app_context_of.h).

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

namespace orrery {

class WorkspaceManager;

class AppContext : public QObject {
  Q_OBJECT

 public:
  // Creates the context with its own workspace manager, registered as "workspace_manager".
  explicit AppContext(QObject* parent = nullptr);

  // The component registered under `name`, or null when there is none.
  QObject* get_component(const QString& name) const;
  template <class T>
  T* component(const QString& name) const {
    return qobject_cast<T*>(get_component(name));
  }

  // Registers (or, with null, removes) a component. The context does not take ownership.
  void register_component(const QString& name, QObject* component);

  WorkspaceManager* workspace_manager() const;

 private:
  QHash<QString, QPointer<QObject>> components_;
};

inline constexpr char kAppContextProperty[] = "app_context";

}  // namespace orrery
