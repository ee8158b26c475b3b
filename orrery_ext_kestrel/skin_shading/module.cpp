/*
 * Returns the address of one static descriptor giving this module's ABI and name.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(skin_shading) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "skin_shading", nullptr};
  return &descriptor;
}
