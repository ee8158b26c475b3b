#pragma once
// One loaded volume: the source values, the 8-bit display array drawn from them, voxel size and
// position, value ranges, a change counter and a cached VTK image of the display array (a copy,
// made in the same pass when construction rescales the source, else on first request).
//
// Arrays are indexed (z, y, x) in C order; `spacing` and `origin` are (x, y, z). Arrays are never
// modified in place: every display-window or axis change installs new ones, drops the cached
// image and raises `data_version` by one.

#include <vtkSmartPointer.h>

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "orrery/core/nd_array.h"

class vtkImageData;

namespace kestrel {

using Triple = std::array<double, 3>;
using Shape3 = std::array<std::size_t, 3>;
using ValueRange = std::pair<double, double>;  // (lo, hi)

// Progress of a long operation: an integer percentage 0 to 100 and a message.
using ProgressCallback = std::function<void(int percent, const QString& message)>;

// Whether the host's file readers can be reached: true while a reader provider is installed
// (the host installs its readers before it loads the extension). Reads like a constant.
struct OrreryAvailability {
  operator bool() const;  // NOLINT(google-explicit-constructor)
};
inline constexpr OrreryAvailability ORRERY_AVAILABLE{};

// The window-normalised array and the window used, as mat2gray returns them.
struct Mat2GrayResult {
  orrery::NdArray normalized;  // float32, values in 0..1, the input's shape
  std::vector<double> window;  // [low, high]
};

// Normalises `mat` onto 0..1 for a window: `min_max` when it holds exactly two values, else the
// percentile estimate over every 60th plane when `autoAjust` is set, else the array's own range.
Mat2GrayResult mat2gray(const orrery::NdArray& mat, const std::optional<std::vector<double>>& min_max = std::nullopt,
                        bool autoAjust = false);

class ScanGrid {
 public:
  // `data`: a three-dimensional array of any numeric type, indexed (z, y, x); never modified.
  // Throws std::invalid_argument for an array without elements or not of three dimensions.
  explicit ScanGrid(const orrery::NdArray& data, const Triple& spacing = {1.0, 1.0, 1.0},
                    const Triple& origin = {0.0, 0.0, 0.0}, const QString& name = QStringLiteral("Untitled"));
  ~ScanGrid();
  ScanGrid(const ScanGrid&) = delete;
  ScanGrid& operator=(const ScanGrid&) = delete;

  // Reads a volume file through the host's readers, or NIfTI, NRRD and MetaImage files through
  // ITK with the file's spacing and origin (its direction is not applied). Failures after the
  // first progress report throw std::invalid_argument "Failed to load volume from <path>: <reason>",
  // with the failure that gave the reason nested in it (std::nested_exception).
  static std::shared_ptr<ScanGrid> load_from_file(const QString& file_path,
                                                  const ProgressCallback& progress_callback = {});

  const Triple& spacing() const { return spacing_; }
  const Triple& origin() const { return origin_; }
  const QString& name() const { return name_; }
  Shape3 shape() const;
  ValueRange data_range() const { return _data_range; }
  ValueRange physical_range() const { return _physical_range; }
  ValueRange display_range() const { return _display_range; }
  std::uint64_t data_version() const { return _data_version; }

  // The display array (uint8, shape (nz, ny, nx)); shared, never written.
  const orrery::NdArray& raw_scan_grid() const { return raw_scan_grid_; }
  const orrery::NdArray& get_np_array() const { return raw_scan_grid_; }
  // The source values. They keep the source's element type: every use converts each element to
  // a 64-bit float, which gives exactly what a 64-bit copy would.
  const orrery::NdArray& original_data() const { return _original_data; }
  // The kept 8-bit copy, present in the values-kept case only.
  const std::optional<orrery::NdArray>& original_raw_data() const { return _original_raw_data; }
  bool keep_original() const { return _keep_original; }

  vtkSmartPointer<vtkImageData> get_vtk_image_data();
  vtkSmartPointer<vtkImageData> array_volume_to_vtk() const;
  vtkSmartPointer<vtkImageData> get_binarize_vtk_image_data(double threshold) const;

  // One plane of the display array along array axis 0 (z), 1 (y) or 2 (x); a negative index
  // counts from the end. Throws std::invalid_argument "Invalid axis: <axis>" and std::out_of_range.
  orrery::NdArray get_slice(int axis, long long index) const;

  // Kept per display array: the painter and the window's starting thresholds both ask for it
  // when a volume is added.
  double get_initial_surface_level(double enclosed_fraction = 0.01) const;

  void _invalidate_vtk_cache();

  // ScanGrid(name='head', shape=(120, 256, 256), spacing=(0.5, 0.5, 1.0))
  QString to_string() const;

  // Display window.
  void set_display_range(double min_val, double max_val);
  ValueRange auto_adjust_display_range();
  void reset_raw_data();

  // Axis flips and swaps. Throw std::invalid_argument with the system's texts.
  void flip_axis(int axis);
  void transpose_axes(int axis_a, int axis_b);
  void apply_axis_transform(const QString& op);

 private:
  bool values_kept() const { return _keep_original && _original_raw_data.has_value(); }

  Triple spacing_;
  Triple origin_;
  QString name_;
  vtkSmartPointer<vtkImageData> _vtk_image_data;
  std::uint64_t _data_version = 0;
  orrery::NdArray raw_scan_grid_;
  ValueRange _physical_range{0.0, 0.0};
  ValueRange _data_range{0.0, 255.0};
  ValueRange _display_range{0.0, 0.0};
  orrery::NdArray _original_data;
  bool _keep_original = false;
  std::optional<orrery::NdArray> _original_raw_data;
  struct SurfaceLevel {
    double enclosed_fraction;
    double level;
  };
  mutable std::optional<SurfaceLevel> _initial_surface_level;
};

// Extension of a path by the loader's rule, lower-cased: from the last dot of the last path
// component, when some other character than a dot stands before it; else empty. ".gz" takes the
// inner extension in front (x.orb.gz gives ".orb.gz").
QString volume_file_extension(const QString& file_path);

// Whether load_from_file has a reader for the file's extension (by volume_file_extension).
bool has_volume_reader(const QString& file_path);

}  // namespace kestrel
