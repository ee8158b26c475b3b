/*
 * Hands out one static descriptor for the scan_card module, holding the ABI constant, the module's
 * name and a null third field.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(scan_card) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "scan_card", nullptr};
  return &descriptor;
}
