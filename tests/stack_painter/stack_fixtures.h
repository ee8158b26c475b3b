/*
 * Builds uniform unsigned-char test images, single-colour volume properties that are transparent
 * below 100, and a scoped capture of VTK's global output window. ScopedVtkMessages swaps its
 * recorder in on construction and puts the previous window back on destruction, so messages are
 * caught only while it lives; the test fixtures declare it before the renderer and painter so it
 * outlives them.
 */
#pragma once
// Small images, properties and a VTK message recorder for the joint ray caster's tests.

#include <vtkColorTransferFunction.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkVolumeProperty.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace kestrel::test {

// An unsigned-char image of `dims` points, every value `fill`.
inline vtkSmartPointer<vtkImageData> make_image(std::array<int, 3> dims, std::array<double, 3> spacing = {1, 1, 1},
                                                std::array<double, 3> origin = {0, 0, 0}, unsigned char fill = 200) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(dims.data());
  image->SetSpacing(spacing.data());
  image->SetOrigin(origin.data());
  image->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
  auto* data = static_cast<unsigned char*>(image->GetScalarPointer());
  // One unsigned-char component means one byte per point, so 32^3 dims fill 32768 bytes; widening
  // to size_t first keeps the product out of int.
  std::memset(data, fill, static_cast<std::size_t>(dims[0]) * dims[1] * dims[2]);
  return image;
}

// A property that shows every value at or above 100 in one colour with the given opacity.
inline vtkSmartPointer<vtkVolumeProperty> make_property(std::array<double, 3> rgb, double opacity = 0.2,
                                                        bool shade = false) {
  auto property = vtkSmartPointer<vtkVolumeProperty>::New();
  vtkNew<vtkColorTransferFunction> colour;
  colour->AddRGBPoint(0.0, rgb[0], rgb[1], rgb[2]);
  colour->AddRGBPoint(255.0, rgb[0], rgb[1], rgb[2]);
  vtkNew<vtkPiecewiseFunction> alpha;
  // Opacity is 0 through 99 and jumps to `opacity` at 100, so the default fill of 200 is visible
  // and a fill of 0 is not.
  alpha->AddPoint(0.0, 0.0);
  alpha->AddPoint(99.0, 0.0);
  alpha->AddPoint(100.0, opacity);
  alpha->AddPoint(255.0, opacity);
  property->SetColor(colour);
  property->SetScalarOpacity(alpha);
  // Nearest sampling keeps each voxel's value unblended, so the step at 100 does not smear across
  // voxels.
  property->SetInterpolationTypeToNearest();
  if (shade) {
    property->ShadeOn();
    property->SetAmbient(0.6);
    property->SetDiffuse(0.4);
    property->SetSpecular(0.0);
  }
  return property;
}

// Replaces VTK's output window while it lives and keeps every message VTK writes.
class VtkMessageRecorder : public vtkOutputWindow {
 public:
  static VtkMessageRecorder* New();
  vtkTypeMacro(VtkMessageRecorder, vtkOutputWindow) void DisplayText(const char* text) override {
    // A null text is kept as an empty message rather than skipped.
    messages.emplace_back(text ? text : "");
  }
  std::vector<std::string> messages;
  std::string joined() const {
    std::string all;
    // Each message ends in a newline, so the result is empty only when nothing was written.
    for (const auto& m : messages) all += m + "\n";
    return all;
  }
};
inline VtkMessageRecorder* VtkMessageRecorder::New() { VTK_STANDARD_NEW_BODY(VtkMessageRecorder); }

class ScopedVtkMessages {
 public:
  ScopedVtkMessages() : previous_(vtkOutputWindow::GetInstance()) { vtkOutputWindow::SetInstance(recorder_); }
  // The copy operations are deleted so only one object restores `previous_`.
  ~ScopedVtkMessages() { vtkOutputWindow::SetInstance(previous_); }
  ScopedVtkMessages(const ScopedVtkMessages&) = delete;
  ScopedVtkMessages& operator=(const ScopedVtkMessages&) = delete;
  const std::vector<std::string>& messages() const { return recorder_->messages; }
  std::string joined() const { return recorder_->joined(); }

 private:
  vtkSmartPointer<vtkOutputWindow> previous_;
  vtkNew<VtkMessageRecorder> recorder_;
};

}  // namespace kestrel::test
