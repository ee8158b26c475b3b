/*
 * Offers two ways of watching signals. SignalLog connects a QSignalSpy and the record() slot to
 * every signal the watched object's most-derived class declares, turning each emission into a
 * "name(args)" text built from the spy's latest arguments. ConstructionSignalProbe registers
 * QtCore's signal-spy hook, which sees each emission in the process. It keeps those whose
 * declaring class name starts with "kestrel::" in a list guarded by a mutex. Both the hook and
 * that list are single and process-wide.
 */
#include "support/signal_log.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

// QtCore's hook for signal tracing (what Qt Test's signal dumper uses); it is called for every
// emission, connected or not.
struct QSignalSpyCallbackSet {
  using BeginCallback = void (*)(QObject* caller, int signal_or_method_index, void** argv);
  using EndCallback = void (*)(QObject* caller, int signal_or_method_index);
  // Of these, only signal_begin_callback is filled in by this file.
  BeginCallback signal_begin_callback;
  BeginCallback slot_begin_callback;
  EndCallback signal_end_callback;
  EndCallback slot_end_callback;
};
// Declared here and defined in QtCore.
Q_CORE_EXPORT void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callback_set);

namespace kestrel::test {
namespace {

QString describe(const QMetaMethod& method, const QList<QVariant>& arguments) {
  QString text = QString::fromLatin1(method.name());
  if (arguments.isEmpty()) return text;
  QStringList parts;
  for (const QVariant& argument : arguments)
    parts << (argument.canConvert<QString>() ? argument.toString() : QString::fromLatin1(argument.typeName()));
  return text + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The class that declares a signal, given its index among all signals of the hierarchy.
const QMetaObject* declaring_class(const QMetaObject* meta, int signal_index, QMetaMethod* method) {
  // The hook's index counts signals only, from the root class up. This loop therefore walks the
  // methods in order, counting signals until it reaches that index, and returns nullptr when the
  // index is past the last signal.
  int seen = 0;
  for (int i = 0; i < meta->methodCount(); ++i) {
    const QMetaMethod candidate = meta->method(i);
    if (candidate.methodType() != QMetaMethod::Signal) continue;
    if (seen++ == signal_index) {
      *method = candidate;
      return candidate.enclosingMetaObject();
    }
  }
  return nullptr;
}

QMutex probe_mutex;
QStringList probe_entries;

// The hook may run on any thread that emits, so filtering happens before the lock is taken and
// only the append is locked.
void probe_signal_begin(QObject* caller, int signal_index, void**) {
  QMetaMethod method;
  const QMetaObject* owner = declaring_class(caller->metaObject(), signal_index, &method);
  if (owner == nullptr || !QByteArray(owner->className()).startsWith("kestrel::")) return;
  QMutexLocker lock(&probe_mutex);
  probe_entries << QString::fromLatin1(owner->className()) + QStringLiteral("::") + QString::fromLatin1(method.name());
}

QSignalSpyCallbackSet probe_callbacks{probe_signal_begin, nullptr, nullptr, nullptr};

}  // namespace

SignalLog::SignalLog(QObject* watched) : watched_(watched) {
  const QMetaObject* meta = watched->metaObject();
  const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
  // Starting at methodOffset skips every method of the base classes, so only signals of the
  // most-derived class are logged.
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() != QMetaMethod::Signal) continue;
    // The spy is connected first, so its arguments are in place when record() runs.
    spies_[method.name()] = std::make_unique<QSignalSpy>(watched, method);
    connect(watched, method, this, slot);
  }
}

void SignalLog::record() {
  // senderSignalIndex gives a method index, which is resolved back to the signal and then to the
  // spy that shares its name.
  const QMetaMethod method = watched_->metaObject()->method(senderSignalIndex());
  const QSignalSpy& spy = *spies_.at(method.name());
  // When the spy holds no arguments, the entry is the bare name.
  entries_ << describe(method, spy.isEmpty() ? QList<QVariant>{} : spy.back());
}

void SignalLog::clear() { entries_.clear(); }

QList<QList<QVariant>> SignalLog::calls(const char* signal_name) const {
  const auto found = spies_.find(QByteArray(signal_name));
  // An unknown signal name yields an empty list.
  if (found == spies_.end()) return {};
  return QList<QList<QVariant>>(found->second->begin(), found->second->end());
}

ConstructionSignalProbe::ConstructionSignalProbe() {
  QMutexLocker lock(&probe_mutex);
  // Old entries are cleared under the lock before the hook starts adding new ones.
  probe_entries.clear();
  qt_register_signal_spy_callbacks(&probe_callbacks);
}

// Registering nullptr removes the hook.
ConstructionSignalProbe::~ConstructionSignalProbe() { qt_register_signal_spy_callbacks(nullptr); }

QStringList ConstructionSignalProbe::emitted() const {
  QMutexLocker lock(&probe_mutex);
  // Returns a copy taken under the lock.
  return probe_entries;
}

}  // namespace kestrel::test
