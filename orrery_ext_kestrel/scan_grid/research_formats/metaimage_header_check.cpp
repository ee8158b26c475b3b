// MetaImage files: .mha keeps its voxels after the header (ElementDataFile = LOCAL), .mhd names a
// data file beside it. "Key = Value" lines; ElementDataFile is the last one.

#include <cmath>
#include <map>
#include <stdexcept>

#include "scan_grid/research_formats/header_checks.h"
#include "scan_grid/research_formats/text_header.h"

namespace kestrel::research {

namespace {

std::size_t meta_element_bytes(const std::string& type) {
  static const std::map<std::string, std::size_t> sizes = {
      {"met_char", 1}, {"met_uchar", 1}, {"met_short", 2},     {"met_ushort", 2},     {"met_int", 4},   {"met_uint", 4},
      {"met_long", 4}, {"met_ulong", 4}, {"met_long_long", 8}, {"met_ulong_long", 8}, {"met_float", 4}, {"met_double", 8}};
  const auto found = sizes.find(lower(type));
  if (found == sizes.end()) throw std::runtime_error("MetaImage element type '" + type + "' is not read");
  return found->second;
}

std::string key_of(const std::string& line) {
  const std::size_t equals = line.find('=');
  return equals == std::string::npos ? std::string() : lower(trimmed(std::string_view(line).substr(0, equals)));
}

bool is_true(const std::string& value) { return lower(value) == "true" || value == "1"; }

}  // namespace

DeclaredVolume check_metaimage_file(const QByteArray& native, std::uint64_t file_size) {
  const TextHeader header =
      read_text_header(native, [](const std::string& line) { return key_of(line) == "elementdatafile"; });
  if (!header.ended) throw std::runtime_error("MetaImage header has no ElementDataFile line");
  std::map<std::string, std::string> fields;
  for (const std::string& line : header.lines) {
    if (trimmed(line).empty()) continue;
    const std::string key = key_of(line);
    if (key.empty()) throw std::runtime_error("MetaImage header line is not a field: " + line.substr(0, 80));
    fields[key] = std::string(trimmed(std::string_view(line).substr(line.find('=') + 1)));
  }
  auto field = [&](const std::string& name) -> const std::string* {
    const auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
  };

  const std::string* ndims = field("ndims");
  const std::string* dim_size = field("dimsize");
  const std::string* element_type = field("elementtype");
  if (!ndims || !dim_size || !element_type)
    throw std::runtime_error("MetaImage header lacks one of the fields NDims, DimSize and ElementType");
  const std::int64_t rank = parse_integer(*ndims, "MetaImage NDims");
  if (rank < 1) throw std::runtime_error("MetaImage header declares no dimensions");
  std::vector<std::uint64_t> sizes;
  for (const std::string_view word : split_words(*dim_size)) {
    const std::int64_t size = parse_integer(word, "MetaImage DimSize");
    if (size < 0) throw std::runtime_error("MetaImage header declares a negative size");
    sizes.push_back(static_cast<std::uint64_t>(size));
  }
  if (static_cast<std::int64_t>(sizes.size()) != rank) throw std::runtime_error("MetaImage DimSize does not match NDims");
  DeclaredVolume volume = declared_volume("MetaImage", sizes, meta_element_bytes(*element_type));

  if (const std::string* channels = field("elementnumberofchannels");
      channels && parse_integer(*channels, "MetaImage ElementNumberOfChannels") != 1)
    throw std::runtime_error("MetaImage voxels of several channels are not read");
  if (const std::string* binary = field("binarydata"); binary && !is_true(*binary))
    throw std::runtime_error("MetaImage text data is not read");
  for (const char* name : {"elementspacing", "elementsize", "offset", "origin", "position", "transformmatrix",
                           "rotation", "orientation", "centerofrotation"}) {
    const std::string* value = field(name);
    if (!value) continue;
    for (const std::string_view word : split_words(*value))
      if (!std::isfinite(parse_double(word, std::string("MetaImage ") + name)))
        throw std::runtime_error(std::string("MetaImage field ") + name + " holds a value that is not finite");
  }

  const bool compressed = field("compresseddata") && is_true(*field("compresseddata"));
  std::int64_t header_size = 0;
  if (const std::string* skip = field("headersize")) header_size = parse_integer(*skip, "MetaImage HeaderSize");
  if (header_size < -1 || (compressed && header_size != 0))
    throw std::runtime_error("MetaImage HeaderSize " + std::to_string(header_size) + " is not read with this data");

  const std::string data_file = *field("elementdatafile");
  QByteArray data_native = native;
  std::uint64_t data_start = header.data_offset;
  std::uint64_t data_size = file_size;
  std::string what = "The MetaImage data";
  if (lower(data_file) != "local") {
    // "LIST" and numbered patterns ("slice%03d.raw 1 40 1") spread the voxels over many files.
    if (lower(data_file).rfind("list", 0) == 0 || split_words(data_file).size() != 1 ||
        data_file.find('%') != std::string::npos)
      throw std::runtime_error("MetaImage data split over several files is not read");
    data_native = beside(native, data_file);
    data_start = 0;
    data_size = data_file_size(data_native, data_file);
    volume.data_file = data_native;
    volume.data_file_bytes = data_size;
    what = "The MetaImage data file " + data_file;
  }
  if (data_size < data_start) throw std::runtime_error(what + " is missing");
  std::uint64_t present = data_size - data_start;
  if (compressed) {
    // Without the size, the reader takes the whole file, header included, for the stream.
    if (data_start > 0 && !field("compresseddatasize"))
      throw std::runtime_error("Compressed MetaImage data after the header needs a CompressedDataSize");
    if (const std::string* packed = field("compresseddatasize")) {
      const std::int64_t declared = parse_integer(*packed, "MetaImage CompressedDataSize");
      if (declared < 0 || static_cast<std::uint64_t>(declared) > present)
        throw std::runtime_error(what + " holds " + std::to_string(present) +
                                 " bytes, fewer than its CompressedDataSize " + *packed);
      if (declared > 0) present = static_cast<std::uint64_t>(declared);
    }
    require_inflated_bytes(data_native, data_start, present, volume.data_bytes(), what, false);
  } else {
    require_raw_data(present, header_size, volume.data_bytes(), what);
  }
  return volume;
}

}  // namespace kestrel::research
