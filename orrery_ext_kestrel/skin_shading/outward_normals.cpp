#include "skin_shading/outward_normals.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "orrery/core/parallel_chunks.h"

namespace kestrel {
namespace {

using Vec = std::array<double, 3>;

Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

constexpr std::size_t kPointGrain = 8192;  // points worth a thread of their own
constexpr std::size_t kBlock = 1024;       // polygons whose range of point ids is noted together
constexpr std::size_t kBlockGrain = 8;     // blocks worth a thread of their own

struct Free {
  void operator()(void* p) const { std::free(p); }
};

// n zeroed values of a type whose zero is all zero bits, left for the system to zero page by
// page as the threads first touch them instead of in one serial pass.
template <class T>
std::unique_ptr<T[], Free> zeroed(std::size_t n) {
  void* p = std::calloc(std::max<std::size_t>(n, 1), sizeof(T));
  if (!p) throw std::bad_alloc();
  return std::unique_ptr<T[], Free>(static_cast<T*>(p));
}

template <class T>
std::unique_ptr<T[]> uninitialised(std::size_t n) {
  return std::make_unique_for_overwrite<T[]>(n);  // each thread fills its own part
}

// Connected pieces of the surface, by the points their polygons share, joined and looked up from
// several threads at once. A root is only ever linked below a smaller root, so each piece ends up
// rooted at its smallest point id (its label) whatever order the joins come in; halving a path
// only ever points a point further up its own tree.
class Pieces {
 public:
  explicit Pieces(vtkIdType points) : up_(zeroed<vtkIdType>(std::size_t(points))) {}

  vtkIdType root(vtkIdType p) const {
    for (;;) {
      const vtkIdType up = parent(p);
      if (up == p) return p;
      const vtkIdType above = parent(up);
      if (above != up) link(p).store(above + 1, std::memory_order_relaxed);
      p = above;
    }
  }
  void join(vtkIdType a, vtkIdType b) const {
    for (;;) {
      a = root(a);
      b = root(b);
      if (a == b) return;
      if (a < b) std::swap(a, b);
      vtkIdType still_root = 0;  // or another thread linked it first: look again
      if (link(a).compare_exchange_strong(still_root, b + 1, std::memory_order_relaxed)) return;
    }
  }
  // Points each of [begin, end) straight at its root: later lookups take one step.
  void flatten(std::size_t begin, std::size_t end) const {
    for (std::size_t p = begin; p < end; ++p) {
      const vtkIdType top = root(vtkIdType(p));
      if (top != vtkIdType(p)) link(vtkIdType(p)).store(top + 1, std::memory_order_relaxed);
    }
  }

 private:
  // Per point 0 for a root, else its parent's id + 1: zeroed memory is a forest of roots.
  std::atomic_ref<vtkIdType> link(vtkIdType p) const { return std::atomic_ref<vtkIdType>(up_[std::size_t(p)]); }
  vtkIdType parent(vtkIdType p) const {
    const vtkIdType up = link(p).load(std::memory_order_relaxed);
    return up == 0 ? p : up - 1;
  }
  std::unique_ptr<vtkIdType[], Free> up_;
};

// The surface's polygons straight from the cell array's offsets and connectivity.
template <class Id>
struct Polygons {
  const Id* offsets;
  Id* connectivity;
  std::size_t count;
  vtkIdType size(std::size_t c) const { return vtkIdType(offsets[c + 1] - offsets[c]); }
  Id* ids(std::size_t c) const { return connectivity + offsets[c]; }
};

template <class Coord>
struct Points {
  const Coord* xyz;
  Vec at(vtkIdType p) const {
    const Coord* q = xyz + 3 * p;
    return {double(q[0]), double(q[1]), double(q[2])};
  }
};

// Each polygon's unit normal, summed over its fan's triangles as VTK's normals filter does.
template <class Id, class Coord>
Vec unit_normal(const Id* ids, vtkIdType size, const Points<Coord>& points) {
  Vec normal{0, 0, 0};
  const Vec a = points.at(vtkIdType(ids[0]));
  for (vtkIdType i = 1; i + 1 < size; ++i) {
    const Vec n = cross(minus(points.at(vtkIdType(ids[i])), a), minus(points.at(vtkIdType(ids[i + 1])), a));
    for (int k = 0; k < 3; ++k) normal[k] += n[k];
  }
  const double length = std::sqrt(dot(normal, normal));
  if (length > 0.0)
    for (int k = 0; k < 3; ++k) normal[k] /= length;
  return normal;
}

// Six times the volume a polygon's fan encloses with the origin.
template <class Id, class Coord>
double fan_volume(const Id* ids, vtkIdType size, const Points<Coord>& points) {
  double volume = 0.0;
  const Vec a = points.at(vtkIdType(ids[0]));
  for (vtkIdType i = 1; i + 1 < size; ++i)
    volume += dot(a, cross(points.at(vtkIdType(ids[i])), points.at(vtkIdType(ids[i + 1]))));
  return volume;
}

// Every sum below adds its terms in polygon order, as the serial walk this replaced did, so the
// normals and the orientation are the same to the last bit however the work is split.
template <class Id, class Coord>
struct OutwardNormals {
  OutwardNormals(const Polygons<Id>& polys, const Points<Coord>& points, vtkIdType n_points)
      : polys(polys), points(points), n_points(n_points), pieces(n_points) {}

  Polygons<Id> polys;
  Points<Coord> points;
  vtkIdType n_points;
  Pieces pieces;
  std::unique_ptr<double[]> volumes;             // per polygon of three points or more
  std::vector<vtkIdType> block_low, block_high;  // point ids each block of polygons reaches
  std::unique_ptr<double[], Free> piece_volume;  // per piece, at its label
  std::unique_ptr<Vec[]> normal_sum;             // per point

  bool inward(vtkIdType point) const { return piece_volume[std::size_t(pieces.root(point))] < 0.0; }

  // The pieces, each polygon's volume and the range of point ids each block of them reaches.
  void walk_polygons() {
    volumes = uninitialised<double>(polys.count);
    const std::size_t blocks = (polys.count + kBlock - 1) / kBlock;
    block_low.assign(blocks, n_points);
    block_high.assign(blocks, -1);
    orrery::parallel_chunks(blocks, kBlockGrain, [&](std::size_t first, std::size_t last) {
      for (std::size_t b = first; b < last; ++b) {
        vtkIdType low = n_points, high = -1;
        for (std::size_t c = b * kBlock; c < std::min(polys.count, (b + 1) * kBlock); ++c) {
          const vtkIdType size = polys.size(c);
          if (size < 3) continue;
          const Id* ids = polys.ids(c);
          volumes[c] = fan_volume(ids, size, points);
          for (vtkIdType i = 0; i < size; ++i) {
            low = std::min(low, vtkIdType(ids[i]));
            high = std::max(high, vtkIdType(ids[i]));
            if (i > 0) pieces.join(vtkIdType(ids[0]), vtkIdType(ids[i]));
          }
        }
        block_low[b] = low;
        block_high[b] = high;
      }
    });
    orrery::parallel_chunks(std::size_t(n_points), kPointGrain,
                            [&](std::size_t begin, std::size_t end) { pieces.flatten(begin, end); });
  }

  // A closed piece facing out of what it encloses has a positive volume; a cavity's wall faces
  // into the solid around it, as a walk orienting each piece from its outermost point has it.
  // One serial sum per piece, in polygon order (the sign of a nearly flat piece's sum could
  // depend on the order); a run of polygons of one piece sums in a register.
  void sum_piece_volumes() {
    vtkIdType current = -1;
    double sum = 0.0;
    for (std::size_t c = 0; c < polys.count; ++c) {
      if (polys.size(c) < 3) continue;
      const vtkIdType root = pieces.root(vtkIdType(polys.ids(c)[0]));
      if (root != current) {
        if (current >= 0) piece_volume[std::size_t(current)] = sum;
        current = root;
        sum = piece_volume[std::size_t(root)];
      }
      sum += volumes[c];
    }
    if (current >= 0) piece_volume[std::size_t(current)] = sum;
  }

  // Each thread takes a range of points and adds, in polygon order, the unit normals of the
  // polygons that reach them; blocks of polygons that reach none of them are skipped.
  void sum_point_normals() {
    orrery::parallel_chunks(std::size_t(n_points), kPointGrain, [&](std::size_t begin, std::size_t end) {
      std::fill(normal_sum.get() + begin, normal_sum.get() + end, Vec{0, 0, 0});
      const vtkIdType low = vtkIdType(begin), high = vtkIdType(end);  // [low, high)
      for (std::size_t b = 0; b < block_low.size(); ++b) {
        if (block_high[b] < low || block_low[b] >= high) continue;
        for (std::size_t c = b * kBlock; c < std::min(polys.count, (b + 1) * kBlock); ++c) {
          const vtkIdType size = polys.size(c);
          if (size < 3) continue;
          const Id* ids = polys.ids(c);
          bool reaches = false;
          for (vtkIdType i = 0; i < size && !reaches; ++i)
            reaches = vtkIdType(ids[i]) >= low && vtkIdType(ids[i]) < high;
          if (!reaches) continue;
          const Vec normal = unit_normal(ids, size, points);
          for (vtkIdType i = 0; i < size; ++i) {
            const vtkIdType p = vtkIdType(ids[i]);
            if (p < low || p >= high) continue;
            for (int k = 0; k < 3; ++k) normal_sum[std::size_t(p)][k] += normal[k];
          }
        }
      }
    });
  }

  // The piece volumes (on a thread of their own) beside the point normals (on the others).
  // Everything that can throw is allocated first: nothing may throw on the volumes' thread.
  void sum_volumes_and_normals() {
    piece_volume = zeroed<double>(std::size_t(n_points));
    normal_sum = uninitialised<Vec>(std::size_t(n_points));
    std::jthread volumes_thread([this] { sum_piece_volumes(); });
    sum_point_normals();
  }

  // The unit point normals, reversed on inward pieces; whether any piece is inward.
  bool write_normals(float* out) const {
    std::atomic<bool> any_inward = false;
    orrery::parallel_chunks(std::size_t(n_points), kPointGrain, [&](std::size_t begin, std::size_t end) {
      bool seen = false;
      for (std::size_t i = begin; i < end; ++i) {
        const Vec& n = normal_sum[i];
        const bool in = inward(vtkIdType(i));
        seen = seen || in;
        const double length = std::sqrt(dot(n, n));
        const double scale = length > 0.0 ? (in ? -1.0 : 1.0) / length : 0.0;
        for (int k = 0; k < 3; ++k) out[3 * i + k] = static_cast<float>(n[k] * scale);
      }
      if (seen) any_inward.store(true, std::memory_order_relaxed);
    });
    return any_inward.load();
  }

  // Reverses, in `rewound` (a copy of the polygons), those of inward pieces.
  void rewind(const Polygons<Id>& rewound) const {
    orrery::parallel_chunks(polys.count, kBlock * kBlockGrain, [&](std::size_t begin, std::size_t end) {
      for (std::size_t c = begin; c < end; ++c) {
        const vtkIdType size = rewound.size(c);
        if (size >= 3 && inward(vtkIdType(rewound.ids(c)[0]))) std::reverse(rewound.ids(c), rewound.ids(c) + size);
      }
    });
  }
};

template <class Id>
Polygons<Id> polygons_of(vtkCellArray* cells) {
  if constexpr (sizeof(Id) == 8) {
    return {cells->GetOffsetsArray64()->GetPointer(0), cells->GetConnectivityArray64()->GetPointer(0),
            std::size_t(cells->GetNumberOfCells())};
  } else {
    return {cells->GetOffsetsArray32()->GetPointer(0), cells->GetConnectivityArray32()->GetPointer(0),
            std::size_t(cells->GetNumberOfCells())};
  }
}

template <class Id, class Coord>
void orient(vtkPolyData* result, vtkCellArray* cells, const Coord* xyz, vtkIdType n_points) {
  OutwardNormals<Id, Coord> work{polygons_of<Id>(cells), Points<Coord>{xyz}, n_points};
  work.walk_polygons();
  work.sum_volumes_and_normals();

  auto normals = vtkSmartPointer<vtkFloatArray>::New();
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(n_points);
  const bool any_inward = work.write_normals(normals->GetPointer(0));
  result->GetPointData()->SetNormals(normals);
  if (any_inward) {
    auto rewound = vtkSmartPointer<vtkCellArray>::New();
    rewound->DeepCopy(cells);
    work.rewind(polygons_of<Id>(rewound));
    result->SetPolys(rewound);
  }
}

template <class Id>
void orient(vtkPolyData* result, vtkCellArray* cells, vtkPoints* points) {
  const vtkIdType n_points = points->GetNumberOfPoints();
  vtkDataArray* data = points->GetData();
  if (data->GetNumberOfComponents() == 3) {
    // Contours give float points; the values are read where they are, without a copy.
    if (auto* floats = vtkFloatArray::FastDownCast(data))
      return orient<Id>(result, cells, floats->GetPointer(0), n_points);
    if (auto* doubles = vtkDoubleArray::FastDownCast(data))
      return orient<Id>(result, cells, doubles->GetPointer(0), n_points);
  }
  std::vector<double> xyz(3 * std::size_t(n_points));
  for (vtkIdType i = 0; i < n_points; ++i) points->GetPoint(i, xyz.data() + 3 * i);
  orient<Id>(result, cells, xyz.data(), n_points);
}

}  // namespace

vtkSmartPointer<vtkPolyData> with_outward_point_normals(vtkPolyData* surface) {
  auto result = vtkSmartPointer<vtkPolyData>::New();
  result->ShallowCopy(surface);
  vtkPoints* points = surface->GetPoints();
  vtkCellArray* polys = surface->GetPolys();
  const vtkIdType n_points = points ? points->GetNumberOfPoints() : 0;
  if (n_points == 0 || !polys || polys->GetNumberOfCells() == 0) return result;
  if (polys->IsStorage64Bit())
    orient<vtkTypeInt64>(result, polys, points);
  else
    orient<vtkTypeInt32>(result, polys, points);
  return result;
}

}  // namespace kestrel
