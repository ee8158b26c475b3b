#pragma once
// Permission bits that hold for the test as for any user. Tests often run as root, whom the
// capabilities CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH let read and list whatever the bits
// refuse; this takes them from the calling thread's effective set for its life and gives them
// back after. Only the calling thread loses them: the file to refuse must be opened on it.

namespace kestrel::test {

class PermissionBitsHold {
 public:
  PermissionBitsHold();
  ~PermissionBitsHold();
  PermissionBitsHold(const PermissionBitsHold&) = delete;
  PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;

  // False when the process runs as root and the capabilities could not be set aside: a file
  // made unreadable with chmod is then still read, and the test should skip.
  bool holds() const { return holds_; }

 private:
  bool holds_ = false;
  bool lowered_ = false;
  unsigned saved_effective_ = 0;
};

}  // namespace kestrel::test
