/*
 * Imitates a file-manager drop on a widget. It wraps the one file's URL in a MIME payload, then
 * synchronously sends a drag-enter and, if that is accepted, a drop, both at the widget's centre.
 */
#include "orrery/app/file_drop.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "orrery/utils/readers/native_path.h"

namespace orrery {

bool deliver_file_drop(QWidget* target, const QString& path) {
  if (!target || !target->acceptDrops()) return false;
  QMimeData mime;
  mime.setUrls({readers::url_from_local_path(path)});
  const QPoint centre = target->rect().center();

  QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Qt events start out accepted, so each is reset first; isAccepted then reports only what the
  // widget's handler decided.
  enter.ignore();
  QCoreApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;

  QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QCoreApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

}  // namespace orrery
