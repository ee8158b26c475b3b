// One slider step of a slice view of a 512^3 8-bit volume, against a plain copy of the same
// 512 x 512 slice measured in the same run. A step is the whole redraw: the slot takes the new
// plane, sets the levels and the picture is coloured through the lookup table; "painted" adds
// drawing the view into an image as the screen would.
//  - BM_CopySlice: the baseline, one strided copy of the slice into a buffer.
//  - BM_SliderStep: set_slice_index(i) plus the coloured picture.
//  - BM_SliderStepPainted: the same plus the canvas rendered into a 512 x 512 image.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <memory>
#include <vector>

#include "orrery/graphics/graphics_layout_widget.h"
#include "orrery/graphics/image_item.h"
#include "plane_scope/plane_scope.h"
#include "scan_grid/scan_grid.h"

namespace {

constexpr std::size_t N = 512;

std::shared_ptr<kestrel::ScanGrid> volume() {
  static const auto grid = [] {
    const auto data = orrery::NdArray::generate<std::uint8_t>({N, N, N}, [](std::span<std::uint8_t> out) {
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    });
    return std::make_shared<kestrel::ScanGrid>(data);
  }();
  return grid;
}

// The coronal slice (a1 fixed) is read with a stride of N * N between its rows.
void BM_CopySlice(benchmark::State& state) {
  const auto grid = volume();
  const auto* voxels = static_cast<const std::uint8_t*>(grid->get_np_array().data());
  std::vector<std::uint8_t> slice(N * N);
  std::size_t index = 0;
  for (auto _ : state) {
    index = (index + 1) % N;
    for (std::size_t z = 0; z < N; ++z) std::copy_n(voxels + z * N * N + index * N, N, slice.data() + z * N);
    benchmark::DoNotOptimize(slice.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopySlice)->Unit(benchmark::kMicrosecond);

void BM_SliderStep(benchmark::State& state) {
  kestrel::PlaneScope view(volume(), kestrel::PlaneScope::CORONAL);
  int index = 0;
  for (auto _ : state) {
    index = (index + 1) % static_cast<int>(N);
    view.set_slice_index(index);
    benchmark::DoNotOptimize(view.image_item->image().constBits());
  }
}
BENCHMARK(BM_SliderStep)->Unit(benchmark::kMicrosecond);

void BM_SliderStepPainted(benchmark::State& state) {
  kestrel::PlaneScope view(volume(), kestrel::PlaneScope::CORONAL);
  view.resize(static_cast<int>(N), static_cast<int>(N) + 30);
  view.reset_view();
  QImage target(view.graphics_widget->size(), QImage::Format_ARGB32_Premultiplied);
  int index = 0;
  for (auto _ : state) {
    index = (index + 1) % static_cast<int>(N);
    view.set_slice_index(index);
    QPainter painter(&target);
    view.graphics_widget->render(&painter);
  }
}
BENCHMARK(BM_SliderStepPainted)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
