/*
 * Returns the address of one static descriptor giving this module's ABI and name.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(scan_registry) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "scan_registry", nullptr};
  return &descriptor;
}
