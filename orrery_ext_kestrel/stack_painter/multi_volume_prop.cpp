/*
 * Answers the identity matrix while the GPU mapper has fewer than two inputs, and casts no rays
 * while idle.
 */
#include "stack_painter/multi_volume_prop.h"

#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkObjectFactory.h>

namespace kestrel {

vtkStandardNewMacro(StackMultiVolume);

vtkMatrix4x4* StackMultiVolume::GetMatrix() {
  auto* mapper = vtkGPUVolumeRayCastMapper::SafeDownCast(this->Mapper);
  // With no mapper, or one that is not a GPU ray caster, the base matrix stands.
  if (mapper && mapper->GetInputCount() < 2) return identity_;
  return vtkMultiVolume::GetMatrix();
}

int StackMultiVolume::RenderVolumetricGeometry(vtkViewport* viewport) {
  return idle_ ? 0 : vtkMultiVolume::RenderVolumetricGeometry(viewport);
}

}  // namespace kestrel
