/*
 * Returns a function-local static descriptor, which stays valid after the call.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(ribbon_tabs) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "ribbon_tabs", nullptr};
  return &descriptor;
}
