#pragma once
// One check per format: parses the header itself, refuses what the reader would mishandle and
// compares the data's bytes with the header's sizes. Each throws std::runtime_error with the reason.

#include <QByteArray>

#include "scan_grid/research_formats/declared_layout.h"

namespace kestrel::research {

DeclaredVolume check_nifti_file(const QByteArray& native, bool gzipped, std::uint64_t file_size);
DeclaredVolume check_nrrd_file(const QByteArray& native, std::uint64_t file_size);
DeclaredVolume check_metaimage_file(const QByteArray& native, std::uint64_t file_size);

}  // namespace kestrel::research
