#pragma once
// The joint ray caster's mapper.

#include <vtkOpenGLGPUVolumeRayCastMapper.h>

#include <optional>

namespace kestrel {

// VTK takes the sample distance of several inputs from the first input's voxels alone. The caster
// chooses a joint step from all of them and hands it in here. VTK applies its frame-rate
// adaptation (a longer step while the view asks for quick frames, as during a drag) only to the
// distance it derives itself; this mapper applies the same adaptation to the joint step, so that
// a drag over volumes of unlike voxel sizes coarsens as one over like volumes does.
class StackRayCastMapper : public vtkOpenGLGPUVolumeRayCastMapper {
 public:
  static StackRayCastMapper* New();
  vtkTypeMacro(StackRayCastMapper, vtkOpenGLGPUVolumeRayCastMapper)

      // A step in world units that every full-rate frame samples at (shown as a fixed sample
      // distance with auto-adjustment off), or none to leave the choice to VTK.
      void set_joint_step(std::optional<double> step);
  std::optional<double> joint_step() const { return joint_step_; }

 protected:
  StackRayCastMapper();
  ~StackRayCastMapper() override = default;
  void GPURender(vtkRenderer* renderer, vtkVolume* volume) override;

 private:
  StackRayCastMapper(const StackRayCastMapper&) = delete;
  void operator=(const StackRayCastMapper&) = delete;

  std::optional<double> joint_step_;
  float vtk_sample_distance_ = 1.0f;
};

}  // namespace kestrel
