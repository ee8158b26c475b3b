// Isosurface extraction on a 256^3 phantom: our extraction against the bare filter chain on the
// same input, and the extraction with VTK's threads on all cores against one thread.

#include <benchmark/benchmark.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageConstantPad.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <thread>

#include "skin_shading/isosurface.h"
#include "tests/skin_shading/volume_fixtures.h"
#include "vtk_threads.h"

namespace {

// Side of the cubic phantom in voxels; the bare chain pads it to kSize + 4 = 260 samples per axis.
constexpr std::size_t kSize = 256;

// A head-like phantom: an outer ellipsoid shell, an inner ellipsoid and a few small blobs.
vtkImageData* phantom() {
  // Built once on first call; the static smart pointer keeps it alive, so the returned raw pointer
  // stays valid for the whole run.
  static vtkSmartPointer<vtkImageData> image = [] {
    // Centre index of the grid: (256 - 1) / 2 = 127.5, midway between voxels 127 and 128.
    const double c = (kSize - 1) / 2.0;
    auto inside = [&](double x, double y, double z) {
      auto e = [&](double cx, double cy, double cz, double rx, double ry, double rz) {
        // Normalised offsets; the point is inside when their squared sum is at most 1, e.g. x = c
        // + 110 with rx = 110 gives dx = 1 and lies on the boundary.
        const double dx = (x - cx) / rx, dy = (y - cy) / ry, dz = (z - cz) / rz;
        return dx * dx + dy * dy + dz * dz <= 1.0;
      };
      const bool shell = e(c, c, c, 110, 100, 120) && !e(c, c, c, 100, 90, 110);
      const bool core = e(c, c + 10, c, 70, 60, 80);
      // The blobs only carve holes in the core; the shell term ignores them, so a blob crossing
      // the wall leaves it whole.
      const bool blobs = e(60, 90, 100, 12, 15, 10) || e(190, 160, 150, 20, 10, 14) || e(c, 60, 200, 9, 9, 9);
      return shell || (core && !blobs);
    };
    return kestrel::test::image_from_array(kestrel::test::mask_volume(kSize, kSize, kSize, inside));
  }();
  return image;
}

void BM_Extract_Ours(benchmark::State& state) {
  vtkImageData* image = phantom();
  for (auto _ : state) {
    auto surface = kestrel::extract_isosurface_from_vtk(image, 128.0);
    benchmark::DoNotOptimize(surface->GetNumberOfPoints());
  }
}

// The same filters and settings, without the copies and error observers.
void BM_Extract_BareChain(benchmark::State& state) {
  vtkImageData* image = phantom();
  for (auto _ : state) {
    // The filters are created inside the loop, so each iteration builds a fresh pipeline and
    // Update recomputes every stage instead of returning a cached output.
    vtkNew<vtkImageGaussianSmooth> smooth;
    smooth->SetInputData(image);
    smooth->SetStandardDeviations(1, 1, 1);
    vtkNew<vtkImageConstantPad> pad;
    pad->SetInputConnection(smooth->GetOutputPort());
    const int n = static_cast<int>(kSize);
    // Two voxels of constant 0 on each side: -2..257 is 260 samples per axis, so a region that
    // reaches the volume's edge still gives a closed contour.
    pad->SetOutputWholeExtent(-2, n + 1, -2, n + 1, -2, n + 1);
    pad->SetConstant(0);
    vtkNew<vtkFlyingEdges3D> contour;
    contour->SetInputConnection(pad->GetOutputPort());
    contour->SetValue(0, 128.0);
    // Normals come from the normals filter below, so the contour does not compute them twice.
    contour->ComputeNormalsOff();
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(contour->GetOutputPort());
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->Update();
    benchmark::DoNotOptimize(normals->GetOutput()->GetNumberOfPoints());
  }
}

void BM_Extract_Threads(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  vtkImageData* image = phantom();
  for (auto _ : state) {
    // The thread limits hold only while the body runs and are restored after it, so the next
    // benchmark starts from VTK's previous settings.
    kestrel::bench::with_vtk_threads(threads, [&] {
      auto surface = kestrel::extract_isosurface_from_vtk(image, 128.0);
      benchmark::DoNotOptimize(surface->GetNumberOfPoints());
    });
  }
  state.counters["threads"] = threads;
}

// Where the time goes: the threaded image stages against the contour and the normals.
vtkImageData* prepared_phantom() {
  // Prepared once on first call, so the contour and normals stages time only their own work on a
  // shared input.
  static vtkSmartPointer<vtkImageData> prepared = kestrel::prepare_threshold_volume(phantom());
  return prepared;
}

void BM_Stage_Prepare(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state)
    kestrel::bench::with_vtk_threads(threads,
                                     [&] { benchmark::DoNotOptimize(kestrel::prepare_threshold_volume(phantom())); });
}

void BM_Stage_Contour(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    kestrel::bench::with_vtk_threads(threads, [&] {
      vtkNew<vtkFlyingEdges3D> contour;
      contour->SetInputData(prepared_phantom());
      contour->SetValue(0, 128.0);
      contour->ComputeNormalsOff();
      contour->Update();
      benchmark::DoNotOptimize(contour->GetOutput()->GetNumberOfPoints());
    });
  }
}

void BM_Stage_Normals(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  // Extracted once, untimed; the deep copy keeps the triangles after the contour filter is
  // destroyed at the end of the lambda.
  static vtkSmartPointer<vtkPolyData> surface = [] {
    vtkNew<vtkFlyingEdges3D> contour;
    contour->SetInputData(prepared_phantom());
    contour->SetValue(0, 128.0);
    contour->ComputeNormalsOff();
    contour->Update();
    vtkSmartPointer<vtkPolyData> copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(contour->GetOutput());
    return copy;
  }();
  for (auto _ : state) {
    kestrel::bench::with_vtk_threads(threads, [&] {
      vtkNew<vtkPolyDataNormals> normals;
      normals->SetInputData(surface);
      normals->ConsistencyOn();
      normals->AutoOrientNormalsOn();
      normals->SplittingOff();
      normals->ComputePointNormalsOn();
      normals->ComputeCellNormalsOff();
      normals->Update();
      benchmark::DoNotOptimize(normals->GetOutput()->GetNumberOfPoints());
    });
  }
  state.counters["triangles"] = static_cast<double>(surface->GetNumberOfPolys());
}

// hardware_concurrency can return 0, so the count is at least 1; on one core both arguments are 1.
const int kCores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

// Real time, since much of the work runs on VTK's worker threads, outside the calling thread's CPU
// clock.
BENCHMARK(BM_Extract_BareChain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Extract_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Extract_Threads)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Stage_Prepare)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Stage_Contour)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Stage_Normals)->Arg(1)->Arg(kCores)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
