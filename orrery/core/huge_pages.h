#pragma once
// Volume buffers span tens of megabytes and are written whole right after allocation. Backed by
// 2 MB pages they take one page fault where 4 KB pages take 512, which otherwise costs more than
// filling them.

#include <cstddef>

namespace orrery {

// One huge page, and the smallest buffer worth asking for them. Threads that first touch one huge
// page together wait while the system clears it, so threaded writers cut new buffers at this size.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
inline constexpr std::size_t kHugePagesFrom = std::size_t{4} << 20;

// Best effort, before the buffer is first written: asks the system to back the whole 2 MB pages
// inside [data, data + bytes) with huge pages. Does nothing for buffers under 4 MB or where the
// system has no such request. Contents are unchanged.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace orrery
