// NRRD files (.nrrd): a text header ended by an empty line, raw or gzip data after it or in one
// detached file.

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "scan_grid/research_formats/header_checks.h"
#include "scan_grid/research_formats/text_header.h"

namespace kestrel::research {

namespace {

std::size_t nrrd_element_bytes(const std::string& type) {
  static const std::map<std::string, std::size_t> sizes = {
      {"signed char", 1}, {"int8", 1}, {"int8_t", 1}, {"uchar", 1}, {"unsigned char", 1}, {"uint8", 1},
      {"uint8_t", 1}, {"short", 2}, {"short int", 2}, {"signed short", 2}, {"signed short int", 2},
      {"int16", 2}, {"int16_t", 2}, {"ushort", 2}, {"unsigned short", 2}, {"unsigned short int", 2},
      {"uint16", 2}, {"uint16_t", 2}, {"int", 4}, {"signed int", 4}, {"int32", 4}, {"int32_t", 4},
      {"uint", 4}, {"unsigned int", 4}, {"uint32", 4}, {"uint32_t", 4}, {"longlong", 8}, {"long long", 8},
      {"long long int", 8}, {"signed long long", 8}, {"signed long long int", 8}, {"int64", 8},
      {"int64_t", 8}, {"ulonglong", 8}, {"unsigned long long", 8}, {"unsigned long long int", 8},
      {"uint64", 8}, {"uint64_t", 8}, {"float", 4}, {"double", 8}};
  const auto found = sizes.find(type);
  if (found == sizes.end()) throw std::runtime_error("NRRD type '" + type + "' is not read");
  return found->second;
}

// Every number of a field such as "(1,0,0) (0,1,0) none" or "0.5 0.5 nan" must be finite.
void require_finite_numbers(const std::string& value, const std::string& field) {
  std::string spaced = value;
  for (char& c : spaced)
    if (c == '(' || c == ')' || c == ',') c = ' ';
  for (const std::string_view word : split_words(spaced)) {
    if (word == "none") continue;
    if (!std::isfinite(parse_double(word, "NRRD field '" + field + "'")))
      throw std::runtime_error("NRRD field '" + field + "' holds a value that is not finite");
  }
}

// The reader takes a "data file" value as a pattern of numbered files when its first '%' that is
// not doubled starts a %d conversion, and as a list of names on the following lines when it
// starts with "LIST"; anything else, spaces included, names one file.
bool names_several_files(const std::string& value) {
  std::size_t percent = value.find('%');
  while (percent != std::string::npos && percent + 1 < value.size() && value[percent + 1] == '%')
    percent = value.find('%', percent + 2);
  if (percent != std::string::npos) {
    const std::size_t conversion = value.find_first_not_of("0123456789", percent + 1);
    if (conversion != std::string::npos && value[conversion] == 'd') return true;
  }
  return value.starts_with("LIST");
}

}  // namespace

DeclaredVolume check_nrrd_file(const QByteArray& native, std::uint64_t file_size) {
  const TextHeader header = read_text_header(native, [](const std::string& line) { return line.empty(); });
  if (header.lines.empty() || header.lines.front().rfind("NRRD000", 0) != 0) throw std::runtime_error("Not a NRRD file");

  std::map<std::string, std::string> fields;
  for (std::size_t i = 1; i < header.lines.size(); ++i) {
    const std::string& line = header.lines[i];
    if (line.empty() || line.front() == '#') continue;
    const std::size_t colon = line.find(": ");
    const std::size_t pair = line.find(":=");
    if (pair != std::string::npos && (colon == std::string::npos || pair < colon)) continue;  // key/value pair
    if (colon == std::string::npos) {
      throw std::runtime_error("NRRD header line is not a field: " + line.substr(0, 80));
    }
    std::string name = lower(line.substr(0, colon));
    if (name == "datafile") name = "data file";
    std::string value = line.substr(colon + 2);
    if (name == "data file") {
      // As the reader has it: blanks before the name skipped, the rest of the line is the name.
      value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
      if (names_several_files(value)) throw std::runtime_error("NRRD data split over several files is not read");
    } else {
      value = std::string(trimmed(value));
    }
    // The reader refuses a field given twice; name it here rather than let the later one win.
    if (fields.contains(name)) throw std::runtime_error("NRRD header gives the field '" + name + "' twice");
    fields[name] = std::move(value);
  }
  auto field = [&](const std::string& name) -> const std::string* {
    const auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
  };

  const std::string* dimension = field("dimension");
  const std::string* sizes_text = field("sizes");
  const std::string* type = field("type");
  const std::string* encoding_text = field("encoding");
  if (!dimension || !sizes_text || !type || !encoding_text)
    throw std::runtime_error("NRRD header lacks one of the fields dimension, sizes, type and encoding");
  std::vector<std::uint64_t> sizes;
  for (const std::string_view word : split_words(*sizes_text)) {
    const std::int64_t size = parse_integer(word, "NRRD field 'sizes'");
    if (size < 0) throw std::runtime_error("NRRD header declares a negative size");
    sizes.push_back(static_cast<std::uint64_t>(size));
  }
  if (parse_integer(*dimension, "NRRD field 'dimension'") != static_cast<std::int64_t>(sizes.size()))
    throw std::runtime_error("NRRD sizes do not match its dimension");
  DeclaredVolume volume = declared_volume("NRRD", sizes, nrrd_element_bytes(lower(*type)));

  for (const char* name : {"spacings", "space directions", "space origin", "thicknesses", "axis mins", "axis maxs"})
    if (const std::string* value = field(name)) require_finite_numbers(*value, name);

  const std::string encoding = lower(*encoding_text);
  const bool gzipped = encoding == "gzip" || encoding == "gz";
  if (!gzipped && encoding != "raw") throw std::runtime_error("NRRD encoding '" + encoding + "' is not read");
  if (const std::string* line_skip = field("line skip"); line_skip && parse_integer(*line_skip, "NRRD line skip") != 0)
    throw std::runtime_error("NRRD line skip is not read");
  std::int64_t byte_skip = 0;
  if (const std::string* skip = field("byte skip")) byte_skip = parse_integer(*skip, "NRRD byte skip");
  if (byte_skip < -1 || (gzipped && byte_skip != 0))
    throw std::runtime_error("NRRD byte skip " + std::to_string(byte_skip) + " is not read with this encoding");

  QByteArray data_native = native;
  std::uint64_t data_start = header.data_offset;
  std::uint64_t data_size = file_size;
  std::string what = "The NRRD data";
  if (const std::string* data_file = field("data file")) {
    // The reader reads "-" from its standard input, and opens a name with ':' second (a drive
    // letter) as written; check the file it will read.
    if (*data_file == "-") throw std::runtime_error("NRRD data on standard input is not read");
    data_native = data_file->size() > 1 && (*data_file)[1] == ':' ? QByteArray::fromStdString(*data_file)
                                                                  : beside(native, *data_file);
    data_start = 0;
    volume.data_file_identity = data_file_identity(data_native, *data_file);
    data_size = volume.data_file_identity.size;
    volume.data_file = data_native;
    what = "The NRRD data file " + *data_file;
  } else if (!header.ended) {
    throw std::runtime_error("NRRD file ends inside its header");
  }
  if (data_size < data_start) throw std::runtime_error(what + " is missing");
  const std::uint64_t present = data_size - data_start;
  if (gzipped) {
    require_inflated_bytes(data_native, data_start, present, volume.data_bytes(), what);
  } else {
    require_raw_data(present, byte_skip, volume.data_bytes(), what);
  }
  return volume;
}

}  // namespace kestrel::research
