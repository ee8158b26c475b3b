/*
 * Checks that SurfaceExtractionMode converts to and from its lowercase text, and that
 * SkinShadingOptions has fixed defaults, value equality and a hash that agree through its with()
 * copy. It also checks that geometry_cache_key changes only with the geometry-shaping option
 * fields and its own arguments, after rounding the level and smoothing factor. The key helper
 * fills in the usual level, mode, step and data version so each test varies one input.
 * round_to_decimal_places is checked on exact ties, negatives, huge values, NaN and infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <unordered_set>

#include "skin_shading/geometry_cache_key.h"
#include "skin_shading/skin_shading_options.h"

namespace {

using kestrel::GeometryCacheKey;
using kestrel::SkinShadingOptions;
using kestrel::SurfaceExtractionMode;

// Defaults are level 127.5, DIRECT extraction, render step 1 and data version 3.
// geometry_cache_key takes them in a different order (version, level, step, options, mode), so the
// helper reorders them.
GeometryCacheKey key(const SkinShadingOptions& options, double level = 127.5,
                     SurfaceExtractionMode mode = SurfaceExtractionMode::DIRECT, int step = 1,
                     std::int64_t version = 3) {
  return kestrel::geometry_cache_key(version, level, step, options, mode);
}

// Parsing is exact and case-sensitive: "Direct" and the empty text throw invalid_argument instead
// of falling back to a mode.
TEST(SurfaceExtractionMode, ValuesRoundTripAndUnknownTextIsRejected) {
  for (auto mode : {SurfaceExtractionMode::DIRECT, SurfaceExtractionMode::ENVELOPE})
    EXPECT_EQ(kestrel::surface_extraction_mode_from_value(kestrel::to_value(mode)), mode);
  EXPECT_EQ(kestrel::to_value(SurfaceExtractionMode::DIRECT), "direct");
  EXPECT_EQ(kestrel::to_value(SurfaceExtractionMode::ENVELOPE), "envelope");
  EXPECT_THROW(kestrel::surface_extraction_mode_from_value("Direct"), std::invalid_argument);
  EXPECT_THROW(kestrel::surface_extraction_mode_from_value(""), std::invalid_argument);
}

TEST(SkinShadingOptions, DefaultsAndCopyWithOneFieldReplaced) {
  const SkinShadingOptions defaults;
  EXPECT_EQ(defaults.surface_algorithm, "flyingEdges");
  EXPECT_FALSE(defaults.cap_faces);
  EXPECT_FALSE(defaults.surface_smoothing);
  EXPECT_EQ(defaults.smoothing_factor, 0.3);
  EXPECT_EQ(defaults.smoothing_iterations, 2);
  EXPECT_FALSE(defaults.subdivide_surface);
  EXPECT_EQ(defaults.subdivision_levels, 1);
  EXPECT_TRUE(defaults.square_mesh);
  EXPECT_FALSE(defaults.flip_normals);
  EXPECT_FALSE(defaults.show_mesh);
  EXPECT_TRUE(defaults.mesh_lighting);
  EXPECT_EQ(kestrel::OPAQUE_SURFACE_CUTOFF, 0.999);

  // with() takes a member pointer and a value and returns a changed copy. The original keeps its
  // value, and setting the field back gives a copy equal to the defaults.
  const SkinShadingOptions meshed = defaults.with(&SkinShadingOptions::show_mesh, true);
  EXPECT_TRUE(meshed.show_mesh);
  EXPECT_FALSE(defaults.show_mesh);
  EXPECT_NE(meshed, defaults);
  EXPECT_EQ(meshed.with(&SkinShadingOptions::show_mesh, false), defaults);

  // The hash must agree with equality. Two separately built defaults hash alike, and -0.0 and 0.0
  // compare equal as doubles, so they must hash alike too. Of the three set entries two are equal,
  // leaving 2.
  const std::hash<SkinShadingOptions> hash;
  EXPECT_EQ(hash(SkinShadingOptions{}), hash(defaults));
  EXPECT_EQ(hash(defaults.with(&SkinShadingOptions::smoothing_factor, -0.0)),
            hash(defaults.with(&SkinShadingOptions::smoothing_factor, 0.0)));
  std::unordered_set<SkinShadingOptions> set{defaults, SkinShadingOptions{}, meshed};
  EXPECT_EQ(set.size(), 2u);
}

// Keys depend on values, not on which options object was passed. The mode is stored as its text
// and the algorithm name is copied from the options.
TEST(GeometryCacheKey, SeparatelyBuiltDefaultsGiveEqualKeys) {
  EXPECT_EQ(key(SkinShadingOptions{}), key(SkinShadingOptions{}));
  const GeometryCacheKey k = key(SkinShadingOptions{}, 127.5, SurfaceExtractionMode::ENVELOPE, 2, 7);
  EXPECT_EQ(k.data_version, 7);
  EXPECT_EQ(k.render_step, 2);
  EXPECT_EQ(k.extraction, "envelope");
  EXPECT_EQ(k.surface_algorithm, "flyingEdges");
}

// Level to six places: 127.5 - 4e-7 = 127.4999996 rounds to 127.5, but 127.500001 stays distinct.
// Smoothing factor to four places: 0.30004 rounds to 0.3, but 0.3001 stays distinct.
TEST(GeometryCacheKey, RoundsLevelToSixAndSmoothingFactorToFourPlaces) {
  const SkinShadingOptions defaults;
  EXPECT_EQ(key(defaults, 127.5), key(defaults, 127.5 - 4e-7));
  EXPECT_NE(key(defaults, 127.5), key(defaults, 127.5 + 1e-6));
  EXPECT_EQ(key(defaults.with(&SkinShadingOptions::smoothing_factor, 0.3)),
            key(defaults.with(&SkinShadingOptions::smoothing_factor, 0.3 + 4e-5)));
  EXPECT_NE(key(defaults.with(&SkinShadingOptions::smoothing_factor, 0.3)),
            key(defaults.with(&SkinShadingOptions::smoothing_factor, 0.3001)));
}

// show_mesh and mesh_lighting only affect display, so they must leave the key unchanged.
TEST(GeometryCacheKey, OnlyGeometryFieldsAndArgumentsChangeTheKey) {
  const SkinShadingOptions d;
  const GeometryCacheKey base = key(d);
  EXPECT_EQ(key(d.with(&SkinShadingOptions::show_mesh, true)), base);
  EXPECT_EQ(key(d.with(&SkinShadingOptions::mesh_lighting, false)), base);

  // Each case changes exactly one input from the base; what names it in a failure message.
  struct Case {
    const char* what;
    GeometryCacheKey changed;
  } cases[] = {
      {"cap_faces", key(d.with(&SkinShadingOptions::cap_faces, true))},
      {"square_mesh", key(d.with(&SkinShadingOptions::square_mesh, false))},
      {"surface_algorithm", key(d.with(&SkinShadingOptions::surface_algorithm, std::string("marchingCubes")))},
      {"surface_smoothing", key(d.with(&SkinShadingOptions::surface_smoothing, true))},
      {"smoothing_iterations", key(d.with(&SkinShadingOptions::smoothing_iterations, 3))},
      {"subdivide_surface", key(d.with(&SkinShadingOptions::subdivide_surface, true))},
      {"subdivision_levels", key(d.with(&SkinShadingOptions::subdivision_levels, 2))},
      {"flip_normals", key(d.with(&SkinShadingOptions::flip_normals, true))},
      {"extraction", key(d, 127.5, SurfaceExtractionMode::ENVELOPE)},
      {"render step", key(d, 127.5, SurfaceExtractionMode::DIRECT, 2)},
      {"data version", key(d, 127.5, SurfaceExtractionMode::DIRECT, 1, 4)},
      {"odd values still key", key(d.with(&SkinShadingOptions::smoothing_iterations, -5))},
  };
  // The -5 iterations case shows the key is built from out-of-range values rather than rejected or
  // clamped.
  for (const Case& c : cases) EXPECT_NE(c.changed, base) << c.what;
}

// Ties that are exact in binary round half to even. 0.0078125 is 2^-7, so its sixth digit 2 stays
// (0.007812), while 0.0234375 goes from 7 up to 8. 0.15 is stored just below the tie, so it gives
// 0.1. -1e-9 rounds to zero.
TEST(RoundToDecimalPlaces, IsCorrectlyRoundedWithExactTiesToEven) {
  struct Case {
    double value;
    int places;
    double expected;
  } cases[] = {
      {0.0078125, 6, 0.007812},  // exactly halfway: the even sixth digit
      {0.0234375, 6, 0.023438},  // exactly halfway, rounding up to even
      {0.125, 2, 0.12},           {0.375, 2, 0.38}, {2.5, 0, 2.0},           {3.5, 0, 4.0},
      {-0.0078125, 6, -0.007812}, {0.15, 1, 0.1},  // 0.15 is stored just below the tie
      {1e300, 6, 1e300},          {-1e-9, 6, 0.0},  {127.4999996, 6, 127.5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kestrel::round_to_decimal_places(c.value, c.places), c.expected) << c.value << " to " << c.places;
  // NaN passes through as NaN, and infinity stays infinite.
  EXPECT_TRUE(std::isnan(kestrel::round_to_decimal_places(NAN, 6)));
  EXPECT_EQ(kestrel::round_to_decimal_places(INFINITY, 6), INFINITY);
}

}  // namespace
