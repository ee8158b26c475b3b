#pragma once
// The host's logging facility. Each module has a QLoggingCategory named
// "orrery_ext_kestrel.<module>" (ui modules "orrery_ext_kestrel.ui.<module>"); the host installs
// one thread-safe message handler that writes time, level, category and message.

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace orrery {

// "DEBUG", "INFO", "WARNING", "ERROR" (Qt's critical level is the host's error level).
const char* level_name(QtMsgType type);

// One line as the host writes it: "2026-12-12 13:49:46.123 WARNING orrery_ext_kestrel.x: text".
QString format_log_line(QtMsgType type, const char* category, const QString& message);

// Installs the host's handler; returns the handler it replaced.
QtMessageHandler install_message_handler();

// "std::runtime_error", "kestrel::LoadError", ...: the dynamic type of a failure, demangled.
std::string exception_type_name(const std::exception& failure);
std::string current_exception_description();  // "<type>: <what>" of the failure being handled

// The exception form: logs `message` at error level followed by the failure's type and text.
void log_exception(const QLoggingCategory& category, const QString& message, const std::exception& failure);
// Same, for the failure currently being handled (call only inside a catch block).
void log_current_exception(const QLoggingCategory& category, const QString& message);

struct LogRecord {
  QtMsgType type;
  QString category;
  QString message;
};

// Captures every record while it lives (for tests); also forwards nothing to the console
// unless `echo` is set. Captures nest on one thread: the innermost one receives the records
// (and, with `echo`, passes them outwards); not nestable with a capture on another thread.
class ScopedLogCapture {
 public:
  explicit ScopedLogCapture(bool echo = false);
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  std::vector<LogRecord> records() const;
  // Records whose category starts with `category_prefix` (empty: all) at exactly `type`.
  std::vector<LogRecord> records(QtMsgType type, const QString& category_prefix = {}) const;
  int count_containing(const QString& text) const;
  void clear();

 private:
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
  QtMessageHandler previous_ = nullptr;
  ScopedLogCapture* outer_ = nullptr;
  bool echo_ = false;
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

}  // namespace orrery
