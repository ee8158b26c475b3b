// One DICOM file through ITK's GDCM reader.

#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileReader.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "orrery/utils/readers/file_readers.h"

namespace orrery::readers {

namespace {

template <class T>
NdArray read_volume(itk::GDCMImageIO* io, const std::string& file_name) {
  using Image = itk::Image<T, 3>;
  auto reader = itk::ImageFileReader<Image>::New();
  reader->SetImageIO(io);
  reader->SetFileName(file_name);
  reader->Update();
  const Image* image = reader->GetOutput();
  const auto size = image->GetBufferedRegion().GetSize();
  // ITK stores x fastest, then y, then z: the C order of a (z, y, x) array.
  const Shape shape{size[2], size[1], size[0]};
  const T* pixels = image->GetBufferPointer();
  return NdArray::generate<T>(shape, [&](std::span<T> out) { std::copy_n(pixels, out.size(), out.begin()); });
}

NdArray stretch_to_u8(const NdArray& values) {
  const auto [min, max] = nd::minmax(values);
  const double width = max - min;
  const bool usable = std::isfinite(width) && width > 0.0;
  return visit_dtype(values.dtype(), [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    auto source = values.view<T>();
    return NdArray::generate<std::uint8_t>(values.shape(), [&](std::span<std::uint8_t> out) {
      for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = usable ? (static_cast<double>(source[i]) - min) / width * 255.0 : 0.0;
        out[i] = static_cast<std::uint8_t>(nd::truncate_to_range(t, 0, 255));
      }
    });
  });
}

}  // namespace

NdArray read_dicom(const QString& path, bool as_uint8) {
  const std::string file_name = QFile::encodeName(path).toStdString();
  try {
    auto io = itk::GDCMImageIO::New();
    if (!io->CanReadFile(file_name.c_str())) throw std::runtime_error("Not a readable DICOM file");
    io->SetFileName(file_name);
    io->ReadImageInformation();
    if (io->GetNumberOfComponents() != 1)
      throw std::runtime_error("DICOM image has " + std::to_string(io->GetNumberOfComponents()) +
                               " components per pixel; only grey-scale images are read");
    using Component = itk::IOComponentEnum;
    NdArray volume;
    switch (io->GetComponentType()) {
      case Component::UCHAR:
        volume = read_volume<std::uint8_t>(io, file_name);
        break;
      case Component::CHAR:
        volume = read_volume<std::int8_t>(io, file_name);
        break;
      case Component::USHORT:
        volume = read_volume<std::uint16_t>(io, file_name);
        break;
      case Component::SHORT:
        volume = read_volume<std::int16_t>(io, file_name);
        break;
      case Component::UINT:
        volume = read_volume<std::uint32_t>(io, file_name);
        break;
      case Component::INT:
        volume = read_volume<std::int32_t>(io, file_name);
        break;
      case Component::FLOAT:
        volume = read_volume<float>(io, file_name);
        break;
      default:
        volume = read_volume<double>(io, file_name);
        break;
    }
    return as_uint8 ? stretch_to_u8(volume) : volume;
  } catch (const itk::ExceptionObject& failure) {
    throw std::runtime_error(failure.GetDescription());
  }
}

}  // namespace orrery::readers
