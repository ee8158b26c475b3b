/*
 * Registers the plane_scope module descriptor with the loader.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(plane_scope) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "plane_scope", nullptr};
  return &descriptor;
}
