/*
 * Registers the drag_column module by returning a static descriptor.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(drag_column) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "drag_column", nullptr};
  return &descriptor;
}
