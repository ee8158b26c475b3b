// Saving what the 3D view shows as an image file.
#include <vtkDataArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>
#include <vtkWindowToImageFilter.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QStatusBar>
#include <cmath>
#include <stdexcept>

#include "kestrel_support/dialogs.h"
#include "kestrel_support/guard.h"
#include "orrery/core/nd_array.h"
#include "orrery/utils/whole_file_save.h"
#include "ui/hub_window/image_frames.h"
#include "ui/hub_window/io_failures.h"
#include "ui/hub_window/kestrel_extension_widget.h"

namespace kestrel {

namespace {

// The render window's back buffer as an RGB image, top row first.
QImage capture_render_window(vtkRenderWindow* render_window) {
  // Without a graphics context (never shown, or no OpenGL) there are no pixels to read.
  auto* view_window = vtkGenericOpenGLRenderWindow::SafeDownCast(render_window);
  // A null window, or a generic OpenGL window that is not yet ready for rendering, ends the
  // capture with an exception. Any other kind of window goes straight to the filter.
  if (!render_window || (view_window && !view_window->GetReadyForRendering()))
    throw std::runtime_error("the 3D view has no picture to capture yet");
  auto capture = vtkSmartPointer<vtkWindowToImageFilter>::New();
  capture->SetInput(render_window);
  capture->ReadFrontBufferOff();
  // Runs the filter now, so its output holds the pixels read at this moment.
  capture->Update();
  vtkImageData* output = capture->GetOutput();
  int dimensions[3] = {0, 0, 0};
  if (output) output->GetDimensions(dimensions);
  const int width = dimensions[0];
  const int height = dimensions[1];
  // A failed read can leave no output or a zero-sized one. Either case is reported instead of
  // producing an empty image.
  if (!output || width <= 0 || height <= 0) throw std::invalid_argument("Failed to capture render window image");
  vtkDataArray* scalars = output->GetPointData() ? output->GetPointData()->GetScalars() : nullptr;
  if (!scalars) throw std::invalid_argument("Failed to get image data from render window");
  const int components = scalars->GetNumberOfComponents();
  // The tuple count must cover width times height so that every index read below stays in range.
  // The product is taken in vtkIdType so that large views cannot overflow int.
  if (components <= 0 || scalars->GetNumberOfTuples() < static_cast<vtkIdType>(width) * height)
    throw std::invalid_argument("Failed to get image data from render window");

  // Rows come bottom first; every value goes to 8 bits (alpha dropped, fewer than three
  // components repeated as grey).
  QImage image(width, height, QImage::Format_RGB888);
  // QImage is null when its pixel buffer could not be allocated.
  if (image.isNull()) throw std::runtime_error("not enough memory for a snapshot");
  for (int y = 0; y < height; ++y) {
    // VTK row y is written to image row height - 1 - y. For example, with height 480, VTK row 0
    // becomes scanline 479.
    uchar* line = image.scanLine(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const vtkIdType tuple = static_cast<vtkIdType>(y) * width + x;
      for (int c = 0; c < 3; ++c) {
        // The component index is capped at components - 1. With one component, c = 0, 1 and 2 all
        // read component 0. With four components, only 0 to 2 are read.
        const double value = scalars->GetComponent(tuple, std::min(c, components - 1));
        line[3 * x + c] = static_cast<uchar>(orrery::nd::truncate_to_range(value, 0, 255));
      }
    }
  }
  return image;
}

// The picture in the format the file name's extension names.
QByteArray encode_image(const QImage& image, const QString& file_path) {
  // The format comes from the lower-cased suffix, so "shot.PNG" gives "png". A name without a
  // suffix gives an empty format and is rejected below.
  const QByteArray format = QFileInfo(file_path).suffix().toLower().toLatin1();
  if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
    throw std::runtime_error("'" + volume_io::base_name(file_path).toStdString() +
                             "' names no image format that can be written: use an extension such as .png, "
                             ".jpg or .tif");
  }
  QByteArray encoded;
  // The encoder writes into the in-memory array through this buffer, so no file is opened here.
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // The writer's own error text becomes the message shown to the user.
  if (!writer.write(image)) throw std::runtime_error(writer.errorString().toStdString());
  return encoded;
}

}  // namespace

// Returns the first free name in the current working directory. If snapshot.png and
// snapshot(1).png exist, the result is snapshot(2).png.
QString KestrelExtensionWidget::_suggested_snapshot_path() {
  const QDir folder(QDir::currentPath());
  QString name = QStringLiteral("snapshot.png");
  for (int counter = 1; QFileInfo::exists(folder.filePath(name)); ++counter)
    name = QStringLiteral("snapshot(%1).png").arg(counter);
  return folder.filePath(name);
}

void KestrelExtensionWidget::_on_save_snapshot() {
  try {
    const QString file_path = dialogs().save_file_name(
        this, QStringLiteral("Save Snapshot"), _suggested_snapshot_path(), QString::fromLatin1(SNAPSHOT_FILTER));
    // An empty path ends the command with no capture and no message.
    if (file_path.isEmpty()) return;

    const QImage image = capture_render_window(viewport_3d->GetRenderWindow());
    // Encoded whole before the file is touched, so a full disk keeps the old picture.
    const QByteArray encoded = encode_image(image, file_path);
    try {
      // Failures of the write are rethrown with the file's base name in front, so the dialog says
      // which file could not be written.
      orrery::save_whole_file(file_path, encoded);
    } catch (const std::runtime_error& failure) {
      throw std::runtime_error("Cannot write '" + volume_io::base_name(file_path).toStdString() + "': " + failure.what());
    }

    status_bar->showMessage(QStringLiteral("Snapshot saved: ") + volume_io::base_name(file_path), IO_MESSAGE_MS);
    qCInfo(logger).noquote() << QStringLiteral("Snapshot saved to: ") + file_path;
  } catch (...) {
    // Any exception from the steps above, of any type, is turned into text here.
    const QString text = volume_io::current_failure_text();
    // Reporting is guarded on its own so that a failure while logging or showing the box cannot
    // escape the slot.
    try {
      qCCritical(logger).noquote() << QStringLiteral("Failed to save snapshot: ") + text;
      show_critical(this, QStringLiteral("Error"), QStringLiteral("Failed to save snapshot:\n") + text);
      status_bar->showMessage(QStringLiteral("Failed to save snapshot"), IO_MESSAGE_MS);
    } catch (...) {
    }
  }
}

}  // namespace kestrel
