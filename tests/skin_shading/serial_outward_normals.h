#pragma once
// The serial outward normals the threaded ones replaced, kept as the tests' reference: the
// threaded walk must give the same normals and windings to the last bit. Build its includers
// with -ffp-contract=off, as the library's own file is.

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace kestrel::test {
namespace serial {

using Vec = std::array<double, 3>;

// Connected pieces of the surface, by the points their polygons share.
class Pieces {
 public:
  explicit Pieces(vtkIdType points) : parent_(static_cast<std::size_t>(points)) {
    std::iota(parent_.begin(), parent_.end(), vtkIdType{0});
  }
  vtkIdType root(vtkIdType p) {
    while (parent_[p] != p) {
      parent_[p] = parent_[parent_[p]];
      p = parent_[p];
    }
    return p;
  }
  void join(vtkIdType a, vtkIdType b) {
    a = root(a);
    b = root(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<vtkIdType> parent_;
};

inline Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace serial

inline vtkSmartPointer<vtkPolyData> serial_outward_point_normals(vtkPolyData* surface) {
  using namespace serial;
  auto result = vtkSmartPointer<vtkPolyData>::New();
  result->ShallowCopy(surface);
  vtkPoints* points = surface->GetPoints();
  vtkCellArray* polys = surface->GetPolys();
  const vtkIdType n_points = points ? points->GetNumberOfPoints() : 0;
  if (n_points == 0 || !polys || polys->GetNumberOfCells() == 0) return result;

  std::vector<Vec> xyz(static_cast<std::size_t>(n_points));
  if (auto* floats = vtkFloatArray::FastDownCast(points->GetData()); floats && floats->GetNumberOfComponents() == 3) {
    const float* in = floats->GetPointer(0);  // contours give float points; skip the per-point virtual call
    for (vtkIdType i = 0; i < n_points; ++i) xyz[i] = {in[3 * i], in[3 * i + 1], in[3 * i + 2]};
  } else {
    for (vtkIdType i = 0; i < n_points; ++i) points->GetPoint(i, xyz[i].data());
  }

  // One walk: the pieces, each polygon's unit normal summed at its points (as VTK's normals
  // filter does), and six times the volume each polygon's fan encloses with the origin.
  Pieces pieces(n_points);
  std::vector<Vec> normal_sum(static_cast<std::size_t>(n_points), Vec{0, 0, 0});
  std::vector<double> fan_volume(static_cast<std::size_t>(polys->GetNumberOfCells()), 0.0);
  auto cells = vtk::TakeSmartPointer(polys->NewIterator());
  vtkIdType size = 0;
  const vtkIdType* ids = nullptr;
  for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
    cells->GetCurrentCell(size, ids);
    if (size < 3) continue;
    Vec normal{0, 0, 0};
    double volume = 0.0;
    const Vec& a = xyz[ids[0]];
    for (vtkIdType i = 1; i + 1 < size; ++i) {
      const Vec& b = xyz[ids[i]];
      const Vec& c = xyz[ids[i + 1]];
      const Vec n = cross(minus(b, a), minus(c, a));
      for (int k = 0; k < 3; ++k) normal[k] += n[k];
      volume += dot(a, cross(b, c));
    }
    const double length = std::sqrt(dot(normal, normal));
    if (length > 0.0)
      for (int k = 0; k < 3; ++k) normal[k] /= length;
    for (vtkIdType i = 0; i < size; ++i) {
      if (i > 0) pieces.join(ids[0], ids[i]);
      for (int k = 0; k < 3; ++k) normal_sum[ids[i]][k] += normal[k];
    }
    fan_volume[cells->GetCurrentCellId()] = volume;
  }

  // A closed piece facing out of what it encloses has a positive volume; a cavity's wall faces
  // into the solid around it, as a walk orienting each piece from its outermost point has it.
  std::vector<double> piece_volume(static_cast<std::size_t>(n_points), 0.0);
  for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
    cells->GetCurrentCell(size, ids);
    if (size >= 3) piece_volume[pieces.root(ids[0])] += fan_volume[cells->GetCurrentCellId()];
  }
  const auto inward = [&](vtkIdType point) { return piece_volume[pieces.root(point)] < 0.0; };

  auto normals = vtkSmartPointer<vtkFloatArray>::New();
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(n_points);
  float* out = normals->GetPointer(0);
  for (vtkIdType i = 0; i < n_points; ++i) {
    Vec n = normal_sum[i];
    const double length = std::sqrt(dot(n, n));
    const double scale = length > 0.0 ? (inward(i) ? -1.0 : 1.0) / length : 0.0;
    for (int k = 0; k < 3; ++k) out[3 * i + k] = static_cast<float>(n[k] * scale);
  }
  result->GetPointData()->SetNormals(normals);

  bool any_inward = false;
  for (vtkIdType i = 0; i < n_points && !any_inward; ++i) any_inward = inward(i);
  if (any_inward) {
    auto rewound = vtkSmartPointer<vtkCellArray>::New();
    rewound->DeepCopy(polys);
    std::vector<vtkIdType> reversed;
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
      cells->GetCurrentCell(size, ids);
      if (size < 3 || !inward(ids[0])) continue;
      reversed.assign(ids, ids + size);
      std::reverse(reversed.begin(), reversed.end());
      rewound->ReplaceCellAtId(cells->GetCurrentCellId(), size, reversed.data());
    }
    result->SetPolys(rewound);
  }
  return result;
}

}  // namespace kestrel::test
