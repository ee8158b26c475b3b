// Kestrel's painter against plain VTK 9.1 on the same generated 256^3 16-bit head phantom at
// 640 x 480: each row runs both sides in interleaved rounds and reports the medians and their
// ratio (Kestrel / VTK for times, Kestrel / VTK for frame rates where the row turns the camera).
// Two rows instead set a pair of volumes of very different voxel sizes against the larger of them
// alone, all drawn by Kestrel.

#include <benchmark/benchmark.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkFlyingEdges3D.h>
#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkImageData.h>
#include <vtkMarchingCubes.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTIFFReader.h>
#include <vtkTIFFWriter.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "depth_painter/depth_painter.h"
#include "orrery/utils/readers/file_readers.h"
#include "scan_grid/scan_grid.h"
#include "skin_shading/isosurface.h"
#include "stack_painter/stack_painter.h"

namespace {

constexpr std::size_t kSide = 256;
// Samples per side per benchmark iteration; with Iterations(1) each side gets five, and the median
// is the third smallest.
constexpr int kRounds = 5;
// PlainVolume maps it to source units: with a source range of 0..3063, low = 60 / 255 x 3063 ≈
// 720.7, so the empty background is clear and the 1200-level brain is opaque.
constexpr double kLowDisplay = 60.0;  // volume threshold on the 0..255 display scale
constexpr double kIso = 100.0;        // surface level on the display scale

// A head-like phantom: skull shell, brain with a few brighter blobs, soft noise.
const orrery::NdArray& phantom16() {
  // Generated once and shared by every row; the fixed seed makes each run's phantom identical.
  static const orrery::NdArray array =
      orrery::NdArray::generate<std::uint16_t>({kSide, kSide, kSide}, [](std::span<std::uint16_t> out) {
        const double c = (kSide - 1) / 2.0;
        // Squared normalised distance from (cx, cy, cz) with radii r, 0.9 r and 1.1 r; at most 1
        // means inside, so r = 110 gives radii 110, 99 and 121.
        const auto e = [](double x, double y, double z, double cx, double cy, double cz, double r) {
          const double dx = (x - cx) / r, dy = (y - cy) / (0.9 * r), dz = (z - cz) / (1.1 * r);
          return dx * dx + dy * dy + dz * dz;
        };
        std::uint32_t state = 7;
        std::size_t i = 0;
        for (std::size_t z = 0; z < kSide; ++z)
          for (std::size_t y = 0; y < kSide; ++y)
            for (std::size_t x = 0; x < kSide; ++x) {
              state = state * 1664525u + 1013904223u;
              const double noise = double((state >> 16) % 64);
              const double head = e(x, y, z, c, c, c, 110);
              double v = 0;
              // Beyond 0.8 of the squared radius (about 0.894 of the radius) is skull at 3000,
              // inside is brain at 1200, outside stays 0.
              if (head <= 1.0) v = head > 0.8 ? 3000 : 1200;
              // Blobs overwrite whatever was there, skull or brain, with 2000.
              if (e(x, y, z, 90, 100, 120, 18) <= 1 || e(x, y, z, 170, 150, 140, 22) <= 1) v = 2000;
              // Noise only on nonzero voxels, so the background stays exactly 0 and the range is
              // at most 0..3063.
              out[i++] = static_cast<std::uint16_t>(v + (v > 0 ? noise : 0));
            }
      });
  return array;
}

// The generator writes x fastest, the order VTK keeps point scalars in, so one flat copy puts each
// voxel in place; origin_x shifts the copy along x.
vtkSmartPointer<vtkImageData> image16(double origin_x = 0.0) {
  const orrery::NdArray& a = phantom16();
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(kSide, kSide, kSide);
  image->SetOrigin(origin_x, 0, 0);
  image->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
  std::memcpy(image->GetScalarPointer(), a.data(), a.nbytes());
  return image;
}

// Spacing 1 and the same x origin as image16, so both sides place the volume alike.
std::shared_ptr<kestrel::ScanGrid> grid(double origin_x = 0.0) {
  return std::make_shared<kestrel::ScanGrid>(phantom16(), kestrel::Triple{1, 1, 1}, kestrel::Triple{origin_x, 0, 0});
}

// Takes a copy to sort; with an even count it returns the upper middle value, and it needs at
// least one value.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double time_ms(const std::function<void()>& body) {
  QElapsedTimer clock;
  clock.start();
  body();
  return clock.nsecsElapsed() / 1e6;
}

// Runs both sides in alternating order and reports medians; `rate` rows compare frame rates.
void compare(benchmark::State& state, const std::function<double()>& ours, const std::function<double()>& vtk,
             bool rate = false) {
  std::vector<double> a, b;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      // Odd rounds run VTK first, so neither side always follows the other; with five rounds
      // Kestrel leads three times.
      if (r % 2) {
        b.push_back(vtk());
        a.push_back(ours());
      } else {
        a.push_back(ours());
        b.push_back(vtk());
      }
    }
  }
  const double ma = median(a), mb = median(b);
  state.counters["kestrel_ms"] = ma;
  state.counters["vtk_ms"] = mb;
  // Times scale as one over frame rate, so mb / ma is Kestrel's rate over VTK's: 400 ms against
  // 500 ms gives 1.25; for plain times ma / mb above 1 means Kestrel is slower.
  state.counters[rate ? "frame_rate_ratio" : "time_ratio"] = rate ? mb / ma : ma / mb;
}

struct View {
  vtkNew<vtkRenderWindow> window;
  vtkNew<vtkRenderer> renderer;
  // Elevation is applied once here; frame's ResetCamera refits distance and focus but keeps that
  // direction.
  View() {
    window->SetOffScreenRendering(1);
    window->SetSize(640, 480);
    window->AddRenderer(renderer);
    renderer->GetActiveCamera()->Elevation(20);
  }
  // ResetCamera fits the props added so far, so every prop must be in the renderer before the
  // first frame.
  void frame() {
    renderer->ResetCamera();
    window->Render();
  }
  // 36 steps of 10 degrees make one full turn; the returned time covers all 36 renders, not one
  // frame.
  double turn() {
    return time_ms([&] {
      for (int i = 0; i < 36; ++i) {
        renderer->GetActiveCamera()->Azimuth(10);
        window->Render();
      }
    });
  }
};

// The display-scale threshold in the source's units, with the grey ramp over the source range.
struct PlainVolume {
  vtkNew<vtkGPUVolumeRayCastMapper> mapper;
  vtkNew<vtkVolumeProperty> property;
  vtkNew<vtkPiecewiseFunction> opacity;
  vtkNew<vtkColorTransferFunction> colour;
  vtkNew<vtkVolume> volume;
  explicit PlainVolume(vtkImageData* image, const kestrel::DepthPainter& like) {
    double range[2];
    image->GetScalarRange(range);
    const double low = range[0] + kLowDisplay / 255.0 * (range[1] - range[0]);
    // Opacity rises from 0 to 1 over one source unit, so the volume is a hard threshold at low.
    opacity->AddPoint(low - 1, 0.0);
    opacity->AddPoint(low, 1.0);
    colour->AddRGBPoint(range[0], 0, 0, 0);
    colour->AddRGBPoint(range[1], 1, 1, 1);
    property->SetScalarOpacity(opacity);
    property->SetColor(colour);
    property->SetInterpolationTypeToLinear();
    // Shading settings are read from a Kestrel painter's volume property so both sides light the
    // volume alike.
    vtkVolumeProperty* p = like._volume_property;
    property->SetShade(p->GetShade());
    property->SetAmbient(p->GetAmbient());
    property->SetDiffuse(p->GetDiffuse());
    property->SetSpecular(p->GetSpecular());
    property->SetSpecularPower(p->GetSpecularPower());
    property->SetScalarOpacityUnitDistance(p->GetScalarOpacityUnitDistance());
    mapper->SetInputData(image);
    volume->SetMapper(mapper);
    volume->SetProperty(property);
  }
};

struct KestrelScene {
  View view;
  std::unique_ptr<kestrel::StackPainter> caster;
  std::vector<std::unique_ptr<kestrel::DepthPainter>> painters;
  // The records are built beforehand, as the reading row measures them.
  explicit KestrelScene(const std::vector<std::shared_ptr<kestrel::ScanGrid>>& grids, const char* mode = "volume") {
    // The caster is made before the painters that hold its raw pointer; members are destroyed in
    // reverse order, so the painters go before it.
    caster = std::make_unique<kestrel::StackPainter>(view.renderer);
    for (const auto& g : grids) {
      painters.push_back(std::make_unique<kestrel::DepthPainter>(g, caster.get()));
      kestrel::DepthPainter& p = *painters.back();
      view.renderer->AddActor(p._surface_actor);
      // Same window of 60..255 and surface level 100 on the display scale as the VTK side's
      // constants.
      p.update_render_state({.low = kLowDisplay, .high = 255.0, .iso = kIso, .opacity = 1.0});
      if (std::strcmp(mode, "volume") != 0) {
        p.update_render_step(1);
        p.update_render_mode(mode);
      }
    }
    // The first frame is drawn in the constructor, so timing construction times loading plus first
    // frame.
    view.frame();
  }
  // Each painter is disposed in the destructor body, before any member is destroyed.
  ~KestrelScene() {
    for (auto& p : painters) p->dispose();
  }
};

void BM_ReadTiffAndRecord(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("phantom.tif"));
  // The file is written once, outside any timing, and both sides read the same file.
  vtkNew<vtkTIFFWriter> writer;
  writer->SetInputData(image16());
  writer->SetFileName(path.toLocal8Bit().constData());
  writer->Write();
  orrery::install_file_readers();
  compare(
      state,
      [&] {
        return time_ms([&] {
          auto record = kestrel::ScanGrid::load_from_file(path);
          // Asking for the VTK image makes the Kestrel side end with a vtkImageData, as the VTK
          // reader does.
          benchmark::DoNotOptimize(record->get_vtk_image_data()->GetNumberOfPoints());
        });
      },
      [&] {
        return time_ms([&] {
          vtkNew<vtkTIFFReader> reader;
          reader->SetFileName(path.toLocal8Bit().constData());
          reader->Update();
          // A check inside the timed body; a wrong point count marks the row as failed.
          if (reader->GetOutput()->GetNumberOfPoints() != vtkIdType(kSide * kSide * kSide))
            state.SkipWithError("VTK read a different volume");
        });
      });
}

void BM_VolumeFirstFrame(benchmark::State& state) {
  // Records are built before timing; the Kestrel side's timed body builds, draws and destroys the
  // whole scene.
  const std::vector grids{grid()};
  compare(
      state, [&] { return time_ms([&] { KestrelScene scene(grids); }); },
      [] {
        const auto image = image16();
        // A Kestrel painter made only to copy its shading; it and the VTK image are built outside
        // the timed body.
        const kestrel::DepthPainter like(grid());
        return time_ms([&] {
          View view;
          PlainVolume plain(image, like);
          view.renderer->AddVolume(plain.volume);
          view.frame();
        });
      });
}

void BM_VolumeTurning(benchmark::State& state) {
  // Both scenes are built and drawn once before the rounds, so only turning is timed.
  KestrelScene scene({grid()});
  View view;
  PlainVolume plain(image16(), *scene.painters[0]);
  view.renderer->AddVolume(plain.volume);
  view.frame();
  compare(
      state, [&] { return scene.view.turn(); }, [&] { return view.turn(); }, true);
}

void BM_TwoVolumesTurning(benchmark::State& state) {
  // The second volume starts at x = 200 with unit spacing, so it spans 200..455 and overlaps the
  // first over 200..255.
  KestrelScene scene({grid(), grid(200.0)});
  View view;
  const auto a = image16(), b = image16(200.0);
  PlainVolume first(a, *scene.painters[0]), second(b, *scene.painters[1]);
  view.renderer->AddVolume(first.volume);
  view.renderer->AddVolume(second.volume);
  view.frame();
  compare(
      state, [&] { return scene.view.turn(); }, [&] { return view.turn(); }, true);
}

// A bare contour with no smoothing, padding or normals, for any filter type with these setters.
template <class Contour>
double bare_contour(vtkImageData* image) {
  return time_ms([&] {
    vtkNew<Contour> contour;
    contour->SetInputData(image);
    contour->SetValue(0, kIso);
    contour->ComputeNormalsOff();
    contour->Update();
    benchmark::DoNotOptimize(contour->GetOutput()->GetNumberOfCells());
  });
}

void extraction_against(benchmark::State& state, const std::function<double(vtkImageData*)>& baseline) {
  const kestrel::ScanGrid g(phantom16());
  // The display image is taken once, outside timing, and fed to both sides.
  vtkSmartPointer<vtkImageData> display = const_cast<kestrel::ScanGrid&>(g).get_vtk_image_data();
  compare(
      state,
      [&] {
        return time_ms([&] {
          auto surface = kestrel::extract_isosurface_from_vtk(display, kIso);
          benchmark::DoNotOptimize(surface->GetNumberOfCells());
        });
      },
      [&] { return baseline(display); });
}

void BM_ExtractionVsFlyingEdges(benchmark::State& state) { extraction_against(state, &bare_contour<vtkFlyingEdges3D>); }
void BM_ExtractionVsMarchingCubes(benchmark::State& state) {
  extraction_against(state, &bare_contour<vtkMarchingCubes>);
}

void BM_SurfaceFirstFrame(benchmark::State& state) {
  const std::vector grids{grid()};
  compare(
      state, [&] { return time_ms([&] { KestrelScene scene(grids, "opaque_surface"); }); },
      [] {
        const kestrel::ScanGrid g(phantom16());
        vtkSmartPointer<vtkImageData> display = const_cast<kestrel::ScanGrid&>(g).get_vtk_image_data();
        return time_ms([&] {
          View view;
          vtkNew<vtkFlyingEdges3D> contour;
          contour->SetInputData(display);
          contour->SetValue(0, kIso);
          // Normals are computed by the contour itself, with no separate normals filter.
          contour->ComputeNormalsOn();
          vtkNew<vtkPolyDataMapper> mapper;
          mapper->SetInputConnection(contour->GetOutputPort());
          mapper->ScalarVisibilityOff();
          vtkNew<vtkActor> actor;
          actor->SetMapper(mapper);
          view.renderer->AddActor(actor);
          view.frame();
        });
      });
}

void BM_SurfaceTurning(benchmark::State& state) {
  KestrelScene scene({grid()}, "opaque_surface");
  View view;
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputData(scene.painters[0]->_surface_polydata);  // the same triangles
  mapper->ScalarVisibilityOff();
  vtkNew<vtkActor> actor;
  actor->SetMapper(mapper);
  // The material is deep-copied too, so only the drawing code differs between sides.
  actor->GetProperty()->DeepCopy(scene.painters[0]->_surface_actor->GetProperty());
  view.renderer->AddActor(actor);
  view.frame();
  compare(
      state, [&] { return scene.view.turn(); }, [&] { return view.turn(); }, true);
}

// A graded 32^3 ball of unsigned bytes with cubic voxels of `spacing` mm.
std::shared_ptr<kestrel::ScanGrid> ball_grid(double spacing) {
  constexpr std::size_t side = 32;
  const orrery::NdArray array =
      orrery::NdArray::generate<std::uint8_t>({side, side, side}, [](std::span<std::uint8_t> out) {
        std::size_t i = 0;
        for (std::size_t z = 0; z < side; ++z)
          for (std::size_t y = 0; y < side; ++y)
            for (std::size_t x = 0; x < side; ++x) {
              // Values fall by 9 per voxel from the centre 15.5: voxel (15,15,15) at r ≈ 0.866
              // gives 247, the corner at r ≈ 26.85 gives 13, so no voxel is 0.
              const double r = std::hypot(x - 15.5, y - 15.5, z - 15.5);
              out[i++] = static_cast<std::uint8_t>(std::clamp(255.0 - 9.0 * r, 0.0, 255.0));
            }
      });
  return std::make_shared<kestrel::ScanGrid>(array, kestrel::Triple{spacing, spacing, spacing});
}

// A 0.002 mm and a 4 mm volume (both 32^3) in either load order, against the 4 mm volume alone:
// the joint caster should cost about what the larger one alone does, whichever comes first. With
// `first_frame` each side adds its volumes and draws the first frame, as loading them meets it;
// otherwise it draws one more frame of a scene already drawn, as every turn of the view pays it.
void mixed_voxel_sizes(benchmark::State& state, bool first_frame) {
  // Side 0 is the coarse volume alone, side 1 fine then coarse, side 2 coarse then fine; each call
  // builds its own record.
  const std::vector<std::vector<std::shared_ptr<kestrel::ScanGrid>>> sides{
      {ball_grid(4.0)}, {ball_grid(0.002), ball_grid(4.0)}, {ball_grid(4.0), ball_grid(0.002)}};
  std::vector<std::unique_ptr<KestrelScene>> drawn;
  if (!first_frame) {
    for (const auto& grids : sides) drawn.push_back(std::make_unique<KestrelScene>(grids));
  }
  std::vector<std::vector<double>> times(sides.size());
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      for (std::size_t k = 0; k < sides.size(); ++k) {
        // The starting side rotates by round: order 0,1,2 then 1,2,0 then 2,0,1, so no side always
        // runs first.
        const std::size_t side = (k + static_cast<std::size_t>(r)) % sides.size();
        times[side].push_back(time_ms([&] {
          // Construction, first frame and destruction of a scene are all inside the timed body
          // here.
          if (first_frame)
            KestrelScene scene(sides[side]);
          else
            drawn[side]->view.frame();
        }));
      }
    }
  }
  const double alone = median(times[0]), fine_first = median(times[1]), coarse_first = median(times[2]);
  state.counters["alone_ms"] = alone;
  state.counters["fine_first_ms"] = fine_first;
  state.counters["coarse_first_ms"] = coarse_first;
  state.counters["fine_first_ratio"] = fine_first / alone;
  state.counters["coarse_first_ratio"] = coarse_first / alone;
}

void BM_MixedVoxelSizesFirstFrame(benchmark::State& state) { mixed_voxel_sizes(state, true); }
void BM_MixedVoxelSizesRedraw(benchmark::State& state) { mixed_voxel_sizes(state, false); }

// One iteration per row: the rows do their own rounds and report medians through counters, while
// the library's time sums both sides.
BENCHMARK(BM_ReadTiffAndRecord)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VolumeFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VolumeTurning)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExtractionVsFlyingEdges)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExtractionVsMarchingCubes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurfaceFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SurfaceTurning)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TwoVolumesTurning)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MixedVoxelSizesFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MixedVoxelSizesRedraw)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
