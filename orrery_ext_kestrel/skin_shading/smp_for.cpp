/*
 * Hands index ranges to vtkSMPTools::For with a grain of at least one element, and reports which
 * SMP backend is active.
 */
#include "skin_shading/smp_for.h"

#include <vtkSMPTools.h>

#include <algorithm>

namespace kestrel {

void smp_for(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& work) {
  if (count == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  // A range of one grain or less runs at once on the calling thread.
  if (count <= grain) return work(0, count);
  vtkSMPTools::For(vtkIdType{0}, vtkIdType(count), vtkIdType(grain),
                   [&work](vtkIdType begin, vtkIdType end) { work(std::size_t(begin), std::size_t(end)); });
}

const char* smp_backend() { return vtkSMPTools::GetBackend(); }

}  // namespace kestrel
