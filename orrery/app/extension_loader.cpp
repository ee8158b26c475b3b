/*
 * Finds the extension's shared library, loads it, resolves its entry point and checks the module
 * descriptor that the entry point returns. default_extension_library picks the path, either from
 * the environment variable or relative to the executable. load_extension runs a chain of checks;
 * each failing check fills `error` and returns early. A result therefore holds either a descriptor
 * with an empty error, or a reason with a null descriptor, never both.
 */
#include "orrery/app/extension_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "kestrel_support/module_descriptor.h"
#include "orrery/core/logging.h"

namespace orrery {

QString default_extension_library() {
  const QString configured = qEnvironmentVariable(kExtensionPathVariable);
  // qEnvironmentVariable returns an empty string both for an unset variable and for one set to
  // empty, so either case falls back to the built-in path.
  if (!configured.isEmpty()) return configured;
  // cleanPath folds the "/.." against the executable's directory, so
  // "<prefix>/bin/../orrery_ext_kestrel/..." becomes "<prefix>/orrery_ext_kestrel/...".
  return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/../orrery_ext_kestrel/ui/libhub_window.so"));
}

ExtensionLoad load_extension(const QString& library_path) {
  ExtensionLoad result;
  result.library_path = library_path;
  if (library_path.isEmpty()) {
    result.error = QStringLiteral("No extension library was named.");
    return result;
  }
  // Rejects missing paths and directories before QLibrary sees them, so the message names the path
  // instead of carrying a loader error.
  if (!QFileInfo(library_path).isFile()) {
    result.error = QStringLiteral("Extension library not found: %1").arg(library_path);
    return result;
  }

  // Never unloaded: QLibrary's destructor leaves the library mapped.
  QLibrary library(library_path);
  // Resolves every symbol at load time, so a library with unresolved symbols fails here in load()
  // rather than later, when the extension's code first reaches them.
  library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  if (!library.load()) {
    result.error = QStringLiteral("Could not load %1: %2").arg(library_path, library.errorString());
    return result;
  }
  auto entry = reinterpret_cast<KestrelModuleEntry>(library.resolve(kExtensionEntryPoint));
  if (!entry) {
    result.error = QStringLiteral("%1 has no entry point %2").arg(library_path, QLatin1String(kExtensionEntryPoint));
    return result;
  }

  const KestrelModuleDescriptor* descriptor = nullptr;
  try {
    // The entry point is extension code; catch (...) lets current_exception_description describe
    // std::exception and any other thrown type alike.
    descriptor = entry();
  } catch (...) {
    result.error = QStringLiteral("The extension's entry point failed: %1")
                       .arg(QString::fromStdString(current_exception_description()));
    return result;
  }
  if (!descriptor) {
    result.error = QStringLiteral("The extension's entry point returned no module descriptor.");
  } else if (descriptor->abi_version != KESTREL_MODULE_ABI) {
    result.error = QStringLiteral("The extension was built for module interface %1; this host offers %2.")
                       .arg(descriptor->abi_version)
                       .arg(KESTREL_MODULE_ABI);
  } else {
    result.descriptor = descriptor;
  }
  return result;
}

}  // namespace orrery
