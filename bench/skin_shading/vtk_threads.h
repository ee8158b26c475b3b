#pragma once
// Runs a body with VTK's thread pools limited to `threads`. vtkSMPTools.h does not compile as
// C++20, so its use lives in a C++17 translation unit behind this function.

#include <functional>

namespace kestrel::bench {

void with_vtk_threads(int threads, const std::function<void()>& body);

}  // namespace kestrel::bench
