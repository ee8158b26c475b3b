// Volume record costs on a 256^3 volume, each against a baseline measured in the same run:
//  - construction from a 16-bit source vs one min/max pass plus one copy of the same bytes;
//  - the initial surface level of the 8-bit display array vs one min/max pass over it;
//  - peak bytes per voxel while a record and its VTK image are built (16-bit and float sources).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <vtkImageData.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "scan_grid/scan_grid.h"
#include "skin_shading/surface_level.h"

namespace {

// Live and peak bytes obtained through operator new (the arrays' buffers).
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void note_allocation(void* p) {
  if (!p) return;
  const std::size_t live = g_live += malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  note_allocation(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using orrery::NdArray;
constexpr std::size_t kSide = 256;
constexpr std::size_t kVoxels = kSide * kSide * kSide;

const NdArray& source16() {
  static const NdArray array =
      NdArray::generate<std::uint16_t>({kSide, kSide, kSide}, [](std::span<std::uint16_t> out) {
        std::uint32_t state = 12345;
        for (auto& v : out) {
          state = state * 1664525u + 1013904223u;
          v = static_cast<std::uint16_t>((state >> 16) % 4096);
        }
      });
  return array;
}

const NdArray& source_float() {
  static const NdArray array = source16().astype(orrery::DType::Float32);
  return array;
}

void BM_Baseline_MinMaxPlusCopy16(benchmark::State& state) {
  const NdArray& source = source16();
  // The destination is allocated once: fresh pages would make the baseline pay page faults that
  // the record's recycled allocations do not.
  std::vector<std::uint8_t> copy(source.nbytes());
  for (auto _ : state) {
    benchmark::DoNotOptimize(orrery::nd::minmax(source));
    std::memcpy(copy.data(), source.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

void BM_ScanGridConstruction16(benchmark::State& state) {
  const NdArray& source = source16();
  for (auto _ : state) {
    kestrel::ScanGrid grid(source);
    benchmark::DoNotOptimize(grid.raw_scan_grid().data());
  }
}

void BM_Baseline_MinMaxDisplay(benchmark::State& state) {
  const kestrel::ScanGrid grid(source16());
  for (auto _ : state) benchmark::DoNotOptimize(orrery::nd::minmax(grid.raw_scan_grid()));
}

void BM_InitialSurfaceLevel(benchmark::State& state) {
  const kestrel::ScanGrid grid(source16());
  // The record keeps its level once asked, so the work is timed on its display array.
  for (auto _ : state) benchmark::DoNotOptimize(kestrel::initial_surface_level(grid.raw_scan_grid()));
}

// Peak bytes per voxel from the source's allocation up to a record with its VTK image; the
// source is counted, since the record shares its buffer.
void peak_per_voxel(benchmark::State& state, const NdArray& (*make_source)()) {
  const NdArray& source = make_source();
  double per_voxel = 0.0;
  for (auto _ : state) {
    const std::size_t start = g_live.load();
    g_peak = start;
    kestrel::ScanGrid grid(source);
    auto image = grid.get_vtk_image_data();
    // VTK allocates its arrays with malloc, outside the counter: add the image's own size.
    const double image_bytes = static_cast<double>(image->GetActualMemorySize()) * 1024.0;
    per_voxel = (static_cast<double>(g_peak.load() - start) + static_cast<double>(source.nbytes()) + image_bytes) /
                static_cast<double>(kVoxels);
  }
  state.counters["bytes_per_voxel"] = per_voxel;
}

void BM_PeakMemory16(benchmark::State& state) { peak_per_voxel(state, &source16); }
void BM_PeakMemoryFloat(benchmark::State& state) { peak_per_voxel(state, &source_float); }

}  // namespace

BENCHMARK(BM_Baseline_MinMaxPlusCopy16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanGridConstruction16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_MinMaxDisplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitialSurfaceLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemoryFloat)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
