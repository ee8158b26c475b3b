/*
 * Exposes the veil_layering module entry, which returns one static descriptor carrying the module
 * ABI.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(veil_layering) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "veil_layering", nullptr};
  return &descriptor;
}
