/*
 * Builds the key that decides whether a surface is extracted again. It holds the geometry-shaping
 * options plus the level and smoothing factor rounded through decimal text, so values that differ
 * only past 6 or 4 places give equal keys.
 */
#include "skin_shading/geometry_cache_key.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kestrel {

double round_to_decimal_places(double value, int places) {
  if (!std::isfinite(value)) return value;
  // Checked only after the finiteness test, so NaN and infinities come back even with an
  // out-of-range count.
  if (places < 0 || places > 17) throw std::invalid_argument("decimal places must lie in 0..17");
  // Fixed notation of the exact binary value is correctly rounded (ties to even), and reading
  // the decimal back gives the nearest double: no drift from scaling by powers of ten.
  std::array<char, 400> text{};
  // Fixed notation of the largest double needs 309 integer digits, a sign, a point and up to 17
  // decimals, 328 characters in all.
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, places);
  if (written.ec != std::errc()) throw std::runtime_error("cannot format value for rounding");
  double rounded = 0.0;
  const auto read = std::from_chars(text.data(), written.ptr, rounded);
  if (read.ec != std::errc()) throw std::runtime_error("cannot read rounded value");
  return rounded;
}

GeometryCacheKey geometry_cache_key(std::int64_t data_version, double level, int render_step,
                                    const SkinShadingOptions& options, SurfaceExtractionMode extraction) {
  return GeometryCacheKey{
      .data_version = data_version,
      .level = round_to_decimal_places(level, 6),
      .render_step = render_step,
      .extraction = std::string(to_value(extraction)),
      .surface_algorithm = options.surface_algorithm,
      .cap_faces = options.cap_faces,
      .surface_smoothing = options.surface_smoothing,
      .smoothing_factor = round_to_decimal_places(options.smoothing_factor, 4),
      .smoothing_iterations = options.smoothing_iterations,
      .subdivide_surface = options.subdivide_surface,
      .subdivision_levels = options.subdivision_levels,
      .square_mesh = options.square_mesh,
      .flip_normals = options.flip_normals,
  };
}

}  // namespace kestrel
