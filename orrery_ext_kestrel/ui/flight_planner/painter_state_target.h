/*
 * Declares a final adapter that answers every VolumeStateTarget call by reading or writing a
 * single DepthPainter. The adapter owns nothing, so the painter's lifetime is the caller's
 * concern.
 */
#pragma once
// The key-frame engine's view of a DepthPainter.

#include "ui/flight_planner/volume_state_target.h"

namespace kestrel {

// A forward declaration is enough here; only the .cpp needs the painter's full definition.
class DepthPainter;

class PainterStateTarget final : public VolumeStateTarget {
 public:
  // The painter must outlive the adapter.
  explicit PainterStateTarget(DepthPainter& painter) : _painter(painter) {}

  bool visible() const override;
  void set_visible(bool visible) override;
  double opacity() const override;
  double threshold_low() const override;
  double threshold_high() const override;
  void update_render_state(double low, double high, double opacity) override;
  bool clipping_plane_enabled() const override;
  void set_clipping_plane_enabled(bool enabled) override;
  WorldPlane clipping_plane() const override;
  void set_clipping_plane(const WorldPlane& plane) override;
  bool axis_clipping_enabled() const override;
  void set_axis_clipping_enabled(bool enabled) override;
  std::optional<Bounds6> axis_clipping_bounds() const override;
  Bounds6 image_bounds() const override;
  void update_axis_clipping_planes_from_bounds(const Bounds6& bounds) override;
  bool free_box_clipping_enabled() const override;
  void set_free_box_clipping_enabled(bool enabled) override;
  std::optional<Bounds6> free_box_crop_bounds() const override;
  void apply_free_box_crop_from_bounds(const Bounds6& bounds) override;
  void refresh_clipping() override;

 private:
  // A reference member means every call reaches the same painter, and the adapter cannot be
  // copy-assigned or pointed at another one.
  DepthPainter& _painter;
};

}  // namespace kestrel
