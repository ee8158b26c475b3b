#pragma once
// Loads the extension's main-window module at run time and calls its entry point.

#include <QString>

struct KestrelModuleDescriptor;

namespace orrery {

struct ExtensionLoad {
  QString library_path;
  const KestrelModuleDescriptor* descriptor = nullptr;  // null when loading failed
  QString error;                                        // why it failed, for the user and the log
  bool ok() const { return descriptor != nullptr; }
};

inline constexpr char kExtensionEntryPoint[] = "kestrel_init_hub_window";
// Environment variable that names another extension library to load.
inline constexpr char kExtensionPathVariable[] = "ORRERY_EXTENSION_LIBRARY";

// $ORRERY_EXTENSION_LIBRARY when set, else orrery_ext_kestrel/ui/libhub_window.so beside the
// folder of the running executable.
QString default_extension_library();

// Loads the library (it stays loaded for the life of the process: the extension's widgets run
// its code) and calls its entry point. Never throws; failures come back in `error`.
ExtensionLoad load_extension(const QString& library_path);

}  // namespace orrery
