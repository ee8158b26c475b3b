// Volume file loading, chosen by file extension: the host's readers, and our own for NIfTI, NRRD
// and MetaImage.

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <string>

#include "orrery/utils/file_io.h"
#include "scan_grid/research_formats/research_volume.h"
#include "scan_grid/scan_grid.h"

namespace kestrel {

using orrery::FileIO;
using orrery::NdArray;

// True exactly when FileIO reports a provider.
OrreryAvailability::operator bool() const { return FileIO::has_provider(); }

namespace {

// Only '/' separates components, so a name is taken from whatever follows the last slash.
QString last_component(const QString& file_path) {
  const qsizetype slash = file_path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? file_path : file_path.mid(slash + 1);
}

// The extension as written (not lower-cased): from the last dot of the last component, when a
// character other than a dot stands before it in that component.
QString plain_extension(const QString& file_path) {
  const QString component = last_component(file_path);
  const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return {};
  // For '.hidden' the dot is at position 0, and for '..x' only dots stand before the last dot, so
  // neither has an extension. 'scan.nii.gz' gives '.gz'.
  for (qsizetype i = 0; i < dot; ++i)
    if (component[i] != QLatin1Char('.')) return component.mid(dot);
  return {};
}

// Only a three-dimensional array passes, so a 2-D array read from a .mat or .orb file is refused
// here, before load_from_file could turn it into one slice.
std::optional<NdArray> three_dimensional(const std::optional<NdArray>& array) {
  if (array && array->ndim() == 3) return array;
  return std::nullopt;
}

std::optional<NdArray> volume_from_mat_file(const QString& file_path) {
  // The OCT reader is tried first. Only when it yields nothing is the file read generically,
  // taking a lone array if it is 3-D, or else the first 3-D value in the file's order.
  if (auto oct = FileIO::read_mat_oct_file(file_path)) return oct;
  const orrery::ReadResult result = FileIO::read_mat_file(file_path);
  if (const auto* array = std::get_if<NdArray>(&result)) return three_dimensional(*array);
  if (const auto* values = std::get_if<orrery::NamedValues>(&result)) {
    for (const auto& value : *values)
      if (auto found = three_dimensional(value.array)) return found;
  }
  return std::nullopt;
}

std::optional<NdArray> volume_from_orb_file(const QString& file_path) {
  const orrery::ReadResult result = FileIO::read_orb_file(file_path);
  if (const auto* array = std::get_if<NdArray>(&result)) return three_dimensional(*array);
  if (const auto* values = std::get_if<orrery::NamedValues>(&result)) {
    // Keys are tried in this priority order, not the file's order. A key whose value is not 3-D
    // falls through to the next key.
    for (const char* key : {"oct", "octa", "volume", "data", "image"}) {
      for (const auto& value : *values) {
        if (value.name != QLatin1String(key)) continue;
        if (auto found = three_dimensional(value.array)) return found;
        break;  // a key names one value
      }
    }
  }
  return std::nullopt;
}

std::optional<NdArray> volume_from_stack(const QString& file_path) {
  const orrery::StackImage image = FileIO::read_stack_image_file(file_path);
  if (!image.stack || image.stack->ndim() < 2) return std::nullopt;
  // A single image becomes a one-slice volume: shape (h, w) turns into (1, h, w).
  if (image.stack->ndim() == 2) {
    const auto& s = image.stack->shape();
    return image.stack->reshape({1, s[0], s[1]});
  }
  return image.stack;
}

std::optional<NdArray> read_dicom_volume(const QString& file_path) {
  // Asks the DICOM reader not to convert the values to 8 bits.
  return FileIO::read_dicom_file(file_path, {.as_uint8 = false});
}

// The host's readers by extension: one table for reading and for telling which files have a reader.
struct HostReader {
  const char* extension;
  std::optional<NdArray> (*read)(const QString& file_path);
};
// Keys are lower-case and include the dot, matching volume_file_extension. An extension missing
// from this table has no host reader.
constexpr std::array<HostReader, 9> HOST_READERS = {{
    {".foct", FileIO::read_foct_file},
    {".ioct", FileIO::read_ioct_file},
    {".octa", FileIO::read_octa_file},
    {".ssada", FileIO::read_ssada_file},
    {".mat", volume_from_mat_file},
    {".orb", volume_from_orb_file},
    {".tif", volume_from_stack},
    {".tiff", volume_from_stack},
    {".dcm", read_dicom_volume},
}};

const HostReader* host_reader(const QString& extension) {
  const auto found = std::find_if(HOST_READERS.begin(), HOST_READERS.end(), [&](const HostReader& reader) {
    return extension == QLatin1String(reader.extension);
  });
  return found == HOST_READERS.end() ? nullptr : &*found;
}

std::optional<NdArray> read_host_volume(const QString& file_path, const QString& extension) {
  const HostReader* reader = host_reader(extension);
  // An unknown extension yields no data, which load_from_file reports as "Unable to load".
  return reader ? reader->read(file_path) : std::nullopt;
}

// The host's formats carry no geometry the loader takes; the research formats keep the file's.
struct LoadedVolume {
  std::optional<NdArray> data;
  Triple spacing{1.0, 1.0, 1.0};
  Triple origin{0.0, 0.0, 0.0};
};

LoadedVolume read_volume(const QString& file_path, const QString& extension) {
  // Host readers keep LoadedVolume's unit spacing and zero origin.
  if (!research::is_research_extension(extension)) return {.data = read_host_volume(file_path, extension)};
  research::ResearchVolume volume = research::read_research_volume(file_path, extension);
  return {.data = std::move(volume.data), .spacing = volume.spacing, .origin = volume.origin};
}

void report(const ProgressCallback& progress_callback, int percent, const QString& message) {
  if (progress_callback) progress_callback(percent, message);
}

}  // namespace

// Lower-cases the extension and, for '.gz', prefixes the inner one. 'Brain.NII.GZ' gives
// '.nii.gz', while 'x.gz' stays '.gz' because 'x' has no extension.
QString volume_file_extension(const QString& file_path) {
  QString extension = plain_extension(file_path).toLower();
  if (extension == QLatin1String(".gz")) {
    // The unlowered extension is cut off, so its length matches what is removed from the path.
    const QString inner = file_path.left(file_path.size() - plain_extension(file_path).size());
    extension = plain_extension(inner).toLower() + extension;
  }
  return extension;
}

// Decides from the name alone. The file's content and the provider's availability are not checked.
bool has_volume_reader(const QString& file_path) {
  const QString extension = volume_file_extension(file_path);
  return research::is_research_extension(extension) || host_reader(extension) != nullptr;
}

std::shared_ptr<ScanGrid> ScanGrid::load_from_file(const QString& file_path,
                                                   const ProgressCallback& progress_callback) {
  const QString name = last_component(file_path);
  report(progress_callback, 10, QStringLiteral("Reading file: ") + name);
  const QString extension = volume_file_extension(file_path);
  try {
    LoadedVolume loaded;
    // Without a provider nothing is read, so the empty volume below throws and the load fails.
    if (ORRERY_AVAILABLE) {
      report(progress_callback, 20, QStringLiteral("Loading ") + extension + QStringLiteral(" format..."));
      loaded = read_volume(file_path, extension);
    }
    // A reference, so the 2-D reshape replaces the loaded data in place.
    std::optional<NdArray>& volume = loaded.data;
    report(progress_callback, 50, QStringLiteral("Processing volume data..."));
    report(progress_callback, 70, QStringLiteral("Converting data format..."));
    if (!volume) throw std::runtime_error("Unable to load volume data from file");
    if (volume->ndim() == 2) {
      const auto& s = volume->shape();
      volume = volume->reshape({1, s[0], s[1]});
    } else if (volume->ndim() != 3) {
      throw std::runtime_error("Unsupported data dimensions: " + orrery::shape_text(volume->shape()));
    }
    report(progress_callback, 85, QStringLiteral("Preparing volume data..."));
    report(progress_callback, 95, QStringLiteral("Finalizing volume..."));
    // The research readers supply spacing and origin from the file; the host readers leave them at
    // one and zero.
    return std::make_shared<ScanGrid>(*volume, loaded.spacing, loaded.origin, name);
  } catch (const std::exception& failure) {
    // The reader's failure stays nested in the loader's, so a caller tells a file that changed
    // while it was read (orrery::readers::FileChanged) from one another reader may still take.
    std::throw_with_nested(
        std::invalid_argument("Failed to load volume from " + file_path.toStdString() + ": " + failure.what()));
  } catch (...) {
    // Exceptions that are not std::exception carry no text, so only the path is reported.
    throw std::invalid_argument("Failed to load volume from " + file_path.toStdString() + ": unknown error");
  }
}

}  // namespace kestrel
