#pragma once
// DICOM series written with ITK, one slice per file.

#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <functional>
#include <string>

#include "scan_grid/scan_grid.h"

namespace kestrel::test {

// Slice z, row y, column x of a test series: 100 * (z + 1) + y + x, on 4 rows of 5 columns.
inline int counting_slices(int z, int y, int x) { return 100 * (z + 1) + y + x; }

// Writes a series of 2D slices of `rows` x `columns`, one file each ("slice_<n>.dcm"), with the
// given in-plane spacing, slice distance and origin; voxel (z, y, x) holds value(z, y, x).
inline QStringList write_dicom_series(const QString& folder, int slices, Triple spacing, Triple origin,
                                      const std::function<int(int, int, int)>& value, int rows = 4, int columns = 5) {
  using Image = itk::Image<std::int16_t, 2>;
  QStringList paths;
  for (int z = 0; z < slices; ++z) {
    auto image = Image::New();
    image->SetRegions(Image::RegionType(
        Image::SizeType{{static_cast<itk::SizeValueType>(columns), static_cast<itk::SizeValueType>(rows)}}));
    image->Allocate();
    const double in_plane[2] = {spacing[0], spacing[1]};
    image->SetSpacing(in_plane);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x) image->SetPixel({{x, y}}, static_cast<std::int16_t>(value(z, y, x)));
    auto& tags = image->GetMetaDataDictionary();
    const auto text = [](double v) { return std::to_string(v); };
    itk::EncapsulateMetaData<std::string>(tags, "0020|000d", "1.2.826.0.1.3680043.2.1125.1.1");
    itk::EncapsulateMetaData<std::string>(tags, "0020|000e", "1.2.826.0.1.3680043.2.1125.1.2");
    itk::EncapsulateMetaData<std::string>(tags, "0020|0013", std::to_string(z + 1));
    itk::EncapsulateMetaData<std::string>(
        tags, "0020|0032", text(origin[0]) + "\\" + text(origin[1]) + "\\" + text(origin[2] + z * spacing[2]));
    itk::EncapsulateMetaData<std::string>(tags, "0020|0037", "1\\0\\0\\0\\1\\0");
    itk::EncapsulateMetaData<std::string>(tags, "0028|0030", text(spacing[1]) + "\\" + text(spacing[0]));
    itk::EncapsulateMetaData<std::string>(tags, "0018|0050", text(spacing[2]));
    itk::EncapsulateMetaData<std::string>(tags, "0008|0060", "CT");
    itk::EncapsulateMetaData<std::string>(tags, "0028|0004", "MONOCHROME2");
    const QString path = QDir(folder).filePath(QStringLiteral("slice_%1.dcm").arg(z + 1));
    auto writer = itk::ImageFileWriter<Image>::New();
    auto io = itk::GDCMImageIO::New();
    io->KeepOriginalUIDOn();
    writer->SetImageIO(io);
    writer->SetFileName(QFile::encodeName(path).toStdString());
    writer->SetInput(image);
    writer->Update();
    paths << path;
  }
  return paths;
}

}  // namespace kestrel::test
