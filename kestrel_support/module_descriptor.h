#pragma once
// What each module's entry point hands the host. Each deliverable exports exactly one plain C
// symbol, kestrel_init_<module>, which does the module's load-time work once and returns this.

class QWidget;

extern "C" {
struct KestrelModuleDescriptor {
  int abi_version;
  const char* name;
  // Only the main-window module fills this: builds KestrelExtensionWidget under an optional parent.
  QWidget* (*create_main_window)(QWidget* parent);
};
typedef const KestrelModuleDescriptor* (*KestrelModuleEntry)();
}

inline constexpr int KESTREL_MODULE_ABI = 1;

#define KESTREL_MODULE_ENTRY(module) \
  extern "C" __attribute__((visibility("default"))) const KestrelModuleDescriptor* kestrel_init_##module()
