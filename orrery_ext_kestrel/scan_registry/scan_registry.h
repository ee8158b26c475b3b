#pragma once
// The ordered list of loaded volumes of one main window. A volume's index is its position here.
// Listeners hear every change synchronously, in registration order:
//   ("volume_added", index)   after the append, before add_volume returns;
//   ("volume_removed", index) after the entry is gone and later ones have moved down;
//   ("volumes_cleared", none) after the list is emptied.

#include <QLoggingCategory>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "scan_grid/scan_grid.h"

Q_DECLARE_LOGGING_CATEGORY(lc_scan_registry)

namespace kestrel {

class ScanRegistry {
 public:
  using Listener = std::function<void(const QString& event_type, std::optional<int> data)>;
  using ListenerToken = std::uint64_t;

  ScanRegistry() = default;
  ScanRegistry(const ScanRegistry&) = delete;
  ScanRegistry& operator=(const ScanRegistry&) = delete;

  // Appends the volume and returns its index. Throws std::invalid_argument for a null record, and
  // whatever `admission_check` throws, before anything is appended.
  int add_volume(std::shared_ptr<ScanGrid> volume);
  // Removes the volume at `index`; an index outside 0..count-1 only logs a warning.
  void remove_volume(int index);
  // The shared record at `index`, or null outside 0..count-1 (never counted from the end).
  std::shared_ptr<ScanGrid> get_volume(int index) const;
  std::vector<std::shared_ptr<ScanGrid>> get_volumes() const { return volumes; }
  int get_volume_count() const { return static_cast<int>(volumes.size()); }
  void clear();

  // Each registration gets its own token; registering one callable twice calls it twice.
  ListenerToken register_callback(Listener callback);
  // Removes that registration; an unknown token is a silent no-op.
  void unregister_callback(ListenerToken token);

  void _notify_listeners(const QString& event_type, std::optional<int> data);

  // Runs before a volume is appended and refuses it by throwing; none by default. The window
  // refuses volumes its 3D view cannot draw.
  std::function<void(const ScanGrid& volume)> admission_check;

 private:
  struct Registration {
    ListenerToken token;
    Listener callback;
  };

  std::vector<std::shared_ptr<ScanGrid>> volumes;
  std::vector<Registration> _callbacks;
};

}  // namespace kestrel
