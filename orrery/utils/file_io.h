#pragma once
// The host's volume-file readers. `FileIO` is a static facade: each reader forwards to the
// installed reader provider. The real provider (TIFF, DICOM, MATLAB, HDF5) lives in the
// `orrery_readers` library and is installed by the host at start-up with
// orrery::install_file_readers(); tests install a provider of their own.

#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "orrery/core/nd_array.h"

namespace orrery {

// One named value of a file that holds several (MATLAB variables, HDF5 datasets). `array` is
// empty for values of other kinds (text, structures, cells, complex numbers) that are not converted.
struct NamedValue {
  QString name;
  std::optional<NdArray> array;
};
using NamedValues = std::vector<NamedValue>;  // in the file's own order

// What a reader of several values returns: nothing, one array, or the named values.
using ReadResult = std::variant<std::monostate, NdArray, NamedValues>;

// The stack reader's three items: the image stack (pages along the first axis; a lone page is
// two-dimensional), the pixel size (x, y) from the file's resolution tags, and the page count.
struct StackImage {
  std::optional<NdArray> stack;
  std::optional<std::array<double, 2>> pixel_size;
  std::size_t page_count = 0;
};

struct DicomReadOptions {
  bool as_uint8 = false;  // stretch the values onto 0..255 as 8-bit
};

// The readers behind FileIO. A reader returns none when it finds no volume and throws
// std::runtime_error with the reason when the file cannot be read.
class FileReaderProvider {
 public:
  virtual ~FileReaderProvider() = default;
  virtual std::optional<NdArray> read_foct_file(const QString& path) = 0;
  virtual std::optional<NdArray> read_ioct_file(const QString& path) = 0;
  virtual std::optional<NdArray> read_octa_file(const QString& path) = 0;
  virtual std::optional<NdArray> read_ssada_file(const QString& path) = 0;
  virtual std::optional<NdArray> read_mat_oct_file(const QString& path) = 0;
  virtual ReadResult read_mat_file(const QString& path) = 0;
  virtual ReadResult read_orb_file(const QString& path) = 0;
  virtual StackImage read_stack_image_file(const QString& path) = 0;
  virtual std::optional<NdArray> read_dicom_file(const QString& path, const DicomReadOptions& options) = 0;
};

class FileIO {
 public:
  // Installs `provider` (null uninstalls) and returns the one it replaced.
  static std::shared_ptr<FileReaderProvider> install_provider(std::shared_ptr<FileReaderProvider> provider);
  static std::shared_ptr<FileReaderProvider> provider();
  static bool has_provider() { return provider() != nullptr; }

  // Each throws std::runtime_error when no provider is installed.
  static std::optional<NdArray> read_foct_file(const QString& path);
  static std::optional<NdArray> read_ioct_file(const QString& path);
  static std::optional<NdArray> read_octa_file(const QString& path);
  static std::optional<NdArray> read_ssada_file(const QString& path);
  static std::optional<NdArray> read_mat_oct_file(const QString& path);
  static ReadResult read_mat_file(const QString& path);
  static ReadResult read_orb_file(const QString& path);
  static StackImage read_stack_image_file(const QString& path);
  static std::optional<NdArray> read_dicom_file(const QString& path, const DicomReadOptions& options = {});
};

// Installs a provider for the life of the object and restores the previous one afterwards.
class ScopedReaderProvider {
 public:
  explicit ScopedReaderProvider(std::shared_ptr<FileReaderProvider> provider)
      : previous_(FileIO::install_provider(std::move(provider))) {}
  ~ScopedReaderProvider() { FileIO::install_provider(std::move(previous_)); }
  ScopedReaderProvider(const ScopedReaderProvider&) = delete;
  ScopedReaderProvider& operator=(const ScopedReaderProvider&) = delete;

 private:
  std::shared_ptr<FileReaderProvider> previous_;
};

}  // namespace orrery
