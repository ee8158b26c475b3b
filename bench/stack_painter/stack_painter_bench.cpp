// Frame time of the joint ray caster at 800 x 600 with two 128^3 volumes: unclipped, with a clip on
// each volume, and against the same two volumes drawn by two separate single-volume mappers.
// Figures are printed as ratios against the unclipped joint caster of the same run.
#include <benchmark/benchmark.h>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "bench/run_times.h"
#include "stack_painter/stack_painter.h"

namespace {

// Samples per axis of each test volume. make_volume uses it for the dimensions, for the centre c =
// 63.5 and for the flat index, so all three stay in step.
constexpr int kDim = 128;

// A soft ball with a ripple, so rays cross varying opacity.
vtkSmartPointer<vtkImageData> make_volume(double origin_x) {
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(kDim, kDim, kDim);
  image->SetOrigin(origin_x, 0, 0);
  image->AllocateScalars(VTK_UNSIGNED_CHAR, 1);
  auto* data = static_cast<unsigned char*>(image->GetScalarPointer());
  // The ball fills the cube: r is the distance from the centre over c, so a voxel at the middle of
  // a face has r = 1 and its value is 0.
  const double c = 0.5 * (kDim - 1);
  for (int z = 0; z < kDim; ++z)
    for (int y = 0; y < kDim; ++y)
      for (int x = 0; x < kDim; ++x) {
        const double r = std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c)) / c;
        // The ripple factor runs from 0.5 to 1.0 along x. At r = 0.5, for example, v lies between
        // 255 * 0.5 * 0.5 = 63.75 and 255 * 0.5 * 1.0 = 127.5. Voxels with r of 1 or more are
        // zero.
        const double v = r < 1.0 ? 255.0 * (1.0 - r) * (0.75 + 0.25 * std::sin(0.3 * x)) : 0.0;
        // x is the fastest index, then y, then z, which is the point order vtkImageData uses for
        // its scalars.
        data[(static_cast<std::size_t>(z) * kDim + y) * kDim + x] = static_cast<unsigned char>(v);
      }
  return image;
}

// Colour is the same over the whole 0 to 255 range. Opacity is zero up to 40 and then rises
// linearly to 0.08 at 255, so 147.5 maps to 0.04. The empty corners and the faint rim of the ball
// add nothing, and every sample inside adds only a little.
vtkSmartPointer<vtkVolumeProperty> make_property(double r, double g, double b) {
  auto property = vtkSmartPointer<vtkVolumeProperty>::New();
  vtkNew<vtkColorTransferFunction> colour;
  colour->AddRGBPoint(0, r, g, b);
  colour->AddRGBPoint(255, r, g, b);
  vtkNew<vtkPiecewiseFunction> opacity;
  opacity->AddPoint(0, 0.0);
  opacity->AddPoint(40, 0.0);
  opacity->AddPoint(255, 0.08);
  property->SetColor(colour);
  property->SetScalarOpacity(opacity);
  property->SetInterpolationTypeToLinear();
  return property;
}

struct Scene {
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  // With the default spacing of 1, the left volume spans x 0 to 127 and the right spans 64 to 191,
  // so the two overlap over x 64 to 127.
  vtkSmartPointer<vtkImageData> left = make_volume(0.0);
  vtkSmartPointer<vtkImageData> right = make_volume(64.0);
  vtkSmartPointer<vtkVolumeProperty> red = make_property(1, 0.2, 0.1);
  vtkSmartPointer<vtkVolumeProperty> blue = make_property(0.1, 0.3, 1);

  Scene() {
    window->SetSize(800, 600);
    window->AddRenderer(renderer);
    renderer->SetBackground(0, 0, 0);
  }
  // ResetCamera fits all the props first. The clipping range is reset after the two rotations
  // because turning the camera changes the depth span it must cover.
  void frame_camera() {
    renderer->ResetCamera();
    renderer->GetActiveCamera()->Azimuth(20);
    renderer->GetActiveCamera()->Elevation(15);
    renderer->ResetCameraClippingRange();
  }
  // The two renders before the loop are not timed. Each timed frame turns the camera another
  // degree, so no frame repeats the previous view.
  void run(benchmark::State& state) {
    frame_camera();
    window->Render();  // builds the shader and uploads the textures
    window->Render();
    for (auto _ : state) {
      renderer->GetActiveCamera()->Azimuth(1.0);
      window->Render();
    }
  }
};

enum class Clip { none, keep_all, half };

void joint(benchmark::State& state, Clip clip) {
  Scene scene;
  kestrel::StackPainter painter(scene.renderer);
  const auto a = kestrel::StackPainter::new_key();
  const auto b = kestrel::StackPainter::new_key();
  painter.add_volume(a, scene.left, scene.red);
  painter.add_volume(b, scene.right, scene.blue);
  // The box at x 500 to 501 lies beyond both volumes, which end at x 191.
  if (clip == Clip::keep_all) {
    // Planes and boxes that remove nothing: the cost of the clip test alone.
    painter.set_clip(a, {kestrel::WorldPlane{{-10, 0, 0}, {1, 0, 0}}}, kestrel::Bounds6{500, 501, 0, 1, 0, 1});
    painter.set_clip(b, {kestrel::WorldPlane{{0, -10, 0}, {0, 1, 0}}}, kestrel::Bounds6{500, 501, 0, 1, 0, 1});
  } else if (clip == Clip::half) {
    // The plane passes through the left volume's centre (63.5 on each axis). The box cuts the
    // right volume, which spans x 64 to 191, at x 100 to 200 and y 40 to 90.
    painter.set_clip(a, {kestrel::WorldPlane{{63.5, 63.5, 63.5}, {0.3, 1, 0}}}, std::nullopt);
    painter.set_clip(b, {}, kestrel::Bounds6{100, 200, 40, 90, -10, 200});
  }
  scene.run(state);
}

// Same data, properties, camera path and window as joint(). Each volume has its own mapper with
// composite blending and jittering, and the renderer combines the two.
void separate_mappers(benchmark::State& state) {
  Scene scene;
  vtkNew<vtkGPUVolumeRayCastMapper> left_mapper, right_mapper;
  left_mapper->SetInputData(scene.left);
  right_mapper->SetInputData(scene.right);
  for (auto* m : {left_mapper.Get(), right_mapper.Get()}) {
    m->SetBlendModeToComposite();
    m->SetUseJittering(true);
  }
  vtkNew<vtkVolume> left, right;
  left->SetMapper(left_mapper);
  left->SetProperty(scene.red);
  right->SetMapper(right_mapper);
  right->SetProperty(scene.blue);
  scene.renderer->AddVolume(left);
  scene.renderer->AddVolume(right);
  scene.run(state);
}

void BM_JointUnclipped(benchmark::State& state) { joint(state, Clip::none); }
void BM_JointClipKeepsAll(benchmark::State& state) { joint(state, Clip::keep_all); }
void BM_JointClipHalf(benchmark::State& state) { joint(state, Clip::half); }
void BM_TwoSeparateMappers(benchmark::State& state) { separate_mappers(state); }

// UseRealTime reports wall-clock time per frame rather than the process's CPU time. Each case runs
// for at least 3 seconds.
BENCHMARK(BM_JointUnclipped)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_JointClipKeepsAll)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_JointClipHalf)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_TwoSeparateMappers)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kestrel::bench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  // The key must equal the full run name that Google Benchmark builds from the MinTime and
  // UseRealTime options above.
  times.print_all_against("BM_JointUnclipped/min_time:3.000/real_time",
                          "Ratios against the unclipped joint caster (frame time):");
  return 0;
}
