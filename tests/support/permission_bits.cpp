#include "support/permission_bits.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace kestrel::test {

namespace {

// The thread's capability sets, as the kernel's own calls take them (glibc has no wrapper).
struct CapabilitySets {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};  // pid 0: the calling thread
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  bool get() { return syscall(SYS_capget, &header, data) == 0; }
  bool set() { return syscall(SYS_capset, &header, data) == 0; }
};

// Both lie in the first 32 capabilities.
constexpr std::uint32_t PERMISSION_OVERRIDES = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

PermissionBitsHold::PermissionBitsHold() {
  CapabilitySets sets;
  if (!sets.get()) {
    holds_ = geteuid() != 0;
    return;
  }
  saved_effective_ = sets.data[0].effective;
  if ((saved_effective_ & PERMISSION_OVERRIDES) == 0) {
    holds_ = true;
    return;
  }
  sets.data[0].effective &= ~PERMISSION_OVERRIDES;
  lowered_ = sets.set();
  holds_ = lowered_;
}

PermissionBitsHold::~PermissionBitsHold() {
  if (!lowered_) return;
  CapabilitySets sets;
  if (!sets.get()) return;
  // Lowered from the effective set only: the permitted set lets them be raised again.
  sets.data[0].effective = saved_effective_;
  sets.set();
}

}  // namespace kestrel::test
