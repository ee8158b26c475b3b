#include "stack_painter/ray_cast_mapper.h"

#include <vtkObjectFactory.h>
#include <vtkVolume.h>

#include <algorithm>
#include <cfloat>

namespace kestrel {

vtkStandardNewMacro(StackRayCastMapper);

StackRayCastMapper::StackRayCastMapper() { vtk_sample_distance_ = GetSampleDistance(); }

void StackRayCastMapper::set_joint_step(std::optional<double> step) {
  if (step == joint_step_) return;
  joint_step_ = step;
  SetAutoAdjustSampleDistances(step ? 0 : 1);
  SetSampleDistance(step ? static_cast<float>(*step) : vtk_sample_distance_);
}

void StackRayCastMapper::GPURender(vtkRenderer* renderer, vtkVolume* volume) {
  if (!joint_step_) {
    Superclass::GPURender(renderer, volume);
    return;
  }
  // The frame-rate factor is worked out as VTK does with auto-adjustment on, from this frame's
  // allotted time and the last frame's cost, and kept for the next frame's estimate; the render
  // itself then samples the joint step lengthened by that factor. The members are written
  // directly: a modified mapper would rebuild its shader at every frame.
  AutoAdjustSampleDistances = 1;
  ComputeReductionFactor(volume->GetAllocatedRenderTime());
  AutoAdjustSampleDistances = 0;
  const double factor = ReductionFactor;
  const double step = factor > 0.0 && factor < 1.0 ? *joint_step_ / factor : *joint_step_;
  SampleDistance = static_cast<float>(std::min(step, static_cast<double>(FLT_MAX)));
  Superclass::GPURender(renderer, volume);
  SampleDistance = static_cast<float>(*joint_step_);
  ReductionFactor = factor;
}

}  // namespace kestrel
