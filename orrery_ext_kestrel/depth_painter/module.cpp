/*
 * Module entry point: installs the echo relay bridge and returns a static descriptor named
 * depth_painter.
 */
#include "echo_relay/echo_relay.h"
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(depth_painter) {
  kestrel::install_echo_relay_bridge();
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "depth_painter", nullptr};
  return &descriptor;
}
