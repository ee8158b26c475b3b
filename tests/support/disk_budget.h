#pragma once
// A nearly full disk for the files of one folder, without mounting anything: while a
// ScopedDiskBudget lives, writes to files inside its folder stop with ENOSPC ("No space left on
// device") once `bytes` have gone into them, a write that crosses the limit is cut short as
// the kernel's is, and fsync of such a file can be made to fail with EIO, as on a file system
// that allocates late. Every other file is untouched.
//
// It works by defining write() and fsync() in the test program, where they come before the C
// library's for every library the program loads (FFmpeg and Qt included).
#include <QString>
#include <cstdint>

namespace kestrel::test {

class ScopedDiskBudget {
 public:
  ScopedDiskBudget(const QString& folder, std::int64_t bytes, bool fail_fsync = false);
  ~ScopedDiskBudget();
  ScopedDiskBudget(const ScopedDiskBudget&) = delete;
  ScopedDiskBudget& operator=(const ScopedDiskBudget&) = delete;

  // Bytes written into the folder's files so far.
  std::int64_t written() const;
  // Writes that were refused or cut short.
  int refusals() const;
};

}  // namespace kestrel::test
