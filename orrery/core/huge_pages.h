#pragma once
// Volume buffers span tens of megabytes and are written whole right after allocation. Backed by
// 2 MB pages they take one page fault where 4 KB pages take 512, which otherwise costs more than
// filling them.

#include <cstddef>

namespace orrery {

// Best effort, before the buffer is first written: asks the system to back the whole 2 MB pages
// inside [data, data + bytes) with huge pages. Does nothing for buffers under 4 MB or where the
// system has no such request. Contents are unchanged.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace orrery
