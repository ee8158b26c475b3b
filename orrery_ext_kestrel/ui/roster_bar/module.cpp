/*
 * Returns a function-local static descriptor, which stays valid after the call.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(roster_bar) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "roster_bar", nullptr};
  return &descriptor;
}
