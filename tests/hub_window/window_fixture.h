#pragma once
// Small volumes and a probe for the 3D view's context menu.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "orrery/core/nd_array.h"
#include "scan_grid/scan_grid.h"

namespace kestrel::test {

// An 8-bit (z, y, x) volume of nz x ny x nx voxels, bright inside.
inline std::shared_ptr<ScanGrid> small_grid(std::size_t nz, std::size_t ny, std::size_t nx,
                                            Triple spacing = {1.0, 1.0, 1.0}, Triple origin = {0.0, 0.0, 0.0}) {
  auto data = orrery::NdArray::generate<std::uint8_t>({nz, ny, nx}, [](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(40 + (i % 200));
  });
  return std::make_shared<ScanGrid>(data, spacing, origin);
}

// One entry of a menu as it was shown.
struct MenuEntry {
  QString text;
  bool checkable = false;
  bool checked = false;
  bool operator==(const MenuEntry&) const = default;
};

// Runs `request`; if a popup menu opens meanwhile, records its entries and position, triggers
// the entry named `trigger` (when given) and closes it.
struct MenuProbe {
  std::optional<std::vector<MenuEntry>> entries;
  QPoint position;

  void run(const std::function<void()>& request, const QString& trigger = {}) {
    entries.reset();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      poll.stop();
      std::vector<MenuEntry> seen;
      for (QAction* action : menu->actions())
        seen.push_back({action->text(), action->isCheckable(), action->isChecked()});
      entries = seen;
      position = menu->pos();
      for (QAction* action : menu->actions())
        if (!trigger.isEmpty() && action->text() == trigger) action->trigger();
      menu->close();
    });
    poll.start();
    request();
    // A menu that did not open leaves nothing to close.
    poll.stop();
  }
};

}  // namespace kestrel::test
