/*
 * Declares the host's logging category; host_services.cpp defines it under the name "orrery.host".
 */
#pragma once
#include <QLoggingCategory>

namespace orrery {
Q_DECLARE_LOGGING_CATEGORY(lc_host)
}
