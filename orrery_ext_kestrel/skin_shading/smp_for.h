#pragma once
// Work split among VTK's SMP threads: in Debian's VTK build the TBB backend, a pool that lives
// between calls and hands pieces to threads as they come free, so a thread the system holds back
// (on a busy machine) delays only its piece, not the whole loop. vtkSMPTools.h does not compile
// as C++20 (VTK 9.1), so it is used in a C++17 file behind this function.

#include <cstddef>
#include <functional>

namespace kestrel {

// Calls work(begin, end) on pieces of [0, count), from several threads at once: a range is cut
// in halves while it holds more than `grain` elements, so pieces hold at least half of it (one
// piece when count <= grain). `work` must not throw and must touch no Qt or
// VTK object; what it computes must not depend on how the range is cut.
void smp_for(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& work);

// vtkSMPTools::GetBackend(): "TBB", "STDThread", "OpenMP" or "Sequential".
const char* smp_backend();

}  // namespace kestrel
