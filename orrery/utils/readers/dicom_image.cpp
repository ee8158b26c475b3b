// DICOM pixel data through DCMTK. The element-stream walk runs first (the library's parser
// recurses into sequences); the library then checks every element length against the file, and
// the pixel data is only copied once its length covers the declared image.

#include "orrery/utils/readers/dicom_image.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include "orrery/utils/readers/dicom_geometry_tags.h"
#include "orrery/utils/readers/dicom_rescale.h"
#include "orrery/utils/readers/dicom_stream_check.h"
#include "orrery/utils/readers/native_path.h"

namespace orrery::readers {

namespace {

// Values longer than this stay in the file until asked for; the pixel data is copied straight
// into the array.
constexpr Uint32 MAX_LOADED_VALUE = 4096;

void quiet_library_log() {
  static std::once_flag once;
  std::call_once(once, [] { OFLog::configure(OFLogger::FATAL_LOG_LEVEL); });
}

std::optional<Uint16> find_u16(DcmDataset* data_set, const DcmTagKey& key) {
  Uint16 value = 0;
  if (data_set->findAndGetUint16(key, value).good()) return value;
  return std::nullopt;
}

Uint16 require_u16(DcmDataset* data_set, const DcmTagKey& key, const char* name) {
  const auto value = find_u16(data_set, key);
  if (!value) throw std::runtime_error(std::string("DICOM file has no ") + name);
  return *value;
}

std::size_t frame_count(DcmDataset* data_set) {
  OFString text;
  if (data_set->findAndGetOFString(DCM_NumberOfFrames, text).bad() || text.empty()) return 1;
  char* end = nullptr;
  const long long frames = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || frames < 1 || frames > 1'000'000)
    throw std::runtime_error("DICOM file declares an unusable number of frames: " + std::string(text.c_str()));
  return static_cast<std::size_t>(frames);
}

DType pixel_type(Uint16 bits_allocated, bool is_signed) {
  switch (bits_allocated) {
    case 8:
      return is_signed ? DType::Int8 : DType::UInt8;
    case 16:
      return is_signed ? DType::Int16 : DType::UInt16;
    case 32:
      return is_signed ? DType::Int32 : DType::UInt32;
    default:
      throw std::runtime_error("DICOM pixels of " + std::to_string(bits_allocated) + " bits are not read");
  }
}

// Keeps the stored bits of each value (High Bit down to High Bit - Bits Stored + 1), sign-extended.
template <class T>
void keep_stored_bits(std::span<T> values, unsigned bits_stored, unsigned high_bit) {
  constexpr unsigned bits = sizeof(T) * 8;
  if (bits_stored == 0 || bits_stored >= bits || high_bit >= bits || high_bit + 1 < bits_stored) return;
  using U = std::make_unsigned_t<T>;
  const unsigned shift = high_bit + 1 - bits_stored;
  const std::uint64_t mask = (std::uint64_t{1} << bits_stored) - 1;
  for (T& value : values) {
    std::uint64_t raw = (static_cast<std::uint64_t>(static_cast<U>(value)) >> shift) & mask;
    if constexpr (std::is_signed_v<T>) {
      const bool negative = (raw >> (bits_stored - 1)) & 1;
      value = negative ? static_cast<T>(static_cast<std::int64_t>(raw) - (std::int64_t{1} << bits_stored))
                       : static_cast<T>(raw);
    } else {
      value = static_cast<T>(raw);
    }
  }
}

NdArray read_pixels(DcmElement* pixel_data, const Shape& shape, DType dtype, unsigned bits_stored, unsigned high_bit) {
  return visit_dtype(dtype, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return NdArray::generate<T>(shape, [&](std::span<T> out) {
      const std::size_t bytes = out.size_bytes();
      if (bytes > UINT32_MAX) throw std::runtime_error("DICOM pixel data is too large");
      // 8-bit values come byte by byte; wider ones in the file's byte order, swapped to ours.
      const OFCondition status = pixel_data->getPartialValue(out.data(), 0, static_cast<Uint32>(bytes));
      if (status.bad()) throw std::runtime_error(std::string("Cannot read the DICOM pixel data: ") + status.text());
      if constexpr (std::is_integral_v<T>) keep_stored_bits(out, bits_stored, high_bit);
    });
  });
}

}  // namespace

DicomImage read_dicom_image(const QString& path) {
  quiet_library_log();
  const QByteArray native = native_path(path);
  regular_file_size(native);
  check_dicom_element_stream(native);

  DcmFileFormat file;
  const OFCondition loaded =
      file.loadFile(OFFilename(native.constData()), EXS_Unknown, EGL_noChange, MAX_LOADED_VALUE, ERM_autoDetect);
  if (loaded.bad()) throw std::runtime_error(std::string("Not a readable DICOM file: ") + loaded.text());
  DcmDataset* data_set = file.getDataset();
  if (!data_set) throw std::runtime_error("Not a readable DICOM file");
  if (DcmXfer(data_set->getOriginalXfer()).isEncapsulated())
    throw std::runtime_error("Compressed DICOM pixel data is not read");

  const Uint16 samples = find_u16(data_set, DCM_SamplesPerPixel).value_or(1);
  if (samples != 1)
    throw std::runtime_error("DICOM image has " + std::to_string(samples) +
                             " components per pixel; only grey-scale images are read");
  const Uint16 rows = require_u16(data_set, DCM_Rows, "Rows");
  const Uint16 columns = require_u16(data_set, DCM_Columns, "Columns");
  const Uint16 bits_allocated = require_u16(data_set, DCM_BitsAllocated, "Bits Allocated");
  const Uint16 bits_stored = find_u16(data_set, DCM_BitsStored).value_or(bits_allocated);
  const Uint16 high_bit = find_u16(data_set, DCM_HighBit).value_or(static_cast<Uint16>(bits_stored - 1));
  const bool is_signed = find_u16(data_set, DCM_PixelRepresentation).value_or(0) == 1;
  const std::size_t frames = frame_count(data_set);
  if (rows == 0 || columns == 0) throw std::runtime_error("DICOM image is empty");
  const DType dtype = pixel_type(bits_allocated, is_signed);
  // The library swaps big-endian pixel data as 16-bit words, which would scramble wider values.
  if (bits_allocated > 16 && data_set->getOriginalXfer() == EXS_BigEndianExplicit)
    throw std::runtime_error("Big-endian DICOM pixels of more than 16 bits are not read");

  DcmElement* pixel_data = nullptr;
  if (data_set->findAndGetElement(DCM_PixelData, pixel_data).bad() || !pixel_data)
    throw std::runtime_error("DICOM file holds no pixel data");
  // The header's sizes are only believed when the pixel data, already checked against the file,
  // holds them.
  const Shape shape{frames, rows, columns};
  const std::uint64_t declared = std::uint64_t{frames} * rows * columns * dtype_size(dtype);
  const std::uint64_t held = pixel_data->getLength();
  // Odd lengths are padded by one byte; any other difference means the header and the pixels
  // disagree about the image.
  if (held != declared && held != declared + 1)
    throw std::runtime_error("DICOM header declares " + std::to_string(declared) + " bytes of pixels (" +
                             std::to_string(frames) + " x " + std::to_string(rows) + " x " + std::to_string(columns) +
                             ") but the pixel data holds " + std::to_string(held) + " bytes");

  DicomImage image;
  image.voxels = read_pixels(pixel_data, shape, dtype, bits_stored, high_bit);
  const FunctionalGroups groups(*data_set);
  FrameRescales rescales = read_rescales(*data_set, groups, frames, dtype);
  if (std::any_of(rescales.frames.begin(), rescales.frames.end(), [](const Rescale& r) { return !r.is_identity(); }))
    image.voxels = rescaled(image.voxels, rescales.frames);
  image.rescale_note = std::move(rescales.note);

  read_geometry_tags(*data_set, groups, frames, image);
  return image;
}

}  // namespace orrery::readers
