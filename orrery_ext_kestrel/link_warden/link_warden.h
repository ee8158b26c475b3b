#pragma once
// The link controller of the slice views: one slice position per orientation (0 axial,
// 1 sagittal, 2 coronal) behind a link switch, and two ordered lists of callbacks. Slice
// callbacks hear position changes while linked and every reset; camera callbacks hear only
// what a holder passes to _notify_camera_callbacks.
//
// Notification walks the live list by index, reading its length at each step: a callback
// registered during a pass runs at the end of it, one removed before the walk reaches it does
// not run. Each callable is copied before it is called, so it may remove itself safely. A
// failing callback is logged and the pass goes on. Callbacks may set positions again; nested
// passes deeper than MAX_NESTED_PASSES are skipped and logged, so views that echo each other
// cannot recurse without end.

#include <QVariant>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrel {

class LinkWarden {
 public:
  using SliceCallback = std::function<void(int orientation, int position)>;
  // Camera data is opaque to the controller; it is passed on unchanged.
  using CameraCallback = std::function<void(const QVariant& camera_data)>;
  // One registration; the same callable registered twice has two tokens.
  using Token = std::uint64_t;

  static constexpr int MAX_NESTED_PASSES = 8;

  LinkWarden() = default;

  void set_linked_slices(bool linked);
  bool is_linked_slices() const { return _linked_slices; }

  // Orientations outside 0..2 are ignored (nothing stored, nobody told).
  void set_slice_position(int orientation, int position);
  // 0 for an orientation outside 0..2.
  int get_slice_position(int orientation) const;

  Token register_slice_callback(SliceCallback callback);
  // Removes that registration; an unknown token does nothing.
  void unregister_slice_callback(Token token);
  Token register_camera_callback(CameraCallback callback);
  void unregister_camera_callback(Token token);

  // All positions to 0, then the slice callbacks hear (0, 0), (1, 0), (2, 0), linked or not.
  void reset();

  void _notify_slice_callbacks(int orientation, int position);
  void _notify_camera_callbacks(const QVariant& camera_data);

  std::size_t slice_callback_count() const { return _slice_callbacks.size(); }
  std::size_t camera_callback_count() const { return _camera_callbacks.size(); }

 private:
  template <class Callback>
  struct Entry {
    Token token;
    Callback callback;
  };
  template <class Callback, class Call>
  void notify(std::vector<Entry<Callback>>& entries, const char* what, Call&& call);

  bool _linked_slices = true;
  std::array<int, 3> _current_slice_positions{0, 0, 0};
  std::vector<Entry<SliceCallback>> _slice_callbacks;
  std::vector<Entry<CameraCallback>> _camera_callbacks;
  Token _next_token = 1;
  int _depth = 0;
};

}  // namespace kestrel
