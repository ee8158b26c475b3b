#pragma once
// Logging helpers shared by the modules. Each module declares its own category
// ("orrery_ext_kestrel.<module>") with KESTREL_LOGGING_CATEGORY in one of its .cpp files.

#include "orrery/core/logging.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lc_kestrel_support)

#define KESTREL_LOGGING_CATEGORY(name, module_path) Q_LOGGING_CATEGORY(name, "orrery_ext_kestrel." module_path)

namespace kestrel {
using orrery::log_current_exception;
using orrery::log_exception;
}  // namespace kestrel
