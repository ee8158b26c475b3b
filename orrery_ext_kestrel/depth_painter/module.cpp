#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(depth_painter) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "depth_painter", nullptr};
  return &descriptor;
}
