/*
 * Keeps the three slice positions and two token-keyed callback lists. set_slice_position always
 * stores the position but notifies only while linked, and reset notifies whatever the link state.
 * Both notify helpers go through one template, which counts nesting in the member _depth so that
 * re-entrant passes stop at MAX_NESTED_PASSES.
 */
#include "link_warden/link_warden.h"

#include <QString>
#include <algorithm>
#include <exception>

#include "kestrel_support/logging.h"

KESTREL_LOGGING_CATEGORY(lc_link_warden, "link_warden")

namespace kestrel {

namespace {

// The accepted range matches the three entries of the position array.
bool valid_orientation(int orientation) { return orientation >= 0 && orientation <= 2; }

template <class Entries>
void remove_token(Entries& entries, LinkWarden::Token token) {
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.token == token; });
  if (found != entries.end()) entries.erase(found);
}

}  // namespace

void LinkWarden::set_linked_slices(bool linked) {
  _linked_slices = linked;
  qCInfo(lc_link_warden).noquote() << QStringLiteral("Linked slices: ") +
                                          (linked ? QStringLiteral("True") : QStringLiteral("False"));
}

void LinkWarden::set_slice_position(int orientation, int position) {
  if (!valid_orientation(orientation)) return;
  // The position is stored even when unlinked, so get_slice_position still reports it.
  _current_slice_positions[static_cast<std::size_t>(orientation)] = position;
  if (_linked_slices) _notify_slice_callbacks(orientation, position);
}

int LinkWarden::get_slice_position(int orientation) const {
  return valid_orientation(orientation) ? _current_slice_positions[static_cast<std::size_t>(orientation)] : 0;
}

LinkWarden::Token LinkWarden::register_slice_callback(SliceCallback callback) {
  // Both lists draw from one counter starting at 1, so tokens are unique across slice and camera
  // callbacks: the first registration gets 1 and the next gets 2, whichever list it joins.
  _slice_callbacks.push_back({_next_token, std::move(callback)});
  return _next_token++;
}

void LinkWarden::unregister_slice_callback(Token token) { remove_token(_slice_callbacks, token); }

LinkWarden::Token LinkWarden::register_camera_callback(CameraCallback callback) {
  _camera_callbacks.push_back({_next_token, std::move(callback)});
  return _next_token++;
}

void LinkWarden::unregister_camera_callback(Token token) { remove_token(_camera_callbacks, token); }

void LinkWarden::reset() {
  _current_slice_positions = {0, 0, 0};
  // This does not look at _linked_slices, so the callbacks hear the reset even when the views are
  // unlinked.
  for (int orientation = 0; orientation < 3; ++orientation) _notify_slice_callbacks(orientation, 0);
}

template <class Callback, class Call>
void LinkWarden::notify(std::vector<Entry<Callback>>& entries, const char* what, Call&& call) {
  // _depth counts passes in progress. Passes at depths 0 to 7 run, which makes eight nested
  // passes, and a ninth sees 8 and is skipped.
  if (_depth >= MAX_NESTED_PASSES) {
    qCWarning(lc_link_warden).noquote() << QStringLiteral("%1 callbacks nested %2 passes deep; this pass is skipped")
                                               .arg(QLatin1String(what))
                                               .arg(MAX_NESTED_PASSES);
    return;
  }
  ++_depth;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const Callback callback = entries[index].callback;  // the entry may go while it runs
    // Catching everything here lets the loop finish and the decrement below run; an escaping
    // exception would leave _depth raised and, after eight of them, every later pass would be
    // skipped.
    try {
      call(callback);
    } catch (const std::exception& failure) {
      qCCritical(lc_link_warden).noquote()
          << QStringLiteral("Error in %1 callback: %2")
                 .arg(QString::fromLatin1(what).toLower(), QString::fromUtf8(failure.what()));
    } catch (...) {
      qCCritical(lc_link_warden).noquote()
          << QStringLiteral("Error in %1 callback: unknown error").arg(QString::fromLatin1(what).toLower());
    }
  }
  --_depth;
}

void LinkWarden::_notify_slice_callbacks(int orientation, int position) {
  notify(_slice_callbacks, "Slice", [&](const SliceCallback& callback) { callback(orientation, position); });
}

void LinkWarden::_notify_camera_callbacks(const QVariant& camera_data) {
  notify(_camera_callbacks, "Camera", [&](const CameraCallback& callback) { callback(camera_data); });
}

}  // namespace kestrel
