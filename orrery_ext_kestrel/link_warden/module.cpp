/*
 * Registers the link_warden module descriptor with the loader.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(link_warden) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "link_warden", nullptr};
  return &descriptor;
}
