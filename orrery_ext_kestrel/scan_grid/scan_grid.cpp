/*
 * Builds the volume record. The constructor measures the source's range and chooses one of three
 * display arrays: the source's values kept as 8 bits, a rescale onto 0..255, or zeros. The VTK
 * image is made during the rescale pass, or later on request from the display array. Slicing,
 * binarising and the surface level all read the display array. `_invalidate_vtk_cache` drops the
 * cached image and level and raises the version, so it has to follow any replacement of the
 * display array.
 */
#include "scan_grid/scan_grid.h"

#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "kestrel_support/module_descriptor.h"
#include "orrery/core/huge_pages.h"
#include "orrery/core/parallel_chunks.h"
#include "scan_grid/value_kernels.h"
#include "skin_shading/surface_level.h"

// The isosurface module's entry point: its load-time work runs at the first surface-level request.
KESTREL_MODULE_ENTRY(skin_shading);

namespace kestrel {

using orrery::DType;
using orrery::NdArray;

namespace {

// VTK takes dimensions as int, so every extent must fit INT_MAX; an extent of 3,000,000,000 fails.
bool fits_an_image(const orrery::Shape& shape) {
  return std::all_of(shape.begin(), shape.end(),
                     [](std::size_t extent) { return extent <= static_cast<std::size_t>(INT_MAX); });
}

// Room for one byte per voxel, to be written whole.
vtkSmartPointer<vtkUnsignedCharArray> image_scalars(const orrery::Shape& shape) {
  if (!fits_an_image(shape))
    throw std::length_error("volume shape " + orrery::shape_text(shape) + " is too large for an image");
  auto scalars = vtkSmartPointer<vtkUnsignedCharArray>::New();
  scalars->SetNumberOfComponents(1);
  scalars->SetNumberOfTuples(static_cast<vtkIdType>(orrery::shape_size(shape)));
  orrery::advise_huge_pages(scalars->GetPointer(0), orrery::shape_size(shape));
  return scalars;
}

vtkSmartPointer<vtkImageData> image_around(vtkUnsignedCharArray* scalars, const orrery::Shape& s, const Triple& spacing,
                                           const Triple& origin) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  // VTK dimensions run (x, y, z), so the (z, y, x) shape is reversed: shape (120, 256, 256) gives
  // 256 × 256 × 120.
  image->SetDimensions(static_cast<int>(s[2]), static_cast<int>(s[1]), static_cast<int>(s[0]));
  image->SetSpacing(spacing[0], spacing[1], spacing[2]);
  image->SetOrigin(origin[0], origin[1], origin[2]);
  image->GetPointData()->SetScalars(scalars);
  return image;
}

vtkSmartPointer<vtkImageData> image_of(const NdArray& display, const Triple& spacing, const Triple& origin) {
  auto scalars = image_scalars(display.shape());
  // Copied in slabs side by side; the threads only write bytes of the buffer just allocated, and
  // no VTK call is made off this thread.
  auto* target = scalars->GetPointer(0);
  const auto* source = static_cast<const unsigned char*>(display.data());
  constexpr std::size_t kSlab = std::size_t{1} << 20;
  // The slab count is rounded up: 2.5 MiB of voxels gives 3 slabs, and the last slab is clipped to
  // the array's end.
  orrery::parallel_chunks((display.size() + kSlab - 1) / kSlab, 2, [&](std::size_t first, std::size_t last) {
    const std::size_t begin = first * kSlab, end = std::min(display.size(), last * kSlab);
    std::memcpy(target + begin, source + begin, end - begin);
  });
  return image_around(scalars, display.shape(), spacing, origin);
}

// Shortest decimal form that reads back as the same value, always with a fractional part.
std::string float_text(double value) {
  char buffer[64];
  // to_chars without a format gives the shortest round-trip form: 1.0 becomes "1", then ".0" is
  // appended; "1e+20" keeps its exponent and "inf" gets no suffix.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

ScanGrid::ScanGrid(const NdArray& data, const Triple& spacing, const Triple& origin, const QString& name)
    : spacing_(spacing), origin_(origin), name_(name) {
  if (data.ndim() != 3)
    throw std::invalid_argument("volume data must have three dimensions; got shape " +
                                orrery::shape_text(data.shape()));
  const auto [min, max] = orrery::nd::minmax(data);  // throws for an array without elements
  _physical_range = {min, max};
  // The 0..255 default stands for the rescaled and the zero cases; the kept case replaces it
  // below.
  _data_range = {0.0, 255.0};
  _display_range = {min, max};
  // The buffer is immutable, so the record shares it instead of copying.
  _original_data = data;
  // Kept when the values already fit 8 bits at the top: int16 values from -5 to 200 are kept, with
  // negatives clipped to 0 by kept_display.
  _keep_original = data.dtype() == DType::UInt8 || max < 256.0;

  if (_keep_original) {
    // A uint8 source is shared as it is; any other type is rounded into a new array.
    raw_scan_grid_ = data.dtype() == DType::UInt8 ? data : detail::kept_display(data);
    _original_raw_data = raw_scan_grid_;
    _data_range = detail::u8_value_range(raw_scan_grid_);
  } else if (max > min && std::isfinite(max - min)) {
    if (fits_an_image(data.shape())) {
      // The image is written in the same pass: a copy made later would read the display again.
      auto scalars = image_scalars(data.shape());
      raw_scan_grid_ = detail::rescale_to_u8(data, min, max - min, scalars->GetPointer(0));
      _vtk_image_data = image_around(scalars, data.shape(), spacing_, origin_);
    } else {
      // No image is made for a shape beyond int extents; a later get_vtk_image_data then throws
      // std::length_error from image_scalars.
      raw_scan_grid_ = detail::rescale_to_u8(data, min, max - min);
    }
  } else {
    // Constant, not-a-number or infinite sources: an unusable width would turn every voxel into
    // NaN, whose conversion to 8 bits is undefined. They show as zeros over the full scale.
    raw_scan_grid_ = NdArray::zeros(DType::UInt8, data.shape());
  }
}

ScanGrid::~ScanGrid() = default;

Shape3 ScanGrid::shape() const {
  const auto& s = raw_scan_grid_.shape();
  return {s[0], s[1], s[2]};
}

// Clears both caches so that the next request rebuilds them from the current display array; the
// version lets holders of older images detect the change.
void ScanGrid::_invalidate_vtk_cache() {
  _vtk_image_data = nullptr;
  _initial_surface_level.reset();
  ++_data_version;
}

vtkSmartPointer<vtkImageData> ScanGrid::get_vtk_image_data() {
  // Built once and then reused; array_volume_to_vtk always builds a new image.
  if (!_vtk_image_data) _vtk_image_data = array_volume_to_vtk();
  return _vtk_image_data;
}

vtkSmartPointer<vtkImageData> ScanGrid::array_volume_to_vtk() const {
  return image_of(raw_scan_grid_, spacing_, origin_);
}

vtkSmartPointer<vtkImageData> ScanGrid::get_binarize_vtk_image_data(double threshold) const {
  auto values = raw_scan_grid_.view<std::uint8_t>();
  const NdArray binary = NdArray::generate<std::uint8_t>(raw_scan_grid_.shape(), [&](std::span<std::uint8_t> out) {
    // The threshold is compared with display values, not source values: 127.5 turns 128 and above
    // into 255.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<double>(values[i]) >= threshold ? 255 : 0;
  });
  return image_of(binary, spacing_, origin_);
}

NdArray ScanGrid::get_slice(int axis, long long index) const {
  if (axis < 0 || axis > 2) throw std::invalid_argument("Invalid axis: " + std::to_string(axis));
  const auto s = shape();
  const auto length = static_cast<long long>(s[static_cast<std::size_t>(axis)]);
  // A negative index counts from the end: -1 on an axis of length 120 gives 119.
  const long long position = index < 0 ? index + length : index;
  if (position < 0 || position >= length)
    throw std::out_of_range("index " + std::to_string(index) + " is out of bounds for axis " + std::to_string(axis) +
                            " with size " + std::to_string(length));
  const auto p = static_cast<std::size_t>(position);
  const auto [nz, ny, nx] = s;
  auto values = raw_scan_grid_.view<std::uint8_t>();
  switch (axis) {
    case 0:
      return NdArray::generate<std::uint8_t>({ny, nx}, [&](std::span<std::uint8_t> out) {
        // A z plane is contiguous, starting at p * ny * nx.
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(p * ny * nx), ny * nx, out.begin());
      });
    case 1:
      return NdArray::generate<std::uint8_t>({nz, nx}, [&](std::span<std::uint8_t> out) {
        for (std::size_t z = 0; z < nz; ++z)
          for (std::size_t x = 0; x < nx; ++x) out[z * nx + x] = values[(z * ny + p) * nx + x];
      });
    default:
      return NdArray::generate<std::uint8_t>({nz, ny}, [&](std::span<std::uint8_t> out) {
        for (std::size_t z = 0; z < nz; ++z)
          for (std::size_t y = 0; y < ny; ++y) out[z * ny + y] = values[(z * ny + y) * nx + p];
      });
  }
}

double ScanGrid::get_initial_surface_level(double enclosed_fraction) const {
  // A function-local static runs the module's initialisation once, on the first call, and C++
  // guarantees that this one-time setup is thread-safe.
  static const bool loaded = kestrel_init_skin_shading() != nullptr;
  (void)loaded;
  // The cached level is reused only for the exact same fraction; _invalidate_vtk_cache clears it
  // when the display array changes.
  if (_initial_surface_level && _initial_surface_level->enclosed_fraction == enclosed_fraction)
    return _initial_surface_level->level;
  const double level = initial_surface_level(raw_scan_grid_, enclosed_fraction);
  _initial_surface_level = SurfaceLevel{enclosed_fraction, level};
  return level;
}

QString ScanGrid::to_string() const {
  const auto s = shape();
  // The text opens with the quote that closes the name, which is prepended below as a QString.
  std::string text = "', shape=(" + std::to_string(s[0]) + ", " + std::to_string(s[1]) + ", " + std::to_string(s[2]) +
                     "), spacing=(" + float_text(spacing_[0]) + ", " + float_text(spacing_[1]) + ", " +
                     float_text(spacing_[2]) + "))";
  return QStringLiteral("ScanGrid(name='") + name_ + QString::fromStdString(text);
}

}  // namespace kestrel
