/*
 * Keeps a registry's volumes in order and notifies listeners of each add, remove and clear. Adding
 * runs the optional admission check before appending, and removal accepts only indices in
 * 0..count-1. Listener tokens come from one counter shared by every registry.
 */
#include "scan_registry/scan_registry.h"

#include <atomic>
#include <stdexcept>

#include "kestrel_support/logging.h"

KESTREL_LOGGING_CATEGORY(lc_scan_registry, "scan_registry")

namespace kestrel {

namespace {

// Starts at 1 and only grows, so no two registrations in any registry share a token.
std::atomic<ScanRegistry::ListenerToken> g_next_token{1};

}  // namespace

int ScanRegistry::add_volume(std::shared_ptr<ScanGrid> volume) {
  if (!volume) throw std::invalid_argument("Cannot add an empty volume");
  if (admission_check) {
    // Calling the member directly would destroy the running callable if it assigns
    // admission_check.
    const auto check = admission_check;  // may replace itself while it runs
    check(*volume);
  }
  volumes.push_back(std::move(volume));
  // Read after the append: two volumes before the call give a count of 3 and index 2.
  const int index = get_volume_count() - 1;
  qCInfo(lc_scan_registry).noquote() << QStringLiteral("Added volume: ") + volumes.back()->name() +
                                            QStringLiteral(" (index: %1)").arg(index);
  _notify_listeners(QStringLiteral("volume_added"), index);
  return index;
}

void ScanRegistry::remove_volume(int index) {
  if (index < 0 || index >= get_volume_count()) {
    qCWarning(lc_scan_registry).noquote() << QStringLiteral("Invalid volume index: %1").arg(index);
    return;
  }
  qCInfo(lc_scan_registry).noquote() << QStringLiteral("Removing volume: ") +
                                            volumes[static_cast<std::size_t>(index)]->name();
  // Later volumes move down one: removing index 1 of three makes the old index 2 index 1.
  volumes.erase(volumes.begin() + index);
  _notify_listeners(QStringLiteral("volume_removed"), index);
}

std::shared_ptr<ScanGrid> ScanRegistry::get_volume(int index) const {
  if (index < 0 || index >= get_volume_count()) return nullptr;
  return volumes[static_cast<std::size_t>(index)];
}

void ScanRegistry::clear() {
  qCInfo(lc_scan_registry).noquote() << QStringLiteral("Clearing all volumes");
  volumes.clear();
  _notify_listeners(QStringLiteral("volumes_cleared"), std::nullopt);
}

ScanRegistry::ListenerToken ScanRegistry::register_callback(Listener callback) {
  const ListenerToken token = g_next_token++;
  _callbacks.push_back({token, std::move(callback)});
  return token;
}

void ScanRegistry::unregister_callback(ListenerToken token) {
  for (auto it = _callbacks.begin(); it != _callbacks.end(); ++it) {
    if (it->token == token) {
      // Tokens are unique, so at most one entry matches; returning at once also keeps the erased
      // iterator from being used.
      _callbacks.erase(it);
      return;
    }
  }
}

void ScanRegistry::_notify_listeners(const QString& event_type, std::optional<int> data) {
  // Walk the live list by position and call a copy: a listener may register or unregister
  // listeners while it runs, which reallocates or shifts the list under the walk.
  for (std::size_t i = 0; i < _callbacks.size(); ++i) {
    const Listener callback = _callbacks[i].callback;
    if (!callback) continue;
    try {
      callback(event_type, data);
    } catch (...) {
      // A throwing listener is logged and passed over, and the rest still hear the event.
      log_current_exception(lc_scan_registry(), QStringLiteral("Error in callback"));
    }
  }
}

}  // namespace kestrel
