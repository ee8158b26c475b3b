/*
 * Gives FileIO a provider whose OCT-format readers log a warning on lc_file_io and return no
 * array, whose MATLAB-OCT reader returns nothing at all, and whose MATLAB, HDF5, TIFF and DICOM
 * readers forward to the functions in the readers namespace.
 */
#include "orrery/utils/readers/file_readers.h"

Q_LOGGING_CATEGORY(lc_file_io, "orrery.utils.fileIO")

namespace orrery {

namespace {

class FileReaders final : public FileReaderProvider {
 public:
  std::optional<NdArray> read_foct_file(const QString& path) override { return unreadable(".foct", path); }
  std::optional<NdArray> read_ioct_file(const QString& path) override { return unreadable(".ioct", path); }
  std::optional<NdArray> read_octa_file(const QString& path) override { return unreadable(".octa", path); }
  std::optional<NdArray> read_ssada_file(const QString& path) override { return unreadable(".ssada", path); }

  // No OCT layout of MATLAB files is publicly described; the generic reader handles them.
  std::optional<NdArray> read_mat_oct_file(const QString&) override { return std::nullopt; }

  ReadResult read_mat_file(const QString& path) override { return readers::read_mat_variables(path); }
  ReadResult read_orb_file(const QString& path) override { return readers::read_hdf5_datasets(path); }
  StackImage read_stack_image_file(const QString& path) override { return readers::read_tiff_stack(path); }
  // Of the options, only as_uint8 reaches the DICOM reader.
  std::optional<NdArray> read_dicom_file(const QString& path, const DicomReadOptions& options) override {
    return readers::read_dicom(path, options.as_uint8);
  }

 private:
  // Logs the extension and path, then returns no array so the caller sees that nothing was read.
  static std::optional<NdArray> unreadable(const char* extension, const QString& path) {
    qCWarning(lc_file_io).noquote()
        << QStringLiteral("No reader for the %1 format; no volume read from %2").arg(QLatin1String(extension), path);
    return std::nullopt;
  }
};

}  // namespace

// Each call builds a new, independent provider.
std::shared_ptr<FileReaderProvider> make_file_readers() { return std::make_shared<FileReaders>(); }

void install_file_readers() { FileIO::install_provider(make_file_readers()); }

}  // namespace orrery
