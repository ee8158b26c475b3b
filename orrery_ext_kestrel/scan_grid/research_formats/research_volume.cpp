// ITK reads the voxels, and only after the header checks proved that the file holds every one of
// them; ITK's own view of the header is then compared with ours before any memory is taken.

#include "scan_grid/research_formats/research_volume.h"

#include <itkImageIOBase.h>
#include <itkMetaImageIO.h>
#include <itkNiftiImageIO.h>
#include <itkNrrdImageIO.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "orrery/utils/readers/native_path.h"
#include "scan_grid/research_formats/header_checks.h"

namespace kestrel::research {

namespace {

using orrery::DType;

itk::ImageIOBase::Pointer image_io_for(const QString& extension) {
  if (extension == QLatin1String(".nii") || extension == QLatin1String(".nii.gz"))
    return itk::NiftiImageIO::New().GetPointer();
  if (extension == QLatin1String(".nrrd") || extension == QLatin1String(".nhdr"))
    return itk::NrrdImageIO::New().GetPointer();
  return itk::MetaImageIO::New().GetPointer();
}

DeclaredVolume check_header(const QByteArray& native, const QString& extension, std::uint64_t file_size) {
  if (extension == QLatin1String(".nii")) return check_nifti_file(native, false, file_size);
  if (extension == QLatin1String(".nii.gz")) return check_nifti_file(native, true, file_size);
  if (extension == QLatin1String(".nrrd") || extension == QLatin1String(".nhdr"))
    return check_nrrd_file(native, file_size);
  if (extension == QLatin1String(".hdr") || extension == QLatin1String(".img"))
    throw std::runtime_error("A volume kept as a .hdr and .img pair is not read; save it as one .nii file");
  return check_metaimage_file(native, file_size);
}

DType element_type(const itk::ImageIOBase& io) {
  using C = itk::IOComponentEnum;
  const std::size_t size = io.GetComponentSize();
  const C type = io.GetComponentType();
  const bool is_unsigned =
      type == C::UCHAR || type == C::USHORT || type == C::UINT || type == C::ULONG || type == C::ULONGLONG;
  const bool is_signed =
      type == C::CHAR || type == C::SHORT || type == C::INT || type == C::LONG || type == C::LONGLONG;
  if (type == C::FLOAT && size == 4) return DType::Float32;
  if (type == C::DOUBLE && size == 8) return DType::Float64;
  if (is_unsigned || is_signed) {
    switch (size) {
      case 1:
        return is_unsigned ? DType::UInt8 : DType::Int8;
      case 2:
        return is_unsigned ? DType::UInt16 : DType::Int16;
      case 4:
        return is_unsigned ? DType::UInt32 : DType::Int32;
      case 8:
        return is_unsigned ? DType::UInt64 : DType::Int64;
      default:
        break;
    }
  }
  throw std::runtime_error("Voxels of type " + itk::ImageIOBase::GetComponentTypeAsString(type) + " are not read");
}

bool is_word(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// `text` past a leading word that stands between `open` and `close` ("[nrrd] ", "Read: "), or
// `text` itself.
std::string_view past_word(std::string_view text, std::string_view open, std::string_view close) {
  if (!text.starts_with(open)) return text;
  const std::size_t end = text.find(close, open.size());
  if (end == std::string_view::npos || !is_word(text.substr(open.size(), end - open.size()))) return text;
  return text.substr(end + close.size());
}

// ITK's text starts with where it failed ("ITK ERROR: NrrdImageIO(0x55...): Read: ") and may end
// with a library's trace ("[nrrd] _nrrdEncodingRaw_read: fread got only ..."): the reason is the
// last line, without those prefixes.
std::string plain_reason(const itk::ExceptionObject& failure) {
  std::string reason;
  std::istringstream lines(failure.GetDescription());
  for (std::string line; std::getline(lines, line);) {
    std::string_view text = trimmed(line);
    if (text.starts_with("ITK ERROR: ")) text.remove_prefix(11);
    const std::size_t address = text.find("(0x");
    const std::size_t address_end = text.find("): ");
    if (address != std::string_view::npos && address_end != std::string_view::npos && address < address_end &&
        is_word(text.substr(0, address)))
      text = past_word(text.substr(address_end + 3), "", ": ");
    if (const std::string_view rest = past_word(text, "[", "] "); rest != text) text = past_word(rest, "", ": ");
    text = trimmed(text);
    if (!text.empty()) reason = std::string(text);
  }
  return reason.empty() ? "no reason given" : reason;
}

std::string sizes_text(const std::vector<std::uint64_t>& sizes) {
  std::string text;
  for (const std::uint64_t size : sizes) text += (text.empty() ? "" : " x ") + std::to_string(size);
  return text;
}

ResearchVolume read_checked(itk::ImageIOBase& io, const DeclaredVolume& declared) {
  bool geometry_from_sform = false;
  try {
    io.ReadImageInformation();
  } catch (const itk::ExceptionObject& failure) {
    // ITK 5.2 may refuse a sound sform that is a NIfTI file's only geometry (see
    // nifti_header_check.cpp); it does so as the last step, with sizes, type and value scaling
    // already set. The origin and voxel sizes are then the sform's.
    if (!declared.sform_geometry ||
        std::string_view(failure.GetDescription()).find("only supports orthonormal direction cosines") ==
            std::string_view::npos)
      throw;
    geometry_from_sform = true;
  }
  if (io.GetNumberOfComponents() != 1)
    throw std::runtime_error("Voxels of " + std::to_string(io.GetNumberOfComponents()) + " components are not read");
  const unsigned rank = io.GetNumberOfDimensions();
  std::vector<std::uint64_t> sizes;
  for (unsigned axis = 0; axis < rank; ++axis) sizes.push_back(io.GetDimensions(axis));
  while (sizes.size() > declared.sizes.size() && sizes.back() == 1) sizes.pop_back();
  if (sizes != declared.sizes)
    throw std::runtime_error("The reader sees a volume of " + sizes_text(sizes) + " voxels where the header declares " +
                             sizes_text(declared.sizes));

  ResearchVolume volume{.data = {}, .spacing = {1.0, 1.0, 1.0}, .origin = {0.0, 0.0, 0.0}};
  for (unsigned axis = 0; axis < 3 && axis < rank; ++axis) {
    volume.spacing[axis] = geometry_from_sform ? declared.sform_geometry->spacing[axis] : io.GetSpacing(axis);
    volume.origin[axis] = geometry_from_sform ? declared.sform_geometry->origin[axis] : io.GetOrigin(axis);
  }
  for (const double spacing : volume.spacing)
    if (!std::isfinite(spacing) || spacing <= 0.0) throw std::runtime_error("Voxel spacing is not a positive number");
  for (const double origin : volume.origin)
    if (!std::isfinite(origin)) throw std::runtime_error("Volume origin is not finite");

  const DType type = element_type(io);
  orrery::Shape shape{1, 1, 1};
  for (std::size_t axis = 0; axis < sizes.size(); ++axis) shape[2 - axis] = sizes[axis];
  if (static_cast<std::uint64_t>(io.GetImageSizeInBytes()) != orrery::shape_size(shape) * orrery::dtype_size(type))
    throw std::runtime_error("The reader's byte count does not match the declared volume");

  itk::ImageIORegion region(rank);
  for (unsigned axis = 0; axis < rank; ++axis) {
    region.SetIndex(axis, 0);
    region.SetSize(axis, io.GetDimensions(axis));
  }
  io.SetIORegion(region);
  volume.data = orrery::visit_dtype(type, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    return orrery::NdArray::generate_for_overwrite<T>(shape, [&](std::span<T> out) { io.Read(out.data()); });
  });
  return volume;
}

}  // namespace

bool is_research_extension(const QString& extension) {
  for (const char* known : {".nii", ".nii.gz", ".nrrd", ".nhdr", ".mha", ".mhd", ".hdr", ".img"})
    if (extension == QLatin1String(known)) return true;
  return false;
}

ResearchVolume read_research_volume(const QString& file_path, const QString& extension) {
  const QByteArray native = orrery::readers::native_path(file_path);
  const orrery::readers::FileIdentity identity = orrery::readers::file_identity(native);
  // A header or compressed stream that fails its check may be one rewritten under the read.
  const DeclaredVolume declared =
      orrery::readers::read_unchanged(native, identity, [&] { return check_header(native, extension, identity.size); });
  itk::ImageIOBase::Pointer io = image_io_for(extension);
  io->SetFileName(native.toStdString());
  // ITK fills what a file cut during the read no longer holds with zeros and reports success, and
  // reads the zeros of a file cut and grown back like any others.
  const auto require_unchanged = [&] {
    orrery::readers::check_unchanged(native, identity);
    if (!declared.data_file.isEmpty())
      orrery::readers::check_unchanged(declared.data_file, declared.data_file_identity);
  };
  ResearchVolume volume;
  try {
    volume = read_checked(*io, declared);
  } catch (const itk::ExceptionObject& failure) {
    // A file changed under the read is the reason, not what ITK then stumbled on.
    require_unchanged();
    throw std::runtime_error("The file could not be read: " + plain_reason(failure));
  }
  require_unchanged();
  return volume;
}

}  // namespace kestrel::research
