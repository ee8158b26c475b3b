/*
 * Turns errors VTK reports into one C++ exception: each watched object gets an ErrorEvent observer
 * that appends the trimmed message to a list, watch_chain extends watching through every upstream
 * algorithm and its executive, and throw_if_failed joins the list into a runtime_error.
 */
#include "skin_shading/vtk_error_trap.h"

#include <vtkAlgorithm.h>
#include <vtkCommand.h>
#include <vtkExecutive.h>

#include <algorithm>
#include <stdexcept>

namespace kestrel {

void VtkErrorTrap::watch(vtkObject* object) {
  if (!object || std::find(watched_.begin(), watched_.end(), object) != watched_.end()) return;
  watched_.push_back(object);
  observers_.emplace_back(object, vtkCommand::ErrorEvent, [this](vtkObject*, unsigned long, void* call_data) {
    std::string text = call_data ? static_cast<const char*>(call_data) : "VTK reported an error";
    // Strips trailing whitespace before joining; an all-whitespace text ends empty, because npos +
    // 1 wraps to 0.
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    errors_.push_back(std::move(text));
  });
}

void VtkErrorTrap::watch_chain(vtkAlgorithm* last) {
  std::vector<vtkAlgorithm*> pending{last};
  while (!pending.empty()) {
    vtkAlgorithm* algorithm = pending.back();
    pending.pop_back();
    // Skipping algorithms already watched means a filter shared by several consumers is visited
    // once.
    if (!algorithm || std::find(watched_.begin(), watched_.end(), algorithm) != watched_.end()) continue;
    watch(algorithm);
    watch(algorithm->GetExecutive());
    for (int port = 0; port < algorithm->GetNumberOfInputPorts(); ++port)
      for (int i = 0; i < algorithm->GetNumberOfInputConnections(port); ++i)
        pending.push_back(algorithm->GetInputAlgorithm(port, i));
  }
}

void VtkErrorTrap::throw_if_failed() const {
  if (errors_.empty()) return;
  std::string text = errors_.front();
  for (std::size_t i = 1; i < errors_.size(); ++i) text += "\n" + errors_[i];
  throw std::runtime_error(text);
}

}  // namespace kestrel
