/*
 * Entry point that returns a static descriptor naming the scan_grid module.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(scan_grid) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "scan_grid", nullptr};
  return &descriptor;
}
