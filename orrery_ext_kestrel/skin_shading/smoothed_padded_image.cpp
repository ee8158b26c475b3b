#include "skin_shading/smoothed_padded_image.h"

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkType.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "orrery/core/parallel_chunks.h"

namespace kestrel {
namespace {

// VTK's own kernel arithmetic, so the weights are VTK's to the last bit.
class VtkGaussianKernel : public vtkImageGaussianSmooth {
 public:
  static VtkGaussianKernel* New();
  using vtkImageGaussianSmooth::ComputeKernel;
};
vtkStandardNewMacro(VtkGaussianKernel);

// The weights VTK applies at each position along one axis of n samples: at the ends the kernel
// is cut at the volume's edge and renormalised, as vtkImageGaussianSmooth::ExecuteAxis does.
struct AxisKernels {
  std::vector<int> first;  // first input index the kernel at a position reads
  std::vector<int> taps;   // how many it reads
  std::vector<double> weights;
  int stride = 0;
  const double* at(int position) const { return weights.data() + std::size_t(position) * std::size_t(stride); }
};

AxisKernels axis_kernels(VtkGaussianKernel* vtk, int n, double deviation, double radius_factor) {
  const int radius = static_cast<int>(deviation * radius_factor);
  AxisKernels k;
  k.stride = 2 * radius + 1;
  k.first.resize(std::size_t(n));
  k.taps.resize(std::size_t(n));
  k.weights.assign(std::size_t(n) * std::size_t(k.stride), 0.0);
  for (int i = 0; i < n; ++i) {
    const int left_clip = std::max(0, radius - i);
    const int right_clip = std::max(0, i + radius - (n - 1));
    k.first[std::size_t(i)] = i - radius + left_clip;
    k.taps[std::size_t(i)] = k.stride - left_clip - right_clip;
    vtk->ComputeKernel(k.weights.data() + std::size_t(i) * std::size_t(k.stride), -radius + left_clip,
                       radius - right_clip, deviation);
  }
  return k;
}

// out[x] = T(sum over t of w[t] * src[t][x]), the sum started at 0 and taken in tap order as
// vtkImageGaussianSmoothExecute takes it; `acc` holds n doubles for more than three taps. The
// rows never overlap `out`, which lets the compiler work on several x at once: every x still
// gets exactly VTK's operations in VTK's order.
template <class T>
[[gnu::always_inline]] inline void weighted_rows(const T* const* src, const double* w, int taps, T* __restrict out,
                                                 std::size_t n, double* __restrict acc) {
  switch (taps) {
    case 1: {
      const T* __restrict a = src[0];
      const double wa = w[0];
      for (std::size_t x = 0; x < n; ++x) {
        double sum = 0.0;
        sum += wa * static_cast<double>(a[x]);
        out[x] = static_cast<T>(sum);
      }
      return;
    }
    case 2: {
      const T* __restrict a = src[0], * __restrict b = src[1];
      const double wa = w[0], wb = w[1];
      for (std::size_t x = 0; x < n; ++x) {
        double sum = 0.0;
        sum += wa * static_cast<double>(a[x]);
        sum += wb * static_cast<double>(b[x]);
        out[x] = static_cast<T>(sum);
      }
      return;
    }
    case 3: {
      const T* __restrict a = src[0], * __restrict b = src[1], * __restrict c = src[2];
      const double wa = w[0], wb = w[1], wc = w[2];
      for (std::size_t x = 0; x < n; ++x) {
        double sum = 0.0;
        sum += wa * static_cast<double>(a[x]);
        sum += wb * static_cast<double>(b[x]);
        sum += wc * static_cast<double>(c[x]);
        out[x] = static_cast<T>(sum);
      }
      return;
    }
    default:
      std::fill(acc, acc + n, 0.0);
      for (int t = 0; t < taps; ++t) {
        const T* __restrict a = src[t];
        const double wa = w[t];
        for (std::size_t x = 0; x < n; ++x) acc[x] += wa * static_cast<double>(a[x]);
      }
      for (std::size_t x = 0; x < n; ++x) out[x] = static_cast<T>(acc[x]);
  }
}

struct Geometry {
  int nx, ny, nz, border;
  std::size_t px, py;  // padded row length and rows per slice
};

template <class T>
class SmoothPad {
 public:
  SmoothPad(const T* in, T* out, const Geometry& g, const AxisKernels& kx, const AxisKernels& ky, const AxisKernels& kz)
      : in_(in), out_(out), g_(g), kx_(kx), ky_(ky), kz_(kz) {}

  // Output slices [begin, end) of the padded image, counted from its first (border) slice.
  [[gnu::always_inline]] inline void slices(std::size_t begin, std::size_t end) const {
    const std::size_t nx = std::size_t(g_.nx), ny = std::size_t(g_.ny), plane = nx * ny;
    // Scratch for the slice smoothed along z, then along y; every value is written before read.
    const auto along_z = std::make_unique_for_overwrite<T[]>(plane),
               along_y = std::make_unique_for_overwrite<T[]>(plane);
    const auto acc = std::make_unique_for_overwrite<double[]>(std::max(nx, std::size_t(1)));
    std::vector<const T*> src(std::size_t(std::max({kx_.stride, ky_.stride, kz_.stride})));
    for (std::size_t s = begin; s < end; ++s) {
      T* slice = out_ + s * g_.px * g_.py;
      const long z = long(s) - g_.border;
      if (z < 0 || z >= g_.nz) {
        std::memset(slice, 0, g_.px * g_.py * sizeof(T));
        continue;
      }
      // z, then y, then x, each pass rounded to T as VTK stores its intermediate images.
      const int zi = int(z);
      for (std::size_t y = 0; y < ny; ++y) {
        for (int t = 0; t < kz_.taps[zi]; ++t)
          src[std::size_t(t)] = in_ + std::size_t(kz_.first[zi] + t) * plane + y * nx;
        weighted_rows(src.data(), kz_.at(zi), kz_.taps[zi], along_z.get() + y * nx, nx, acc.get());
      }
      for (std::size_t y = 0; y < ny; ++y) {
        const int yi = int(y);
        for (int t = 0; t < ky_.taps[yi]; ++t) src[t] = along_z.get() + std::size_t(ky_.first[yi] + t) * nx;
        weighted_rows(src.data(), ky_.at(yi), ky_.taps[yi], along_y.get() + y * nx, nx, acc.get());
      }
      const std::size_t b = std::size_t(g_.border);
      std::memset(slice, 0, b * g_.px * sizeof(T));
      std::memset(slice + (b + ny) * g_.px, 0, b * g_.px * sizeof(T));
      for (std::size_t y = 0; y < ny; ++y) {
        T* row = slice + (b + y) * g_.px;
        std::memset(row, 0, b * sizeof(T));
        std::memset(row + b + nx, 0, b * sizeof(T));
        x_pass(along_y.get() + y * nx, row + b, src, acc.get());
      }
    }
  }

 private:
  // One row along x: the positions whose kernel is whole share one weighted sum over shifted
  // rows; the few at each end read a cut kernel.
  [[gnu::always_inline]] inline void x_pass(const T* line, T* out, std::vector<const T*>& src, double* acc) const {
    const int n = g_.nx, whole = kx_.stride, radius = (whole - 1) / 2;
    int lo = std::min(radius, n), hi = std::max(lo, n - radius);  // [lo, hi) have the whole kernel
    for (int x = 0; x < lo; ++x) one(line, out, x, src, acc);
    if (hi > lo) {
      for (int t = 0; t < whole; ++t) src[std::size_t(t)] = line + (lo - radius + t);
      weighted_rows(src.data(), kx_.at(lo), whole, out + lo, std::size_t(hi - lo), acc);
    }
    for (int x = hi; x < n; ++x) one(line, out, x, src, acc);
  }
  [[gnu::always_inline]] inline void one(const T* line, T* out, int x, std::vector<const T*>& src, double* acc) const {
    for (int t = 0; t < kx_.taps[x]; ++t) src[std::size_t(t)] = line + kx_.first[x] + t;
    weighted_rows(src.data(), kx_.at(x), kx_.taps[x], out + x, 1, acc);
  }

  const T* in_;
  T* out_;
  Geometry g_;
  const AxisKernels &kx_, &ky_, &kz_;
};

// The same loops built for three instruction sets: the wider registers convert, multiply and add
// four or eight doubles at once, each one rounded exactly as the scalar code rounds it. The file
// is built with -ffp-contract=off, as no multiply and add may fuse into one rounding where VTK
// rounds twice (GCC would fuse them wherever the target has FMA, which AVX-512 brings).
template <class T>
void slices_baseline(const SmoothPad<T>& pass, std::size_t begin, std::size_t end) {
  pass.slices(begin, end);
}
template <class T>
[[gnu::target("avx2")]] void slices_avx2(const SmoothPad<T>& pass, std::size_t begin, std::size_t end) {
  pass.slices(begin, end);
}
template <class T>
[[gnu::target("avx512f,avx512bw,avx512vl,avx512dq")]] void slices_avx512(const SmoothPad<T>& pass, std::size_t begin,
                                                                         std::size_t end) {
  pass.slices(begin, end);
}

template <class T>
void run(const void* in, void* out, const Geometry& g, const AxisKernels& kx, const AxisKernels& ky,
         const AxisKernels& kz, SmoothingInstructions instructions) {
  const SmoothPad<T> pass(static_cast<const T*>(in), static_cast<T*>(out), g, kx, ky, kz);
  const std::size_t slices = std::size_t(g.nz) + 2 * std::size_t(g.border);
  // A thread for some 64K voxels at least, so its work outweighs starting it.
  const std::size_t per_slice = std::size_t(g.nx) * std::size_t(g.ny);
  const std::size_t grain = std::max<std::size_t>(1, (std::size_t{1} << 16) / std::max<std::size_t>(per_slice, 1));
  std::atomic<bool> out_of_memory = false;  // for a piece's scratch rows: nothing may throw in a piece
  orrery::parallel_chunks(slices, grain, [&](std::size_t begin, std::size_t end) {
    try {
      switch (instructions) {
        case SmoothingInstructions::AVX512:
          return slices_avx512(pass, begin, end);
        case SmoothingInstructions::AVX2:
          return slices_avx2(pass, begin, end);
        default:
          return slices_baseline(pass, begin, end);
      }
    } catch (...) {
      out_of_memory.store(true);
    }
  });
  if (out_of_memory.load()) throw std::bad_alloc();
}

bool supported(int type) {
  switch (type) {
    case VTK_CHAR:
    case VTK_SIGNED_CHAR:
    case VTK_UNSIGNED_CHAR:
    case VTK_SHORT:
    case VTK_UNSIGNED_SHORT:
    case VTK_INT:
    case VTK_UNSIGNED_INT:
    case VTK_FLOAT:
    case VTK_DOUBLE:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool cpu_has(SmoothingInstructions instructions) {
  __builtin_cpu_init();
  switch (instructions) {
    case SmoothingInstructions::AVX512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    case SmoothingInstructions::AVX2:
      return __builtin_cpu_supports("avx2");
    default:
      return true;
  }
}

vtkSmartPointer<vtkImageData> smoothed_and_padded(vtkImageData* image, double deviation, int border) {
  for (auto widest : {SmoothingInstructions::AVX512, SmoothingInstructions::AVX2})
    if (cpu_has(widest)) return smoothed_and_padded(image, deviation, border, widest);
  return smoothed_and_padded(image, deviation, border, SmoothingInstructions::BASELINE);
}

vtkSmartPointer<vtkImageData> smoothed_and_padded(vtkImageData* image, double deviation, int border,
                                                  SmoothingInstructions instructions) {
  if (!image || border < 0 || !(deviation >= 0.0) || !cpu_has(instructions)) return nullptr;
  vtkDataArray* scalars = image->GetPointData() ? image->GetPointData()->GetScalars() : nullptr;
  if (!scalars || scalars->GetNumberOfComponents() != 1 || !scalars->HasStandardMemoryLayout() ||
      !supported(scalars->GetDataType()))
    return nullptr;
  int extent[6];
  image->GetExtent(extent);
  if (extent[0] != 0 || extent[2] != 0 || extent[4] != 0) return nullptr;
  if (extent[1] < 0 || extent[3] < 0 || extent[5] < 0) return nullptr;
  const Geometry g{extent[1] + 1,
                   extent[3] + 1,
                   extent[5] + 1,
                   border,
                   std::size_t(extent[1]) + 1 + 2 * std::size_t(border),
                   std::size_t(extent[3]) + 1 + 2 * std::size_t(border)};
  if (scalars->GetNumberOfTuples() < image->GetNumberOfPoints()) return nullptr;

  vtkNew<VtkGaussianKernel> vtk;
  const double* factors = vtk->GetRadiusFactors();
  for (int axis = 0; axis < 3; ++axis)
    if (!(deviation * factors[axis] < 4096.0)) return nullptr;  // kernels far wider than any volume
  const AxisKernels kx = axis_kernels(vtk, g.nx, deviation, factors[0]);
  const AxisKernels ky = axis_kernels(vtk, g.ny, deviation, factors[1]);
  const AxisKernels kz = axis_kernels(vtk, g.nz, deviation, factors[2]);

  auto padded = vtkSmartPointer<vtkImageData>::New();
  padded->SetExtent(-border, g.nx - 1 + border, -border, g.ny - 1 + border, -border, g.nz - 1 + border);
  padded->SetOrigin(image->GetOrigin());
  padded->SetSpacing(image->GetSpacing());
  // VTK 9.1's image filters do not carry the direction on: the padded image has the identity.
  vtkSmartPointer<vtkDataArray> values = vtk::TakeSmartPointer(vtkDataArray::CreateDataArray(scalars->GetDataType()));
  values->SetNumberOfComponents(1);
  values->SetNumberOfTuples(vtkIdType(g.px * g.py * (std::size_t(g.nz) + 2 * std::size_t(border))));
  values->SetName(scalars->GetName());
  padded->GetPointData()->SetScalars(values);

  const void* in = scalars->GetVoidPointer(0);
  void* out = values->GetVoidPointer(0);
  switch (scalars->GetDataType()) {
    case VTK_CHAR:
      run<char>(in, out, g, kx, ky, kz, instructions);
      break;
    case VTK_SIGNED_CHAR:
      run<signed char>(in, out, g, kx, ky, kz, instructions);
      break;
    case VTK_UNSIGNED_CHAR:
      run<unsigned char>(in, out, g, kx, ky, kz, instructions);
      break;
    case VTK_SHORT:
      run<short>(in, out, g, kx, ky, kz, instructions);
      break;
    case VTK_UNSIGNED_SHORT:
      run<unsigned short>(in, out, g, kx, ky, kz, instructions);
      break;
    case VTK_INT:
      run<int>(in, out, g, kx, ky, kz, instructions);
      break;
    case VTK_UNSIGNED_INT:
      run<unsigned int>(in, out, g, kx, ky, kz, instructions);
      break;
    case VTK_FLOAT:
      run<float>(in, out, g, kx, ky, kz, instructions);
      break;
    case VTK_DOUBLE:
      run<double>(in, out, g, kx, ky, kz, instructions);
      break;
    default:
      return nullptr;
  }
  return padded;
}

}  // namespace kestrel
