/*
 * Implements the host's log line format, the handler that writes those lines to stderr, helpers
 * that describe exceptions, and a test capture that swaps Qt's global message handler. Two mutexes
 * guard different things: g_console_mutex stops concurrent lines from interleaving on stderr, and
 * g_capture_mutex guards the chain of captures and the handler swaps. Captures form a stack linked
 * through outer_, with g_capture pointing at the innermost one. Each record travels from the
 * innermost capture outwards, as far as the echo settings allow.
 */
#include "orrery/core/logging.h"

#include <QDateTime>
#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace orrery {

namespace {
std::mutex g_console_mutex;
std::mutex g_capture_mutex;
ScopedLogCapture* g_capture = nullptr;

void host_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // The line is formatted outside the lock, so only the write is serialised; fflush pushes each
  // line out at once.
  const QByteArray line = format_log_line(type, context.category, message).toUtf8();
  std::lock_guard lock(g_console_mutex);
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
}  // namespace

const char* level_name(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return "DEBUG";
    case QtInfoMsg: return "INFO";
    case QtWarningMsg: return "WARNING";
    case QtCriticalMsg: return "ERROR";
    case QtFatalMsg: return "FATAL";
  }
  // Covers values outside the enum, which the switch does not list.
  return "INFO";
}

QString format_log_line(QtMsgType type, const char* category, const QString& message) {
  return QStringLiteral("%1 %2 %3: %4")
      .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
           QString::fromLatin1(level_name(type)),
           QString::fromUtf8(category ? category : "default"), message);
}

QtMessageHandler install_message_handler() { return qInstallMessageHandler(host_handler); }

std::string exception_type_name(const std::exception& failure) {
  const char* mangled = typeid(failure).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so std::free releases it. A non-zero status
  // means demangling failed, and the mangled name is returned instead.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string current_exception_description() {
  try {
    // Rethrows the exception currently being handled. Called outside a catch block, throw; with no
    // active exception calls std::terminate.
    throw;
  } catch (const std::exception& failure) {
    return exception_type_name(failure) + ": " + failure.what();
  } catch (...) {
    // A thrown value that is not a std::exception, such as an int, has no type name or text
    // available here.
    return "unknown exception";
  }
}

void log_exception(const QLoggingCategory& category, const QString& message, const std::exception& failure) {
  qCCritical(category).noquote() << message + QStringLiteral("\n") +
                                        QString::fromStdString(exception_type_name(failure)) +
                                        QStringLiteral(": ") + QString::fromUtf8(failure.what());
}

void log_current_exception(const QLoggingCategory& category, const QString& message) {
  qCCritical(category).noquote() << message + QStringLiteral("\n") +
                                        QString::fromStdString(current_exception_description());
}

// Pushes this capture onto the stack under the lock. previous_ keeps whichever handler was
// installed before, which may be this same static handler if an outer capture is active.
ScopedLogCapture::ScopedLogCapture(bool echo) : echo_(echo) {
  std::lock_guard lock(g_capture_mutex);
  outer_ = g_capture;
  g_capture = this;
  previous_ = qInstallMessageHandler(&ScopedLogCapture::handler);
}

ScopedLogCapture::~ScopedLogCapture() {
  std::lock_guard lock(g_capture_mutex);
  // Restores exactly the handler that was in place when this capture began, so captures must end
  // in the reverse order of their creation for the chain to unwind correctly.
  qInstallMessageHandler(previous_);
  // An enclosing capture keeps receiving records once this one ends.
  g_capture = outer_;
}

void ScopedLogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  std::lock_guard lock(g_capture_mutex);
  // The record is built once and copied into every capture that the walk reaches.
  const LogRecord record{type, QString::fromUtf8(context.category ? context.category : "default"), message};
  // Walks from the innermost capture outwards; a capture without echo ends the walk. For example,
  // with an inner capture that echoes and an outer one that does not, both store the record and
  // nothing reaches the console; if both echo, the outermost passes the message to the handler it
  // replaced.
  for (ScopedLogCapture* capture = g_capture; capture; capture = capture->outer_) {
    {
      // Each capture has its own mutex, so records() can be read from another thread while
      // messages arrive.
      std::lock_guard records_lock(capture->mutex_);
      capture->records_.push_back(record);
    }
    if (!capture->echo_) return;
    // Echo to an enclosing capture directly: its handler would wait on the lock held here.
    if (!capture->outer_) {
      if (capture->previous_) capture->previous_(type, context, message);
      return;
    }
  }
}

std::vector<LogRecord> ScopedLogCapture::records() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so callers can iterate over it without holding the lock.
  return records_;
}

std::vector<LogRecord> ScopedLogCapture::records(QtMsgType type, const QString& category_prefix) const {
  std::vector<LogRecord> out;
  // Filters a snapshot. An empty prefix matches every category, because every string starts with
  // the empty string.
  for (const LogRecord& r : records())
    if (r.type == type && r.category.startsWith(category_prefix)) out.push_back(r);
  return out;
}

int ScopedLogCapture::count_containing(const QString& text) const {
  int count = 0;
  for (const LogRecord& r : records()) count += r.message.contains(text) ? 1 : 0;
  return count;
}

void ScopedLogCapture::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace orrery
