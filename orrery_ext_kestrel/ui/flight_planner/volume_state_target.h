#pragma once
// What the key-frame engine reads and writes of one volume's painter. The painter adapter
// (painter_state_target.h) implements it on a DepthPainter; tests fake it.
//
// Writes change the painter's own clipping state directly, not through its public enable
// operations: the clipping widgets and the volume's card are not told.

#include <optional>

#include "stack_painter/clip_types.h"

namespace kestrel {

class VolumeStateTarget {
 public:
  virtual ~VolumeStateTarget();  // defined in the module: one type identity

  virtual bool visible() const = 0;
  virtual void set_visible(bool visible) = 0;

  // Render state: opacity and the thresholds in the 0..255 display scale.
  virtual double opacity() const = 0;
  virtual double threshold_low() const = 0;
  virtual double threshold_high() const = 0;
  virtual void update_render_state(double low, double high, double opacity) = 0;

  // Free clipping plane (world coordinates).
  virtual bool clipping_plane_enabled() const = 0;
  virtual void set_clipping_plane_enabled(bool enabled) = 0;
  virtual WorldPlane clipping_plane() const = 0;
  virtual void set_clipping_plane(const WorldPlane& plane) = 0;

  // Axis-aligned clip box.
  virtual bool axis_clipping_enabled() const = 0;
  virtual void set_axis_clipping_enabled(bool enabled) = 0;
  // The axis box widget's bounds; nullopt when the box was never created.
  virtual std::optional<Bounds6> axis_clipping_bounds() const = 0;
  // Bounds of the volume's image; throws when they cannot be read.
  virtual Bounds6 image_bounds() const = 0;
  // Places the box's six planes; moves no widget, changes no flag, does not refresh.
  virtual void update_axis_clipping_planes_from_bounds(const Bounds6& bounds) = 0;

  // Free box crop (its inside is removed).
  virtual bool free_box_clipping_enabled() const = 0;
  virtual void set_free_box_clipping_enabled(bool enabled) = 0;
  virtual std::optional<Bounds6> free_box_crop_bounds() const = 0;
  // Stores the crop bounds and refreshes the clipping.
  virtual void apply_free_box_crop_from_bounds(const Bounds6& bounds) = 0;

  // Hands the enabled clipping to the mappers and the joint ray caster.
  virtual void refresh_clipping() = 0;
};

}  // namespace kestrel
