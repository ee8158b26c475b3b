// File-name parts, natural order and the resolution probes of the loaders.
#include "ui/hub_window/image_frames.h"

#include "io_fixture.h"

namespace kestrel::test {
namespace {

using namespace kestrel::volume_io;

TEST(NaturalOrder, NumbersCompareByValueAndTheOrderIsTotal) {
  EXPECT_EQ(natural_sorted({"/d/img10.png", "/d/img2.png", "/d/img1.png", "/d/Img3.png"}),
            (QStringList{"/d/img1.png", "/d/img2.png", "/d/Img3.png", "/d/img10.png"}));
  EXPECT_EQ(natural_sorted({"s_010", "s_9", "s_0010", "s_09"}), (QStringList{"s_09", "s_9", "s_0010", "s_010"}));
  EXPECT_EQ(natural_sorted({"b", "B", "a10b2", "a10b10", "a"}), (QStringList{"a", "a10b2", "a10b10", "B", "b"}));
  EXPECT_EQ(natural_sorted({"x99999999999999999999999", "x100000000000000000000000"}),
            (QStringList{"x99999999999999999999999", "x100000000000000000000000"}))
      << "digit runs longer than any integer type";
  EXPECT_TRUE(code_point_less("B.tif", "a.tif"));
}

TEST(NameParts, SplitAtTheLastDotOfTheName) {
  struct Case {
    QString path, stem, extension, series_name;
  };
  const Case cases[] = {
      {"/data/run7/slice_001.png", "slice_001", ".png", "run7/slice_001"},
      {"/data/a.b.TIF", "a.b", ".TIF", "data/a.b"},
      {"/data/.hidden", ".hidden", "", "data/.hidden"},
      {"/data/..x.tif", "..x", ".tif", "data/..x"},
      {"/top.dcm", "top", ".dcm", "top"},
      {"plain.dcm", "plain", ".dcm", "plain"},
      {"/data.d/noext", "noext", "", "data.d/noext"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(split_name(c.path).stem, c.stem);
    EXPECT_EQ(split_name(c.path).extension, c.extension);
    EXPECT_EQ(series_volume_name(c.path), c.series_name);
  }
}

TEST(RecordedResolution, IsReadPerFormatAndAbsentWhenNotRecorded) {
  const QString folder = fresh_dir("dpi_probe");
  const auto path = [&](const char* name) { return QDir(folder).filePath(name); };
  const auto grey = [](int, int) { return 5; };
  write_image(path("r.png"), 2, 2, grey, 300);
  write_image(path("n.png"), 2, 2, grey);
  write_image(path("r.jpg"), 8, 8, grey, 72);
  write_image(path("r.bmp"), 2, 2, grey, 254);
  write_tiff(
      path("r.tif"), 1, 2, 2, 8, [](int, int, int) { return 1; }, 600.0f);
  write_tiff(path("n.tif"), 1, 2, 2, 8, [](int, int, int) { return 1; });
  write_image(path("n.ppm"), 2, 2, grey, 300);
  struct Case {
    const char* name;
    std::optional<double> dpi;
  };
  const Case cases[] = {
      {"r.png", 300.0}, {"n.png", std::nullopt}, {"r.jpg", 72.0},         {"r.bmp", 254.0},
      {"r.tif", 600.0}, {"n.tif", std::nullopt}, {"n.ppm", std::nullopt}, {"missing.png", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dpi = recorded_dpi(path(c.name));
    ASSERT_EQ(dpi.has_value(), c.dpi.has_value());
    if (!dpi) continue;
    EXPECT_NEAR((*dpi)[0], *c.dpi, *c.dpi * 1e-3);
    EXPECT_NEAR((*dpi)[1], *c.dpi, *c.dpi * 1e-3);
  }

  // A PNG cut short inside its chunk list is read safely.
  QFile png(path("r.png"));
  ASSERT_TRUE(png.open(QIODevice::ReadOnly));
  const QByteArray bytes = png.readAll();
  for (int length : {9, 20, 33, 40, 45}) {
    QFile cut(path("cut.png"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(bytes.left(length));
    cut.close();
    (void)recorded_dpi(path("cut.png"));
  }
}

}  // namespace
}  // namespace kestrel::test
