#pragma once
// VTK's Gaussian smoothing of an image followed by its constant pad of zeros, computed in one
// threaded pass straight into the padded image instead of two filters and two full copies.

#include <vtkSmartPointer.h>

class vtkImageData;

namespace kestrel {

// The image vtkImageGaussianSmooth (three-dimensional, standard deviation `deviation` on every
// axis, VTK's default radius factors) and then vtkImageConstantPad (constant 0, whole extent
// -border .. n - 1 + border on every axis) give for `image`, value for value: the same passes in
// the same order (z, then y, then x), each rounded to the scalar type as VTK rounds it, and the
// same extent, origin, spacing, scalar type and array name, and like theirs the identity
// direction whatever the input's.
//
// nullptr for an image this pass does not take, for which the VTK filters must run: no scalars
// or not one component in a contiguous array, too few values, an empty extent or one not starting
// at 0, a negative `border` or `deviation`, or a scalar type other than the 8-, 16- and 32-bit
// integers, float and double (a 64-bit integer's weighted sum can round past the type's range,
// where the cast back has no defined result).
vtkSmartPointer<vtkImageData> smoothed_and_padded(vtkImageData* image, double deviation, int border);

// The instruction sets the pass is built for; all give the same values.
enum class SmoothingInstructions { BASELINE, AVX2, AVX512 };

bool cpu_has(SmoothingInstructions instructions);

// The same with the given instruction set (nullptr also when this processor lacks it): the
// tests check each against VTK.
vtkSmartPointer<vtkImageData> smoothed_and_padded(vtkImageData* image, double deviation, int border,
                                                  SmoothingInstructions instructions);

}  // namespace kestrel
