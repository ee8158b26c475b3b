// The host's workspace: a dropped "ws.<name>" loads that variable as a volume, and a card's save
// button writes its volume's display array back under a name the user gives. Names are only
// looked up in the workspace's map, never evaluated.
#include <QDropEvent>
#include <QStatusBar>

#include "kestrel_support/dialogs.h"
#include "kestrel_support/guard.h"
#include "orrery/utils/utils_common.h"
#include "orrery/workspace/app_context_of.h"
#include "orrery/workspace/workspace_manager.h"
#include "scan_registry/scan_registry.h"
#include "ui/hub_window/image_frames.h"
#include "ui/hub_window/io_failures.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

namespace {

const QString WORKSPACE_MANAGER = QStringLiteral("workspace_manager");

// The host's workspace manager component, when the window's top-level window carries an
// application context that has one; null otherwise. Set when the context exists.
QObject* workspace_component(const QWidget* window, bool* context_found = nullptr) {
  orrery::AppContext* context = orrery::app_context_of(window);
  if (context_found) *context_found = context != nullptr;
  return context ? context->get_component(WORKSPACE_MANAGER) : nullptr;
}

// The calls the window makes on the manager; a component that does not offer them fails here.
orrery::WorkspaceManager& as_manager(QObject* component) {
  auto* manager = qobject_cast<orrery::WorkspaceManager*>(component);
  if (!manager)
    throw std::runtime_error(std::string("the workspace manager (") + component->metaObject()->className() +
                             ") offers no workspace data");
  return *manager;
}

// The workspace as a drop sees it: through the application context, else from a Qt parent that
// offers the workspace's data; empty when neither does or reading fails.
orrery::WorkspaceData workspace_for_drop(const QWidget* window) {
  try {
    bool context_found = false;
    QObject* component = workspace_component(window, &context_found);
    if (context_found) return component ? as_manager(component).get_workspace_data() : orrery::WorkspaceData{};
    if (const auto* source = dynamic_cast<const orrery::WorkspaceDataSource*>(window->parent()))
      return source->get_workspace_data();
  } catch (...) {
  }
  return {};
}

}  // namespace

bool KestrelExtensionWidget::_drop_workspace_variable(QDropEvent* event, const QString& text) {
  // Everything after the prefix is the name, spaces and line ends included.
  const QString name = text.mid(3);
  const orrery::WorkspaceData workspace = workspace_for_drop(this);

  std::optional<orrery::WorkspaceValue> value;
  try {
    value = orrery::Utils::get_var_from_ws_with_var_name(workspace, name);
  } catch (...) {
    show_warning(this, QStringLiteral("Variable Access Error"),
                 QStringLiteral("Failed to access workspace variable '") + name + QStringLiteral("'"));
    event->ignore();
    return true;
  }
  if (!value) {
    show_warning(this, QStringLiteral("Variable Not Found"),
                 QStringLiteral("Workspace variable '") + name + QStringLiteral("' not found"));
    event->ignore();
    return true;
  }

  try {
    const orrery::NdArray* array = value->array();
    if (!array || array->ndim() != 3) {
      show_information(this, QStringLiteral("Unsupported Variable"),
                       QStringLiteral("Only three-dimensional numeric arrays can be loaded as volumes directly."));
      event->ignore();
      return true;
    }
    _load_workspace_array(name, *array);
  } catch (...) {
    const QString failure = volume_io::current_failure_text();
    qCCritical(logger).noquote() << QStringLiteral("Error loading workspace variable ") + name + QStringLiteral(": ") +
                                        failure;
    _hide_progress_bar();
    // As for a dropped file: the last progress text must not outlive the failed load.
    status_bar->clearMessage();
    show_critical(this, QStringLiteral("Load Error"),
                  QStringLiteral("Failed to load variable '") + name + QStringLiteral("':\n") + failure);
    status_bar->showMessage(QStringLiteral("Failed to load variable '") + name + QStringLiteral("'"), IO_MESSAGE_MS);
    event->ignore();
    return true;
  }
  event->acceptProposedAction();
  return true;
}

void KestrelExtensionWidget::_load_workspace_array(const QString& name, const orrery::NdArray& array) {
  _show_progress_bar(QStringLiteral("Loading variable '") + name + QStringLiteral("'..."));
  try {
    _update_progress_bar(50, QStringLiteral("Converting '") + name + QStringLiteral("' to volume..."));
    // Taken as (z, y, x) as it is; 8-bit arrays are shared rather than widened to floats.
    auto volume =
        std::make_shared<ScanGrid>(volume_io::volume_values(array), Triple{1.0, 1.0, 1.0}, Triple{0.0, 0.0, 0.0}, name);
    _update_progress_bar(90, QStringLiteral("Adding volume to manager..."));
    scan_registry->add_volume(volume);
    _hide_progress_bar();
    status_bar->showMessage(QStringLiteral("Loaded workspace variable '") + name + QStringLiteral("' as volume"),
                            IO_MESSAGE_MS);
  } catch (...) {
    _hide_progress_bar();
    throw;
  }
}

void KestrelExtensionWidget::_on_volume_save_to_workspace_requested(int volume_index) {
  guarded(logger, QStringLiteral("Saving to the workspace failed"), [&] {
    const std::shared_ptr<ScanGrid> volume = scan_registry->get_volume(volume_index);
    if (!volume || volume->raw_scan_grid().size() == 0) {
      show_warning(this, QStringLiteral("No Data"), QStringLiteral("No raw volume data available to save."));
      return;
    }

    QObject* manager = nullptr;
    try {
      manager = workspace_component(this);
    } catch (...) {
      manager = nullptr;
    }
    if (!manager) {
      show_warning(this, QStringLiteral("Workspace Not Available"), QStringLiteral("Cannot access workspace manager."));
      return;
    }

    const QString base = volume->name().isEmpty() ? QStringLiteral("volume_%1").arg(volume_index) : volume->name();
    const QString suggestion = orrery::Utils::sanitize_variable_name(base);
    const std::optional<QString> entered = dialogs().text_input(this, QStringLiteral("Save to Workspace"),
                                                                QStringLiteral("Enter variable name:"), suggestion);
    if (!entered || entered->isEmpty()) return;
    const QString name = entered->trimmed();
    if (!orrery::Utils::is_valid_variable_name(name)) {
      show_warning(this, QStringLiteral("Invalid Name"),
                   QStringLiteral("The variable name must be a valid identifier: letters, numbers and underscores "
                                  "only, and not starting with a number."));
      return;
    }

    try {
      orrery::WorkspaceManager& workspace = as_manager(manager);
      orrery::WorkspaceData data = workspace.get_workspace_data();
      // The display array is immutable: sharing it is a copy that later changes of the volume
      // (which install new arrays) do not reach.
      data.insert_or_assign(name, orrery::WorkspaceValue(volume->raw_scan_grid()));
      workspace.update_workspace_data(data, QStringLiteral("kestrel"));
      status_bar->showMessage(QStringLiteral("Saved volume to workspace variable '") + name + QStringLiteral("'"),
                              IO_MESSAGE_MS);
      qCInfo(logger).noquote() << QStringLiteral("Saved volume %1 raw data to workspace variable '%2'")
                                      .arg(QString::number(volume_index), name);
    } catch (...) {
      show_critical(this, QStringLiteral("Save Error"),
                    QStringLiteral("Failed to save to workspace:\n") + volume_io::current_failure_text());
      status_bar->showMessage(QStringLiteral("Failed to save volume to workspace"), IO_MESSAGE_MS);
    }
  });
}

}  // namespace kestrel
