/*
 * Registers the stack_painter module by returning a static descriptor carrying the module ABI.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(stack_painter) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "stack_painter", nullptr};
  return &descriptor;
}
