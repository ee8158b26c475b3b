#pragma once
// The host's real volume-file readers: TIFF stacks (libtiff), DICOM (DCMTK), MATLAB (matio) and
// HDF5 (libhdf5). The OCT formats have no public description: their readers log a warning and
// find no volume.

#include <QLoggingCategory>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "orrery/utils/file_io.h"

Q_DECLARE_LOGGING_CATEGORY(lc_file_io)

namespace orrery {

std::shared_ptr<FileReaderProvider> make_file_readers();

// Installs the real readers as FileIO's provider. The host calls this once at start-up, before
// it loads the extension.
void install_file_readers();

namespace readers {

// Every page of a grey-scale TIFF file (8, 16 or 32-bit integers, 32 or 64-bit floats), pages
// along the first axis; a file of one page gives a two-dimensional array.
StackImage read_tiff_stack(const QString& path);
// Walks every page of a TIFF file of any layout without decoding it, with the checks the stack
// reader makes before it allocates: the chain of pages is whole, every strip or tile lies inside
// the file, and what the pages declare fits in what their data can decode to. Returns each
// page's declared size, in page order; throws std::runtime_error with the reason otherwise.
struct TiffPageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::vector<TiffPageSize> check_tiff_pages(const QString& path);
// One DICOM file (uncompressed grey-scale), shape (frames, rows, columns); `as_uint8` stretches onto 0..255.
NdArray read_dicom(const QString& path, bool as_uint8);
// A DICOM series: the files read as one volume (z, y, x), stacked by position along the slice
// normal (else by instance number, else in the order given, which should be their names'
// natural order), with the series' spacing and origin in (x, y, z). Throws std::runtime_error
// naming the file that fails and why. `warnings` says what the user should know about a series
// that loaded: uneven gaps, files without a position (and the order and spacing used instead),
// files from several series.
struct DicomSeries {
  NdArray voxels;
  std::array<double, 3> spacing{1.0, 1.0, 1.0};
  std::array<double, 3> origin{0.0, 0.0, 0.0};
  std::vector<QString> warnings;
};
DicomSeries read_dicom_series(const std::vector<QString>& paths);
// Every variable of a MATLAB file in the file's order; element (i, j, k) of an array is
// M(i+1, j+1, k+1). Variables that are not real numeric arrays are listed without an array.
NamedValues read_mat_variables(const QString& path);
// Every dataset of an HDF5 file by path name ("volume", "group/data"), in name order.
NamedValues read_hdf5_datasets(const QString& path);

}  // namespace readers
}  // namespace orrery
