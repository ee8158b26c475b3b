#pragma once
// The joint ray caster's multi-volume prop.

#include <vtkMatrix4x4.h>
#include <vtkMultiVolume.h>
#include <vtkNew.h>

namespace kestrel {

// With fewer than two inputs the mapper draws the prop as a plain volume and takes the prop's
// matrix as the image-to-world transform. The multi-volume's matrix is a translation to the
// corner of its bounding box, which would move a lone volume by its own origin a second time;
// in that case this prop answers the identity, so a lone volume stays where its image lies.
class StackMultiVolume : public vtkMultiVolume {
 public:
  static StackMultiVolume* New();
  vtkTypeMacro(StackMultiVolume, vtkMultiVolume)

      using vtkMultiVolume::GetMatrix;
  vtkMatrix4x4* GetMatrix() override;

  // While idle the prop casts no rays: every volume it holds is switched off, and marching through
  // all-transparent volumes would cost a full frame for nothing. It stays in the scene and visible,
  // so its bounds still count where the camera is reset.
  void set_idle(bool idle) { idle_ = idle; }
  bool is_idle() const { return idle_; }
  int RenderVolumetricGeometry(vtkViewport* viewport) override;

 protected:
  StackMultiVolume() = default;
  ~StackMultiVolume() override = default;

 private:
  StackMultiVolume(const StackMultiVolume&) = delete;
  void operator=(const StackMultiVolume&) = delete;

  vtkNew<vtkMatrix4x4> identity_;
  bool idle_ = false;
};

}  // namespace kestrel
