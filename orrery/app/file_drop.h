#pragma once
// Hands files to a widget the way a user's drag and drop from a file manager would.

#include <QString>

class QWidget;

namespace orrery {

// Sends a drag-enter and, when the widget accepts it, a drop of the one file's URL to `target`.
// Returns whether the drop was accepted. Exceptions from the widget's handlers are its own.
bool deliver_file_drop(QWidget* target, const QString& path);

}  // namespace orrery
