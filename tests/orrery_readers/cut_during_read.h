#pragma once
// Cuts a file while a reader is in the middle of it, as a copy that is still arriving or a share
// that goes away would. The test program stands in front of the C library's read, pread, fread
// and mmap and of libtiff's strip decoding: once armed, the file is cut to `keep` bytes the moment
// a reader asks for bytes at or past `from` or decodes a TIFF strip of it, and with `when_mapped`
// also the moment it maps the file (a mapping has nothing to read at the later moments). With
// `grow_back` the file is at once grown back to its old size, the cut part now zeros, as a program
// rewriting the file in place leaves it.

#include <QString>
#include <cstdint>

namespace kestrel::test {

class CutDuringRead {
 public:
  CutDuringRead(const QString& path, std::uint64_t from, std::uint64_t keep, bool when_mapped = false,
                bool grow_back = false);
  ~CutDuringRead();
  CutDuringRead(const CutDuringRead&) = delete;
  CutDuringRead& operator=(const CutDuringRead&) = delete;

  // Whether the file was cut.
  bool happened() const;
};

}  // namespace kestrel::test
