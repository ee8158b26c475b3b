/*
 * Starts this module for the host. On the first call, the entry point runs the init function of
 * each module listed below in a fixed order. It installs the echo relay bridge straight after the
 * echo relay has started. It then returns a static descriptor whose factory builds a
 * KestrelExtensionWidget. Later calls return the same descriptor pointer and initialise nothing
 * again.
 */
#include "echo_relay/echo_relay.h"
#include "kestrel_support/module_descriptor.h"
#include "ui/hub_window/kestrel_extension_widget.h"

// Entry points of the modules this one loads, called in the system's start-up order.
extern "C" {
const KestrelModuleDescriptor* kestrel_init_echo_relay();
const KestrelModuleDescriptor* kestrel_init_scan_grid();
const KestrelModuleDescriptor* kestrel_init_scan_registry();
const KestrelModuleDescriptor* kestrel_init_depth_painter();
const KestrelModuleDescriptor* kestrel_init_skin_shading();
const KestrelModuleDescriptor* kestrel_init_veil_layering();
const KestrelModuleDescriptor* kestrel_init_stack_painter();
const KestrelModuleDescriptor* kestrel_init_scan_card();
const KestrelModuleDescriptor* kestrel_init_ribbon_tabs();
const KestrelModuleDescriptor* kestrel_init_flight_planner();
const KestrelModuleDescriptor* kestrel_init_roster_bar();
const KestrelModuleDescriptor* kestrel_init_drag_column();
}

namespace {

// The host builds the main window through this, under an optional parent.
QWidget* create_main_window(QWidget* parent) { return new kestrel::KestrelExtensionWidget(parent); }

// The descriptors returned by the init calls are discarded; each call is made for its effect
// alone.
const KestrelModuleDescriptor* load_once() {
  kestrel_init_echo_relay();
  // Runs after the echo relay's own init and before any other module starts.
  kestrel::install_echo_relay_bridge();
  kestrel_init_scan_grid();
  kestrel_init_scan_registry();
  kestrel_init_depth_painter();
  kestrel_init_skin_shading();
  kestrel_init_veil_layering();
  kestrel_init_stack_painter();
  kestrel_init_scan_card();
  kestrel_init_ribbon_tabs();
  kestrel_init_flight_planner();
  kestrel_init_roster_bar();
  kestrel_init_drag_column();
  static const KestrelModuleDescriptor descriptor{KESTREL_MODULE_ABI, "hub_window", &create_main_window};
  return &descriptor;
}

}  // namespace

KESTREL_MODULE_ENTRY(hub_window) {
  // A function-local static is initialised once, even under concurrent calls, so load_once runs at
  // most once. If it throws, the next call tries again.
  static const KestrelModuleDescriptor* descriptor = load_once();
  return descriptor;
}
