#include "vtk_threads.h"

#include <vtkMultiThreader.h>
#include <vtkSMPTools.h>

namespace kestrel::bench {

void with_vtk_threads(int threads, const std::function<void()>& body) {
  // The image filters use the multi-threader's pool, the contour and normals filters SMP tools.
  const int previous_max = vtkMultiThreader::GetGlobalMaximumNumberOfThreads();
  const int previous_default = vtkMultiThreader::GetGlobalDefaultNumberOfThreads();
  vtkMultiThreader::SetGlobalMaximumNumberOfThreads(threads);
  vtkMultiThreader::SetGlobalDefaultNumberOfThreads(threads);
  vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] { body(); });
  vtkMultiThreader::SetGlobalMaximumNumberOfThreads(previous_max);
  vtkMultiThreader::SetGlobalDefaultNumberOfThreads(previous_default);
}

}  // namespace kestrel::bench
