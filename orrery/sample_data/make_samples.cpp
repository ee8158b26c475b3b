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

struct Vessel {
  double x0, y0, x_swing, y_swing, period, radius;
  bool contains(double x, double y, double z) const {
    const double phase = 2.0 * kPi * z / period;
    const double dx = x - (x0 + x_swing * std::sin(phase));
    const double dy = y - (y0 + y_swing * std::cos(phase));
    return dx * dx + dy * dy <= radius * radius;
  }
};

struct Voxel {
  double hu;
  Label label;
};

Voxel classify(int x, int y, int z) {
  const double cx = 80.0, cy = 80.0, cz = 64.0;
  const double rx = 62.0, ry = 72.0, rz = 58.0;
  const double u = (x - cx) / rx, v = (y - cy) / ry, w = (z - cz) / rz;
  const double r = std::sqrt(u * u + v * v + w * w);
  if (r > 1.0) return {-1000.0, kAir};
  if (r > 0.95) return {40.0, kSoftTissue};  // scalp
  if (r > 0.86) return {1100.0 + 50.0 * std::cos(6.0 * std::atan2(v, u)), kSkull};
  static const Vessel vessels[] = {{60.0, 92.0, 8.0, 4.0, 128.0, 3.5}, {102.0, 66.0, 6.0, 6.0, 96.0, 3.0}};
  for (const Vessel& vessel : vessels)
    if (vessel.contains(x, y, z)) return {300.0, kVessel};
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
  std::size_t i = 0;
  for (int z = 0; z < kDepth; ++z)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x, ++i) {
        const Voxel voxel = classify(x, y, z);
        const double value = std::nearbyint(voxel.hu + 1024.0 + 12.0 * noise(i));
        phantom[i] = static_cast<std::uint16_t>(std::clamp(value, 0.0, 4095.0));
        labels[i] = voxel.label;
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
