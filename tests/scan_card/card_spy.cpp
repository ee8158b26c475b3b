#include "card_spy.h"

#include <QApplication>
#include <QMetaMethod>
#include <QWheelEvent>

// QtCore's signal-tracing hook; it sees every emission, connected or not.
struct QSignalSpyCallbackSet {
  using BeginCallback = void (*)(QObject*, int, void**);
  using EndCallback = void (*)(QObject*, int);
  BeginCallback signal_begin_callback;
  BeginCallback slot_begin_callback;
  EndCallback signal_end_callback;
  EndCallback slot_end_callback;
};
Q_CORE_EXPORT void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callback_set);

namespace kestrel::test {
namespace {

QStringList probe_entries;

void on_signal(QObject* caller, int signal_index, void**) {
  const QMetaObject* meta = caller->metaObject();
  int seen = 0;
  for (int i = 0; i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() != QMetaMethod::Signal) continue;
    if (seen++ != signal_index) continue;
    const QByteArray owner = method.enclosingMetaObject()->className();
    if (owner.startsWith("kestrel::")) probe_entries << QString::fromLatin1(owner + "::" + method.name());
    return;
  }
}

QSignalSpyCallbackSet probe_callbacks{on_signal, nullptr, nullptr, nullptr};

}  // namespace

CardSpy::CardSpy(ScanCard* card) : card_(card) {
  const QMetaObject* meta = card->metaObject();
  const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() != QMetaMethod::Signal) continue;
    spies_[method.name()] = std::make_unique<QSignalSpy>(card, method);
    connect(card, method, this, slot);
  }
}

void CardSpy::record() {
  const QMetaMethod method = card_->metaObject()->method(senderSignalIndex());
  const QSignalSpy& spy = *spies_.at(method.name());
  QStringList parts;
  for (const QVariant& argument : spy.back()) {
    parts << (argument.canConvert<QString>() ? argument.toString() : QString::fromLatin1(argument.typeName()));
  }
  entries_ << QString::fromLatin1(method.name()) + "(" + parts.join(", ") + ")";
}

QList<QList<QVariant>> CardSpy::calls(const char* name) const {
  const auto found = spies_.find(QByteArray(name));
  if (found == spies_.end()) return {};
  return QList<QList<QVariant>>(found->second->begin(), found->second->end());
}

EmissionProbe::EmissionProbe() {
  probe_entries.clear();
  qt_register_signal_spy_callbacks(&probe_callbacks);
}

EmissionProbe::~EmissionProbe() { qt_register_signal_spy_callbacks(nullptr); }

QStringList EmissionProbe::emitted() const { return probe_entries; }

void send_wheel(QWidget* widget, int delta) {
  const QPointF local = QPointF(widget->rect().center());
  QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

}  // namespace kestrel::test
