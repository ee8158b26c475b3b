// The sample step of the joint ray caster.
//
// VTK samples every input at the step of the first input's smallest voxel side. Beside a volume of
// far larger voxels that step multiplies the samples of every ray by the ratio of the voxel sizes
// (a 0.002 mm volume beside a 4 mm one: tens of thousands of steps a ray, a frame of minutes), and
// the load order decides whether it happens. The joint step is chosen from all the drawn volumes
// instead, whatever their order:
// - long enough that a ray across the joint bounds takes no more samples than a ray along the
//   diagonal of the costliest volume drawn alone, so a mix costs about what that volume does;
// - yet no shorter than the finest volume's voxels, which would buy nothing, and no longer than
//   the coarsest volume's, which would lose them all (volumes far apart then pay for the space
//   between them, as like volumes always have).
// Volumes of one voxel size therefore keep that size as their step, as VTK chooses it.
#include <vtkImageData.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "stack_painter/ray_cast_mapper.h"
#include "stack_painter/stack_painter.h"

namespace kestrel {
namespace {

double diagonal(const Bounds6& b) { return std::hypot(b[1] - b[0], b[3] - b[2], b[5] - b[4]); }

// The step VTK takes for an image: its smallest voxel side in world units (NaN when a side is).
double smallest_voxel_side(vtkImageData* image) {
  const double* spacing = image->GetSpacing();
  if (std::isnan(spacing[0]) || std::isnan(spacing[1]) || std::isnan(spacing[2]))
    return std::numeric_limits<double>::quiet_NaN();
  return std::min({std::abs(spacing[0]), std::abs(spacing[1]), std::abs(spacing[2])});
}

// The joint step for the images on the ports; none where VTK's own choice stands: fewer than two
// images, or one without a usable voxel size or place.
std::optional<double> joint_sample_step(const std::vector<vtkImageData*>& images) {
  if (images.size() < 2) return std::nullopt;
  constexpr double inf = std::numeric_limits<double>::infinity();
  double finest = inf, coarsest = 0.0, most_samples = 0.0;
  Bounds6 joint{inf, -inf, inf, -inf, inf, -inf};
  for (vtkImageData* image : images) {
    if (!image) return std::nullopt;
    const double side = smallest_voxel_side(image);
    Bounds6 bounds;
    const double* b = image->GetBounds();
    std::copy(b, b + 6, bounds.begin());
    if (!(side > 0.0) || !std::isfinite(side)) return std::nullopt;
    if (!std::all_of(bounds.begin(), bounds.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    finest = std::min(finest, side);
    coarsest = std::max(coarsest, side);
    most_samples = std::max(most_samples, diagonal(bounds) / side);
    for (int axis = 0; axis < 3; ++axis) {
      joint[2 * axis] = std::min(joint[2 * axis], bounds[2 * axis]);
      joint[2 * axis + 1] = std::max(joint[2 * axis + 1], bounds[2 * axis + 1]);
    }
  }
  const double span = diagonal(joint);
  const double bounded = most_samples > 0.0 && std::isfinite(span) ? span / most_samples : coarsest;
  const double step = std::clamp(bounded, finest, coarsest);
  // The mapper holds its step in single precision.
  if (!(step >= FLT_MIN && step <= FLT_MAX)) return std::nullopt;
  return step;
}

}  // namespace

void StackPainter::_refresh_sample_step() {
  std::vector<vtkImageData*> images;
  for (int port = 0; port < _port_count; ++port) images.push_back(_entries[static_cast<std::size_t>(port)]->image);
  std::optional<double> step = joint_sample_step(images);
  // Where the joint step is the one VTK derives from the first port anyway, VTK keeps choosing it,
  // exactly as before.
  if (step && *step == smallest_voxel_side(images.front())) step.reset();
  mapper_->set_joint_step(step);
}

}  // namespace kestrel
