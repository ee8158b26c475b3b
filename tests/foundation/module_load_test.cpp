// The host loads the main-window module at run time and calls its entry point, which loads
// the other modules in start-up order.
#include "kestrel_support/module_descriptor.h"
#include "support/fixtures.h"

#include <QLibrary>

namespace {

// Builds the absolute path of a module's shared library under the build directory's
// orrery_ext_kestrel folder; the relative part may carry a subfolder such as ui/.
QString module_path(const QString& relative) { return kestrel::test::build_dir() + "/orrery_ext_kestrel/" + relative; }

TEST(ModuleLoading, HubWindowEntryPointLoadsAndIsIdempotent) {
  QLibrary library(module_path("ui/libhub_window.so"));
  ASSERT_TRUE(library.load()) << library.errorString().toStdString();
  // The resolved symbol is cast to the entry-point type; a symbol that is not found gives nullptr,
  // which the next assertion stops on.
  auto entry = reinterpret_cast<KestrelModuleEntry>(library.resolve("kestrel_init_hub_window"));
  ASSERT_NE(entry, nullptr);
  const KestrelModuleDescriptor* first = entry();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->abi_version, KESTREL_MODULE_ABI);
  EXPECT_STREQ(first->name, "hub_window");
  // A second call must return the very same descriptor pointer, so the entry point hands back one
  // stored descriptor rather than a new one per call.
  EXPECT_EQ(entry(), first);
}

TEST(ModuleLoading, EveryModuleEntryPointNamesItsModule) {
  const char* modules[] = {"echo_relay", "scan_grid", "scan_registry", "stack_painter", "skin_shading",
                           "veil_layering", "depth_painter", "plane_scope", "link_warden", "ui/drag_column",
                           "ui/ribbon_tabs", "ui/roster_bar", "ui/scan_card", "ui/flight_planner",
                           "ui/hub_window"};
  for (const char* relative : modules) {
    const QString rel = QString::fromLatin1(relative);
    const QString name = rel.section('/', -1);
    // Maps each list entry to its library file: "ui/roster_bar" becomes "ui/libroster_bar.so" and
    // "scan_grid" becomes "libscan_grid.so". The entry-point symbol and the expected name use only
    // the last section.
    const QString file = rel.contains('/') ? rel.section('/', 0, 0) + "/lib" + name + ".so" : "lib" + name + ".so";
    QLibrary library(module_path(file));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    auto entry = reinterpret_cast<KestrelModuleEntry>(library.resolve(("kestrel_init_" + name).toLatin1()));
    ASSERT_NE(entry, nullptr) << name.toStdString();
    EXPECT_EQ(QString::fromLatin1(entry()->name), name);
  }
}

}  // namespace
