#pragma once
// The value by which a painter decides whether its isosurface must be extracted again.

#include <cstdint>
#include <string>

#include "skin_shading/skin_shading_options.h"

namespace kestrel {

struct GeometryCacheKey {
  std::int64_t data_version = 0;
  double level = 0.0;  // rounded to 6 decimal places
  int render_step = 1;
  std::string extraction;  // value string of the extraction mode
  std::string surface_algorithm;
  bool cap_faces = false;
  bool surface_smoothing = false;
  double smoothing_factor = 0.0;  // rounded to 4 decimal places
  int smoothing_iterations = 0;
  bool subdivide_surface = false;
  int subdivision_levels = 0;
  bool square_mesh = false;
  bool flip_normals = false;

  bool operator==(const GeometryCacheKey&) const = default;
};

// show_mesh and mesh_lighting stay out of the key: they change only how a surface is drawn.
GeometryCacheKey geometry_cache_key(std::int64_t data_version, double level, int render_step,
                                    const SkinShadingOptions& options, SurfaceExtractionMode extraction);

// `value` correctly rounded to `places` decimal places (exact ties to the even digit);
// not-a-number and infinities come back unchanged.
double round_to_decimal_places(double value, int places);

}  // namespace kestrel
