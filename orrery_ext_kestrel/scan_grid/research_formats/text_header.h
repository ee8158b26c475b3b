#pragma once
// The text headers of NRRD and MetaImage: lines read from the start of the file up to the line
// that ends the header, with the byte offset of what follows it.

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrel::research {

struct TextHeader {
  std::vector<std::string> lines;  // without their line ends
  std::uint64_t data_offset = 0;   // first byte after the last line read
  bool ended = false;              // whether `is_last` accepted a line before the end of the file
};

// Reads lines until `is_last` accepts one (that line is kept) or the file ends; refuses headers
// longer than a megabyte.
TextHeader read_text_header(const QByteArray& native, const std::function<bool(const std::string&)>& is_last);

}  // namespace kestrel::research
