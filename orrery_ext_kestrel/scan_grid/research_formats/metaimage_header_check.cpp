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
      {"MET_CHAR", 1},      {"MET_UCHAR", 1},      {"MET_SHORT", 2}, {"MET_USHORT", 2},
      {"MET_INT", 4},       {"MET_UINT", 4},       {"MET_LONG", 4},  {"MET_ULONG", 4},
      {"MET_LONG_LONG", 8}, {"MET_ULONG_LONG", 8}, {"MET_FLOAT", 4}, {"MET_DOUBLE", 8}};
  // The reader knows the type names in capitals only.
  const auto found = sizes.find(type);
  if (found == sizes.end()) throw std::runtime_error("MetaImage element type '" + type + "' is not read");
  return found->second;
}

// The reader ends a field's name at the first '=' or ':' and skips every separator and blank
// after it, so this does too.
std::size_t separator_of(const std::string& line) { return line.find_first_of("=:"); }

std::string key_of(const std::string& line) {
  const std::size_t separator = separator_of(line);
  return separator == std::string::npos ? std::string()
                                        : std::string(trimmed(std::string_view(line).substr(0, separator)));
}

std::string value_of(const std::string& line) {
  std::size_t start = separator_of(line);
  while (start < line.size() && (line[start] == '=' || line[start] == ':' || line[start] == ' ' || line[start] == '\t'))
    ++start;
  return std::string(trimmed(std::string_view(line).substr(std::min(start, line.size()))));
}

// The fields this check reads, spelled as the reader matches them (case counts there), and
// whether each lists a value per axis (1) or per axis pair (2) and so must follow NDims.
struct KnownField {
  const char* name;
  int per_axis;
};
constexpr KnownField KNOWN_FIELDS[] = {
    {"NDims", 0},       {"DimSize", 1},          {"ElementType", 0},     {"ElementNumberOfChannels", 0},
    {"BinaryData", 0},  {"ElementSpacing", 1},   {"ElementSize", 1},     {"Offset", 1},
    {"Origin", 1},      {"Position", 1},         {"TransformMatrix", 2}, {"Rotation", 2},
    {"Orientation", 2}, {"CenterOfRotation", 1}, {"CompressedData", 0},  {"CompressedDataSize", 0},
    {"HeaderSize", 0},  {"ElementDataFile", 0}};

const KnownField* known_field(const std::string& key) {
  for (const KnownField& known : KNOWN_FIELDS)
    if (lower(key) == lower(known.name)) return &known;
  return nullptr;
}

// The reader tells true from false by the first character alone; only plain words pass here.
bool is_true(const std::string& value, const char* name) {
  const std::string word = lower(value);
  if (word == "true" || word == "1") return true;
  if (word == "false" || word == "0") return false;
  throw std::runtime_error(std::string("MetaImage field ") + name + " holds '" + value + "', neither True nor False");
}

}  // namespace

DeclaredVolume check_metaimage_file(const QByteArray& native, std::uint64_t file_size) {
  const TextHeader header =
      read_text_header(native, [](const std::string& line) { return lower(key_of(line)) == "elementdatafile"; });
  if (!header.ended) throw std::runtime_error("MetaImage header has no ElementDataFile line");
  // Keyed by the lower-cased name; the reader keeps the last of two lines of one name, but reads a
  // per-axis field with the NDims it has seen so far, so repeats and early fields are refused.
  std::map<std::string, std::string> fields;
  for (const std::string& line : header.lines) {
    if (trimmed(line).empty()) continue;
    const std::string key = key_of(line);
    if (key.empty()) throw std::runtime_error("MetaImage header line is not a field: " + line.substr(0, 80));
    const KnownField* known = known_field(key);
    if (!known) continue;
    if (key != known->name)
      throw std::runtime_error("MetaImage field " + key + " is not read as " + known->name + " (the case differs)");
    if (fields.contains(lower(key)))
      throw std::runtime_error(std::string("MetaImage header names ") + known->name + " twice");
    if (known->per_axis > 0 && !fields.contains("ndims"))
      throw std::runtime_error(std::string("MetaImage field ") + known->name + " comes before NDims");
    fields[lower(key)] = value_of(line);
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
  if (const std::string* binary = field("binarydata"); binary && !is_true(*binary, "BinaryData"))
    throw std::runtime_error("MetaImage text data is not read");
  // The reader takes as many numbers as the axes ask for, from the next lines when the line has
  // fewer, and drops any more.
  for (const KnownField& known : KNOWN_FIELDS) {
    const std::string* value = field(lower(known.name));
    if (!value || known.per_axis == 0 || value == dim_size) continue;
    const std::vector<std::string_view> words = split_words(*value);
    const std::int64_t wanted = known.per_axis == 1 ? rank : rank * rank;
    if (static_cast<std::int64_t>(words.size()) != wanted)
      throw std::runtime_error(std::string("MetaImage field ") + known.name + " holds " + std::to_string(words.size()) +
                               " numbers where " + std::to_string(wanted) + " are needed");
    for (const std::string_view word : words)
      if (!std::isfinite(parse_double(word, std::string("MetaImage ") + known.name)))
        throw std::runtime_error(std::string("MetaImage field ") + known.name + " holds a value that is not finite");
  }

  const bool compressed = field("compresseddata") && is_true(*field("compresseddata"), "CompressedData");
  std::int64_t header_size = 0;
  if (const std::string* skip = field("headersize")) header_size = parse_integer(*skip, "MetaImage HeaderSize");
  if (header_size < -1 || (compressed && header_size != 0))
    throw std::runtime_error("MetaImage HeaderSize " + std::to_string(header_size) + " is not read with this data");

  const std::string data_file = *field("elementdatafile");
  QByteArray data_native = native;
  std::uint64_t data_start = header.data_offset;
  std::uint64_t data_size = file_size;
  std::string what = "The MetaImage data";
  if (data_file.empty()) throw std::runtime_error("MetaImage ElementDataFile names no file");
  // The reader knows these three spellings of LOCAL and takes any other for a file name.
  const bool local = data_file == "LOCAL" || data_file == "Local" || data_file == "local";
  if (!local && lower(data_file) == "local")
    throw std::runtime_error("MetaImage ElementDataFile " + data_file + " is not read as LOCAL (the case differs)");
  if (!local) {
    // "LIST" and numbered patterns ("slice%03d.raw 1 40 1") spread the voxels over many files.
    if (lower(data_file).rfind("list", 0) == 0 || split_words(data_file).size() != 1 ||
        data_file.find('%') != std::string::npos)
      throw std::runtime_error("MetaImage data split over several files is not read");
    data_native = beside(native, data_file);
    data_start = 0;
    volume.data_file_identity = data_file_identity(data_native, data_file);
    data_size = volume.data_file_identity.size;
    volume.data_file = data_native;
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
      // The reader reads exactly this many bytes: none for 0, leaving every voxel unwritten.
      if (declared == 0) throw std::runtime_error("MetaImage CompressedDataSize is 0: the reader would read no voxels");
      present = static_cast<std::uint64_t>(declared);
    }
    require_inflated_bytes(data_native, data_start, present, volume.data_bytes(), what, false);
  } else {
    require_raw_data(present, header_size, volume.data_bytes(), what);
  }
  return volume;
}

}  // namespace kestrel::research
