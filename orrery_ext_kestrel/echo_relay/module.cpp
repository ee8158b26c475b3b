/*
 * Registers the echo_relay module descriptor with the loader.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(echo_relay) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "echo_relay", nullptr};
  return &descriptor;
}
