#pragma once
// Shared vocabulary of the isosurface code: the opacity cutoff, the extraction strategy and the
// options record that extraction and the surface presets read.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace kestrel {

// A surface opacity at or above this counts as opaque.
inline constexpr double OPAQUE_SURFACE_CUTOFF = 0.999;

// Isosurface extraction strategy.
enum class SurfaceExtractionMode {
  DIRECT,    // "direct": contour the smoothed volume itself at the level
  ENVELOPE,  // "envelope": contour, at 0.5, a 0/1 mask of the voxels in [level, 255]
};

std::string_view to_value(SurfaceExtractionMode mode);
// Throws std::invalid_argument for any text other than "direct" and "envelope".
SurfaceExtractionMode surface_extraction_mode_from_value(std::string_view value);

// Isosurface extraction and surface-look options. A value type: holders keep their own copy, and
// a change is made by copying with one field replaced (`with`). Construction validates nothing.
struct SkinShadingOptions {
  std::string surface_algorithm = "flyingEdges";  // exactly "marchingCubes" selects marching cubes
  bool cap_faces = false;
  bool surface_smoothing = false;
  double smoothing_factor = 0.3;
  int smoothing_iterations = 2;
  bool subdivide_surface = false;
  int subdivision_levels = 1;
  bool square_mesh = true;
  bool flip_normals = false;
  bool show_mesh = false;     // drawing only, not part of the geometry
  bool mesh_lighting = true;  // drawing only, not part of the geometry

  // A copy with one field replaced: options.with(&SkinShadingOptions::show_mesh, true).
  template <class T, class V>
  SkinShadingOptions with(T SkinShadingOptions::*field, V&& value) const {
    SkinShadingOptions copy = *this;
    copy.*field = std::forward<V>(value);
    return copy;
  }

  bool operator==(const SkinShadingOptions&) const = default;
};

}  // namespace kestrel

template <>
struct std::hash<kestrel::SkinShadingOptions> {
  std::size_t operator()(const kestrel::SkinShadingOptions& options) const noexcept;
};
