// Captured pictures into movie frames: flip, components, cast, padding; and output names.
#include <gtest/gtest.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkUnsignedCharArray.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "support/fixtures.h"
#include "ui/hub_window/movie_export.h"

namespace {

using kestrel::frame_from_widget_image;
using kestrel::frame_from_window_capture;
using kestrel::MovieFrame;

// A capture as the window-to-image filter gives it: first row at the bottom. The upper half of
// the picture is red, the lower half blue; the fourth component, when there is one, is 77.
vtkNew<vtkImageData> capture(int width, int height, int components, bool as_float = false) {
  vtkNew<vtkImageData> image;
  image->SetDimensions(width, height, 1);
  vtkSmartPointer<vtkDataArray> scalars =
      as_float ? vtkSmartPointer<vtkDataArray>(vtkSmartPointer<vtkFloatArray>::New())
               : vtkSmartPointer<vtkDataArray>(vtkSmartPointer<vtkUnsignedCharArray>::New());
  scalars->SetNumberOfComponents(components);
  scalars->SetNumberOfTuples(static_cast<vtkIdType>(width) * height);
  for (int y = 0; y < height; ++y) {
    // For odd heights the upper half gets the extra row: with height 481, rows 240 to 480 are red
    // and rows 0 to 239 blue.
    const bool upper = y >= height / 2;  // VTK counts rows from the bottom
    for (int x = 0; x < width; ++x) {
      const vtkIdType tuple = static_cast<vtkIdType>(y) * width + x;
      const double rgba[4] = {upper ? 255.0 : 0.0, 0.0, upper ? 0.0 : 255.0, 77.0};
      // Only the first `components` values are stored, so alpha 77 exists only in four-component
      // captures.
      for (int c = 0; c < components; ++c) scalars->SetComponent(tuple, c, rgba[c]);
    }
  }
  image->GetPointData()->SetScalars(scalars);
  return image;
}

std::array<int, 3> pixel(const MovieFrame& frame, int x, int y) {
  // Frames are row-major from the top with three bytes a pixel, using the frame's padded width.
  // For example, (1,2) in a 656-wide frame starts at (2*656+1)*3.
  const std::size_t at = (static_cast<std::size_t>(y) * frame.width + x) * 3;
  return {frame.rgb[at], frame.rgb[at + 1], frame.rgb[at + 2]};
}

TEST(MovieFrames, CaptureIsFlippedReducedToRgbAndPaddedOnlyWhenAsked) {
  struct Case {
    int width, height, components;
    bool as_float, pad;
    int expected_width, expected_height;
  };
  // Padding rounds each side up to a multiple of 16 (641 becomes 656, 481 becomes 496). Sides
  // already at a multiple of 16 stay as they are, and without padding odd sizes are kept.
  for (const Case& c : {Case{641, 481, 3, false, true, 656, 496}, Case{640, 480, 3, false, true, 640, 480},
                        Case{641, 481, 4, false, false, 641, 481}, Case{32, 16, 4, true, true, 32, 16}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " c" + std::to_string(c.components));
    const auto frame = frame_from_window_capture(capture(c.width, c.height, c.components, c.as_float), c.pad);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, c.expected_width);
    EXPECT_EQ(frame->height, c.expected_height);
    ASSERT_EQ(frame->rgb.size(), static_cast<std::size_t>(c.expected_width) * c.expected_height * 3);
    // Red at the frame's top row shows the bottom-first capture was flipped.
    EXPECT_EQ(pixel(*frame, 0, 0), (std::array<int, 3>{255, 0, 0}));                       // top row: red
    EXPECT_EQ(pixel(*frame, c.width - 1, c.height - 1), (std::array<int, 3>{0, 0, 255}));  // bottom row: blue
    // Added columns and rows are filled black.
    if (c.expected_width > c.width) EXPECT_EQ(pixel(*frame, c.expected_width - 1, 0), (std::array<int, 3>{0, 0, 0}));
    if (c.expected_height > c.height) EXPECT_EQ(pixel(*frame, 0, c.expected_height - 1), (std::array<int, 3>{0, 0, 0}));
  }
}

TEST(MovieFrames, OutOfRangeSamplesSaturateAndAMissingPictureGivesNothing) {
  vtkNew<vtkImageData> image;
  image->SetDimensions(3, 1, 1);
  vtkNew<vtkFloatArray> scalars;
  scalars->SetNumberOfComponents(3);
  scalars->SetNumberOfTuples(3);
  const float values[9] = {-5.0f, 300.0f, NAN, 1e30f, 128.7f, -1e30f, 0, 0, 0};
  for (int i = 0; i < 9; ++i) scalars->SetValue(i, values[i]);
  image->GetPointData()->SetScalars(scalars);
  const auto frame = frame_from_window_capture(image, false);
  ASSERT_TRUE(frame);
  // Values are clamped to 0 to 255 and NaN becomes 0: (-5, 300, NaN) gives (0, 255, 0).
  EXPECT_EQ(pixel(*frame, 0, 0), (std::array<int, 3>{0, 255, 0}));
  // 128.7 becomes 128, so fractions are dropped, not rounded.
  EXPECT_EQ(pixel(*frame, 1, 0), (std::array<int, 3>{255, 128, 0}));

  vtkNew<vtkImageData> empty;
  empty->SetDimensions(4, 4, 1);
  // An image with dimensions but no scalars gives no frame.
  EXPECT_FALSE(frame_from_window_capture(empty, true));
}

TEST(MovieFrames, WidgetGrabKeepsItsRowsAndSize) {
  QImage grab(17, 9, QImage::Format_ARGB32);
  grab.fill(Qt::blue);
  for (int x = 0; x < 17; ++x) grab.setPixelColor(x, 0, Qt::red);
  const MovieFrame frame = frame_from_widget_image(grab);
  EXPECT_EQ(frame.width, 17);
  EXPECT_EQ(frame.height, 9);
  // A widget grab is already top-first, so its red top row stays at the top without a flip.
  EXPECT_EQ(pixel(frame, 3, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(frame, 3, 8), (std::array<int, 3>{0, 0, 255}));
}

TEST(MovieFrames, ANameThatExistsGetsTheFirstFreeNumber) {
  const QString folder = QDir(kestrel::test::temp_dir()).filePath(QStringLiteral("names"));
  QDir().mkpath(folder);
  const auto touch = [&](const QString& name) {
    QFile file(QDir(folder).filePath(name));
    // An assertion inside the lambda leaves only the lambda, not the test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  };
  const QString stem = QStringLiteral("movie_spin_20240305_140709");
  EXPECT_EQ(kestrel::first_free_movie_path(folder, stem, ".mp4"), QDir(folder).filePath(stem + ".mp4"));
  touch(stem + ".mp4");
  touch(stem + "(1).mp4");
  // With the plain name and "(1)" taken, the first free number is 2.
  EXPECT_EQ(kestrel::first_free_movie_path(folder, stem, ".mp4"), QDir(folder).filePath(stem + "(2).mp4"));
}

}  // namespace
