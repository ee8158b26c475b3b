#pragma once
// Collects the errors VTK reports on watched filters and their executives, so that a failed
// update reaches the caller as an exception instead of only the output window.

#include <string>
#include <vector>

#include "kestrel_support/vtk_observer.h"

class vtkAlgorithm;
class vtkObject;

namespace kestrel {

class VtkErrorTrap {
 public:
  VtkErrorTrap() = default;
  VtkErrorTrap(const VtkErrorTrap&) = delete;
  VtkErrorTrap& operator=(const VtkErrorTrap&) = delete;

  void watch(vtkObject* object);
  // The algorithm, its executive, and every algorithm upstream of it, with theirs.
  void watch_chain(vtkAlgorithm* last);
  // Throws std::runtime_error with the texts of the errors seen so far, if any.
  void throw_if_failed() const;

 private:
  std::vector<VtkObserver> observers_;
  std::vector<vtkObject*> watched_;  // identity only, never dereferenced
  std::vector<std::string> errors_;
};

}  // namespace kestrel
