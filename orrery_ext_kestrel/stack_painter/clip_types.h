#pragma once
// World-space clip records shared by the joint ray caster and the per-volume painter.

#include <array>

namespace kestrel {

// (x, y, z) in world coordinates.
using Vec3 = std::array<double, 3>;

// One keep plane: the side the normal points to is kept, the plane itself included.
// The normal need not have unit length.
struct WorldPlane {
  Vec3 origin{0.0, 0.0, 0.0};
  Vec3 normal{0.0, 0.0, 1.0};
  bool operator==(const WorldPlane&) const = default;
};

// (xmin, xmax, ymin, ymax, zmin, zmax) in world coordinates.
using Bounds6 = std::array<double, 6>;

// A plane in a port's texture coordinates: a sample t survives when nx*tx + ny*ty + nz*tz + d >= 0.
using TexPlane = std::array<double, 4>;

}  // namespace kestrel
