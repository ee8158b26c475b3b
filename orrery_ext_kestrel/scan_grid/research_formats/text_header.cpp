/*
 * Splits the start of a file into header lines, ending at the first line that `is_last` accepts or
 * at the end of the file, and records where the data begins. The read is capped one byte past a
 * megabyte, so a header that runs beyond the limit can be told from one that fits.
 */
#include "scan_grid/research_formats/text_header.h"

#include <stdexcept>

#include "scan_grid/research_formats/declared_layout.h"

namespace kestrel::research {

TextHeader read_text_header(const QByteArray& native, const std::function<bool(const std::string&)>& is_last) {
  constexpr std::size_t MAX_HEADER = 1 << 20;
  // The extra byte beyond MAX_HEADER shows that the file goes on past the limit, which both length
  // checks rely on.
  const std::vector<unsigned char> bytes = read_bytes(native, 0, MAX_HEADER + 1);
  TextHeader header;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    // A line still unterminated at the end of an over-long buffer was cut off by the cap, so it
    // cannot be read whole.
    if (end == bytes.size() && bytes.size() > MAX_HEADER) throw std::runtime_error("Header is longer than 1 MB");
    std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A last line without '\n' leaves start at the buffer's end, so data_offset then equals the
    // bytes read.
    start = end < bytes.size() ? end + 1 : end;
    header.lines.push_back(std::move(line));
    if (is_last(header.lines.back())) {
      header.ended = true;
      break;
    }
  }
  header.data_offset = start;
  // No accepted line within a capped buffer means the header end lies beyond the limit.
  if (!header.ended && bytes.size() > MAX_HEADER) throw std::runtime_error("Header is longer than 1 MB");
  return header;
}

}  // namespace kestrel::research
