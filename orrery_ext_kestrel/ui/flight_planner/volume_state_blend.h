#pragma once
// Moving a volume's state between its painter and the key-frame records: capture, and the
// blend of two records applied at a parameter t. The preview, anchor selection and the
// camera-path movie all apply states through these two functions.

#include "ui/flight_planner/volume_state_record.h"

namespace kestrel {

class DepthPainter;
class VolumeStateTarget;

// All sixteen members in the record's order; the five interpolation flags true. Reads only.
// Throws what reading the painter throws; unreadable image bounds fall back to the unit box.
VolumeStateRecord _capture_volume_state(const VolumeStateTarget& painter);
VolumeStateRecord _capture_volume_state(DepthPainter& painter);

// Puts the blend of `a` and `b` at t into the painter; renders nothing. Numbers blend as
// a + (b - a) t when a's interp flag allows (default true), else switch: a's below t = 1.0, b's
// from 1.0 on (and for a t that is not a number). Visibility always switches.
// A clipping kind that either record enables is set on with the blended or switched geometry;
// a kind that neither enables is switched off (and the clipping refreshed only when it was on),
// so a transition never leaves clipping on that its anchors do not hold.
// Throws std::out_of_range naming a member that is needed and absent (opacity, thresholds,
// plane or box geometry of an enabled kind); steps done before stay done.
void _apply_volume_state_at(VolumeStateTarget& painter, const VolumeStateRecord& a, const VolumeStateRecord& b,
                            double t);
void _apply_volume_state_at(DepthPainter& painter, const VolumeStateRecord& a, const VolumeStateRecord& b, double t);

}  // namespace kestrel
