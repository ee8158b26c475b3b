/*
 * Hands out the flight_planner module descriptor, built once, through its entry point.
 */
#include "kestrel_support/module_descriptor.h"

KESTREL_MODULE_ENTRY(flight_planner) {
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "flight_planner", nullptr};
  return &descriptor;
}
