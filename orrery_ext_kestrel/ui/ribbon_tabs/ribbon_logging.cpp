/*
 * Defines lc_ribbon_tabs as "ui.ribbon_tabs"; the tab widgets bind their logger to it.
 */
#include "ui/ribbon_tabs/ribbon_logging.h"

#include "kestrel_support/logging.h"

KESTREL_LOGGING_CATEGORY(lc_ribbon_tabs, "ui.ribbon_tabs")
