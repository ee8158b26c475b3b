// Writes the sample volumes the viewer opens when it is started without files: a CT-like head
// phantom (16-bit, values are Hounsfield units + 1024) and a matching 8-bit label volume
// (1 skull, 2 soft tissue, 3 vessels). Both are multi-page TIFF files, one page per z slice.
//
//   kestrel_make_samples <output folder>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kDepth = 128;   // z
constexpr int kHeight = 160;  // y
constexpr int kWidth = 160;   // x
constexpr double kPi = 3.14159265358979323846;

enum Label : std::uint8_t { kAir = 0, kSkull = 1, kSoftTissue = 2, kVessel = 3 };

// Same noise for the same voxel on every run and machine.
double noise(std::uint64_t index) {
  std::uint64_t state = index * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    sum += static_cast<double>(z >> 11) / 9007199254740992.0;  // uniform in [0, 1)
  }
  return (sum - 2.0) * 1.732;  // about unit variance
}

struct Point {
  double x, y, z;
};

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point operator*(double s, Point a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

double distance_to_segment(Point p, Point a, Point b) {
  const Point ab = b - a;
  const double t = std::clamp(dot(p - a, ab) / std::max(dot(ab, ab), 1e-12), 0.0, 1.0);
  const Point d = p - (a + t * ab);
  return std::sqrt(dot(d, d));
}

double smoothstep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// The head in voxel coordinates: y runs from the back of the head to the face and z from the neck
// up, so the viewer's first view looks down onto the top of the head with the face up.
constexpr Point kCentre{80.0, 80.0, 64.0};
constexpr Point kRadii{62.0, 72.0, 58.0};
// The skull lies between these fractions of the head's radii, the scalp outside it.
constexpr double kSkullInside = 0.86;
constexpr double kSkullOutside = 0.95;

struct Vessel {
  std::vector<Point> path;  // control points, passed through by a Catmull-Rom spline
  double radius;            // at the first point
  double end_radius = 0.0;  // at the last point; none given keeps the radius all along
};

// The arteries from the circle of Willis and the large venous sinuses; each right vessel is mirrored
// to the left. The viewer starts a volume's threshold at its densest 1%: only when the vessels fill
// more than that does the label volume open on its vessels rather than as an opaque block of soft
// tissue, hence vessels thick for their kind. The deep veins run under the superior sagittal sinus
// as seen from above, so they add to that share without crowding the first view.
std::vector<Vessel> vessel_tree() {
  const std::vector<Vessel> right = {
      // internal carotid, vertebral
      {{{93, 86, 17}, {94, 86, 23}, {91, 84, 29}}, 3.8},
      {{{86, 60, 6}, {84, 62, 14}, {81, 68, 20}}, 2.8},
      // middle cerebral, and its two trunks up the side of the brain
      {{{91, 84, 29}, {104, 86, 31}, {116, 86, 34}, {122, 84, 40}}, 3.8},
      {{{122, 84, 40}, {124, 94, 52}, {125, 96, 66}, {121, 94, 80}}, 3.0, 2.0},
      {{{122, 84, 40}, {126, 74, 52}, {125, 62, 66}, {117, 52, 78}}, 3.0, 2.0},
      // anterior cerebral, forward and round over the corpus callosum
      {{{86, 88, 29}, {85, 100, 32}, {84, 116, 44}, {84, 120, 62}, {84, 106, 78}, {84, 88, 82}}, 3.0, 2.0},
      // posterior cerebral, round the brain stem and back, and its temporal branch
      {{{84, 74, 29}, {94, 68, 30}, {100, 58, 33}, {98, 46, 38}, {92, 36, 44}, {86, 30, 52}}, 3.4, 2.2},
      {{{100, 58, 33}, {110, 60, 34}, {116, 68, 34}}, 2.4, 1.8},
      // transverse sinus into the sigmoid sinus; internal cerebral vein
      {{{80, 32, 46}, {96, 34, 45}, {108, 44, 44}, {114, 56, 44}, {112, 66, 34}, {110, 68, 30}}, 5.0, 3.6},
      {{{82, 92, 54}, {82, 76, 56}, {81, 64, 58}}, 2.4},
  };
  std::vector<Vessel> tree;
  for (const Vessel& vessel : right) {
    tree.push_back(vessel);
    Vessel mirrored = vessel;
    for (Point& p : mirrored.path) p.x = 2.0 * kCentre.x - p.x;
    tree.push_back(mirrored);
  }
  tree.push_back({{{80, 68, 20}, {80, 72, 26}, {80, 74, 29}}, 3.8});                 // basilar
  tree.push_back({{{80, 64, 58}, {80, 50, 54}, {80, 38, 49}, {80, 32, 46}}, 5.0});   // straight sinus
  tree.push_back({{{80, 110, 62}, {80, 96, 74}, {80, 78, 76}, {80, 64, 60}}, 3.2});  // inferior sagittal sinus
  // The superior sagittal sinus follows the midline under the vault, from the brow to the torcula.
  Vessel sagittal{{}, 2.6, 4.2};
  for (int degrees = -60; degrees <= 115; degrees += 15) {
    const double a = degrees * kPi / 180.0;
    sagittal.path.push_back(
        {kCentre.x, kCentre.y - 0.8 * kRadii.y * std::sin(a), kCentre.z + 0.8 * kRadii.z * std::cos(a)});
  }
  tree.push_back(sagittal);
  // The circle of Willis, closed around the pituitary stalk.
  Vessel circle{{}, 2.4};
  for (int degrees = 0; degrees <= 360; degrees += 30) {
    const double a = degrees * kPi / 180.0;
    circle.path.push_back({kCentre.x + 11.0 * std::cos(a), 81.0 + 8.0 * std::sin(a), 29.0});
  }
  tree.push_back(circle);
  return tree;
}

Point catmull_rom(Point p0, Point p1, Point p2, Point p3, double t) {
  const double t2 = t * t, t3 = t2 * t;
  return 0.5 * ((2.0 * p1) + t * (p2 - p0) + t2 * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) +
                t3 * (3.0 * p1 - p0 - 3.0 * p2 + p3));
}

// Marks every voxel within a vessel's radius of its spline.
std::vector<bool> vessel_mask() {
  std::vector<bool> mask(static_cast<std::size_t>(kDepth) * kHeight * kWidth, false);
  auto mark_capsule = [&](Point a, Point b, double radius) {
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - radius)));
    const int x1 = std::min(kWidth - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + radius)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - radius)));
    const int y1 = std::min(kHeight - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + radius)));
    const int z0 = std::max(0, static_cast<int>(std::floor(std::min(a.z, b.z) - radius)));
    const int z1 = std::min(kDepth - 1, static_cast<int>(std::ceil(std::max(a.z, b.z) + radius)));
    for (int z = z0; z <= z1; ++z)
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          if (distance_to_segment({double(x), double(y), double(z)}, a, b) <= radius)
            mask[(static_cast<std::size_t>(z) * kHeight + y) * kWidth + x] = true;
  };
  for (const Vessel& vessel : vessel_tree()) {
    const std::vector<Point>& p = vessel.path;
    const std::size_t n = p.size();
    const double end_radius = vessel.end_radius > 0.0 ? vessel.end_radius : vessel.radius;
    constexpr int kSteps = 8;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const Point before = p[i == 0 ? 0 : i - 1], after = p[std::min(i + 2, n - 1)];
      Point previous = p[i];
      for (int s = 1; s <= kSteps; ++s) {
        const double along = (double(i) + (s - 0.5) / kSteps) / double(n - 1);
        const Point next = catmull_rom(before, p[i], p[i + 1], after, double(s) / kSteps);
        mark_capsule(previous, next, vessel.radius + (end_radius - vessel.radius) * along);
        previous = next;
      }
    }
  }
  return mask;
}

struct Voxel {
  double hu;
  Label label;
};

// Ridges on the skull base, right side (mirrored for the left): the petrous ridge, the densest bone
// of the head, from the ear towards the clivus, and the lesser wing of the sphenoid.
struct Ridge {
  Point lateral, medial;
  double radius, hu;
};
constexpr Ridge kRidges[] = {{{126, 62, 43}, {94, 78, 16}, 5.0, 2600.0}, {{120, 104, 36}, {90, 92, 20}, 3.5, 2000.0}};

// Densest at the core, so the surface that a threshold shows has about one value all over.
std::optional<double> ridge_hu(Point p) {
  const Point mirrored{2.0 * kCentre.x - p.x, p.y, p.z};
  std::optional<double> hu;
  for (const Ridge& ridge : kRidges) {
    const double d = std::min(distance_to_segment(p, ridge.lateral, ridge.medial),
                              distance_to_segment(mirrored, ridge.lateral, ridge.medial));
    if (d < ridge.radius) hu = std::max(hu.value_or(0.0), ridge.hu - 900.0 * d / ridge.radius);
  }
  return hu;
}

// Skull bone by depth in the bone (0 inside, 1 outside) and height in the head (-1 at the bottom,
// 1 at the top): two cortical tables around the lighter diploe, the outer table of the base denser
// than that of the vault. The phantom's densest 1%, where the viewer's threshold starts, is then the
// base: the first view looks into the skull from above, onto the vessels lying on its floor.
double skull_hu(double depth, double height) {
  const double outer_table = smoothstep(0.35, 0.55, depth);
  const double inner_table = 1.0 - smoothstep(0.1, 0.25, depth);
  const double outer_hu = 1700.0 - 600.0 * smoothstep(-0.7, -0.3, height);
  return 500.0 + (outer_hu - 500.0) * outer_table + 400.0 * inner_table;
}

Voxel classify(int x, int y, int z, bool vessel) {
  const Point p{double(x), double(y), double(z)};
  const double u = (p.x - kCentre.x) / kRadii.x, v = (p.y - kCentre.y) / kRadii.y, w = (p.z - kCentre.z) / kRadii.z;
  const double r = std::sqrt(u * u + v * v + w * w);
  if (r > 1.0) return {-1000.0, kAir};
  if (r > kSkullOutside) return {40.0, kSoftTissue};  // scalp
  // The foramen magnum, where the brain stem leaves the skull.
  const bool foramen = w < 0.0 && std::hypot(p.x - kCentre.x, p.y - 60.0) < 11.0;
  if (r > kSkullInside) {
    if (foramen) return vessel ? Voxel{300.0, kVessel} : Voxel{35.0, kSoftTissue};
    return {skull_hu((r - kSkullInside) / (kSkullOutside - kSkullInside), w), kSkull};
  }
  if (const std::optional<double> hu = ridge_hu(p)) return {*hu, kSkull};
  if (vessel) return {300.0, kVessel};
  return {35.0 + 6.0 * std::cos(kPi * r * 4.0), kSoftTissue};  // brain, faint layering
}

bool write_pages(const std::string& path, int bits, const void* data, const char* description) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  const std::size_t bytes_per_page = static_cast<std::size_t>(kWidth) * kHeight * (bits / 8);
  const auto* bytes = static_cast<const unsigned char*>(data);
  bool ok = true;
  for (int z = 0; z < kDepth && ok; ++z) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(kWidth));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(kHeight));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, static_cast<std::uint16_t>(SAMPLEFORMAT_UINT));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(COMPRESSION_NONE));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, static_cast<std::uint32_t>(FILETYPE_PAGE));
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(z), static_cast<std::uint16_t>(kDepth));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(RESUNIT_CENTIMETER));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 10.0f);  // 1 mm pixels
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 10.0f);
    if (z == 0) TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description);
    const std::size_t bytes_per_row = bytes_per_page / kHeight;
    for (int y = 0; y < kHeight && ok; ++y) {
      auto* row = const_cast<unsigned char*>(bytes + z * bytes_per_page + y * bytes_per_row);
      ok = TIFFWriteScanline(tiff, row, static_cast<std::uint32_t>(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tiff) == 1;
  }
  TIFFClose(tiff);
  return ok;
}

// Written under a temporary name first, so an interrupted run never leaves a half file behind.
bool write_atomically(const std::filesystem::path& path, int bits, const void* data, const char* description) {
  const std::filesystem::path partial = path.string() + ".partial";
  if (!write_pages(partial.string(), bits, data, description)) {
    std::filesystem::remove(partial);
    return false;
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }

  const std::size_t count = static_cast<std::size_t>(kDepth) * kHeight * kWidth;
  std::vector<std::uint16_t> phantom(count);
  std::vector<std::uint8_t> labels(count);
  const std::vector<bool> vessels = vessel_mask();
  std::size_t i = 0;
  for (int z = 0; z < kDepth; ++z)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x, ++i) {
        const Voxel voxel = classify(x, y, z, vessels[i]);
        const double value = std::nearbyint(voxel.hu + 1024.0 + 12.0 * noise(i));
        phantom[i] = static_cast<std::uint16_t>(std::clamp(value, 0.0, 4095.0));
        labels[i] = voxel.label;
      }

  // Fewer vessel voxels than 1% would put the labels' starting threshold on soft tissue (see
  // vessel_tree), and the labels would hide the phantom.
  if (static_cast<std::size_t>(std::count(labels.begin(), labels.end(), kVessel)) * 100 <= count) {
    std::fprintf(stderr, "the vessels fill less than 1%% of the label volume\n");
    return 1;
  }

  TIFFSetWarningHandler(nullptr);
  const bool ok =
      write_atomically(folder / "head_phantom.tif", 16, phantom.data(), "Kestrel synthetic head phantom (HU + 1024)") &&
      write_atomically(folder / "head_labels.tif", 8, labels.data(),
                       "Kestrel synthetic head labels: 1 skull, 2 soft tissue, 3 vessels");
  if (!ok) {
    std::fprintf(stderr, "cannot write the sample volumes into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
