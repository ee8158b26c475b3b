/*
 * Defines the scan card's logging category under the name "ui.scan_card".
 */
#include "ui/scan_card/scan_card_logging.h"

#include "kestrel_support/logging.h"

KESTREL_LOGGING_CATEGORY(lc_scan_card, "ui.scan_card")
