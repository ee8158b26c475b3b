/*
 * Converts SurfaceExtractionMode to and from its text value, throwing std::invalid_argument for
 * any other value. It also hashes SkinShadingOptions by folding each field into one seed, so
 * options equal under the defaulted operator== get the same hash.
 */
#include "skin_shading/skin_shading_options.h"

#include <functional>
#include <stdexcept>

namespace kestrel {

std::string_view to_value(SurfaceExtractionMode mode) {
  switch (mode) {
    case SurfaceExtractionMode::DIRECT:
      return "direct";
    case SurfaceExtractionMode::ENVELOPE:
      return "envelope";
  }
  // Reached only for a value outside the two enumerators, such as one cast from an integer.
  throw std::invalid_argument("unknown SurfaceExtractionMode");
}

SurfaceExtractionMode surface_extraction_mode_from_value(std::string_view value) {
  if (value == "direct") return SurfaceExtractionMode::DIRECT;
  if (value == "envelope") return SurfaceExtractionMode::ENVELOPE;
  throw std::invalid_argument("'" + std::string(value) + "' is not a valid SurfaceExtractionMode");
}

}  // namespace kestrel

namespace {

template <class T>
void mix(std::size_t& seed, const T& value) {
  // Each field's hash is mixed with shifted copies of the running seed, so the result depends on
  // the order of the mix calls as well as on the values.
  seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::size_t std::hash<kestrel::SkinShadingOptions>::operator()(const kestrel::SkinShadingOptions& o) const noexcept {
  std::size_t seed = 0;
  mix(seed, o.surface_algorithm);
  mix(seed, o.cap_faces);
  mix(seed, o.surface_smoothing);
  // +0.0 and -0.0 compare equal, so they must hash alike.
  mix(seed, o.smoothing_factor == 0.0 ? 0.0 : o.smoothing_factor);
  mix(seed, o.smoothing_iterations);
  mix(seed, o.subdivide_surface);
  mix(seed, o.subdivision_levels);
  mix(seed, o.square_mesh);
  mix(seed, o.flip_normals);
  mix(seed, o.show_mesh);
  mix(seed, o.mesh_lighting);
  return seed;
}
