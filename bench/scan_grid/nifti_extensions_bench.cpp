// Loading a small NIfTI volume whose header carries many extensions, against the same volume
// without any, measured in the same run: a file of a few MB must load or be refused at once
// whatever its extensions.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <stdexcept>

#include "scan_grid/research_formats/research_volume.h"

namespace {

// 64 x 64 x 16 int16 voxels after `extensions` comment extensions of 16 bytes each.
QString nifti_with_extensions(const QTemporaryDir& dir, int extensions) {
  const int vox_offset = 352 + 16 * extensions;
  QByteArray bytes(vox_offset, '\0');
  const auto put = [&bytes](int at, const auto value) { std::memcpy(bytes.data() + at, &value, sizeof value); };
  put(0, std::int32_t{348});
  const std::int16_t dims[8] = {3, 64, 64, 16, 1, 1, 1, 1};
  std::memcpy(bytes.data() + 40, dims, sizeof dims);
  put(70, std::int16_t{4});   // int16
  put(72, std::int16_t{16});  // bits per voxel
  const float pixdim[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  std::memcpy(bytes.data() + 76, pixdim, sizeof pixdim);
  put(108, static_cast<float>(vox_offset));
  std::memcpy(bytes.data() + 344, "n+1", 4);
  bytes[348] = extensions > 0 ? 1 : 0;
  for (int i = 0; i < extensions; ++i) {
    put(352 + 16 * i, std::int32_t{16});
    put(356 + 16 * i, std::int32_t{6});  // a comment
  }
  bytes.append(QByteArray(64 * 64 * 16 * 2, '\1'));
  const QString path = QDir(dir.path()).filePath(QStringLiteral("ext%1.nii").arg(extensions));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) throw std::runtime_error("cannot write");
  return path;
}

void load(benchmark::State& state, int extensions) {
  const QTemporaryDir dir;
  const QString path = nifti_with_extensions(dir, extensions);
  bool refused = false;
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(kestrel::research::read_research_volume(path, QStringLiteral(".nii")));
    } catch (const std::runtime_error&) {
      refused = true;
    }
  }
  state.counters["refused"] = refused ? 1 : 0;
}

void BM_Baseline_NiftiWithoutExtensions(benchmark::State& state) { load(state, 0); }
void BM_NiftiExtensions(benchmark::State& state) { load(state, static_cast<int>(state.range(0))); }

}  // namespace

BENCHMARK(BM_Baseline_NiftiWithoutExtensions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NiftiExtensions)
    ->Arg(1000)
    ->Arg(1001)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
