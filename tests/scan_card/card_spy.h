#pragma once
// Records every emission of the signals a card declares, in order, and notes any signal of a
// kestrel class emitted while a probe is alive (construction included).

#include <QList>
#include <QSignalSpy>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <ostream>

#include "ui/scan_card/scan_card.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out) { *out << texts.join(", ").toStdString(); }

namespace kestrel::test {

class CardSpy : public QObject {
  Q_OBJECT

 public:
  explicit CardSpy(ScanCard* card);

  // "name(arg, arg)" per emission, in order.
  QStringList entries() const { return entries_; }
  void clear() { entries_.clear(); }
  // Arguments of every emission of one signal, in order.
  QList<QList<QVariant>> calls(const char* name) const;

 private slots:
  void record();

 private:
  ScanCard* card_;
  QStringList entries_;
  std::map<QByteArray, std::unique_ptr<QSignalSpy>> spies_;
};

class EmissionProbe {
 public:
  EmissionProbe();
  ~EmissionProbe();
  EmissionProbe(const EmissionProbe&) = delete;
  EmissionProbe& operator=(const EmissionProbe&) = delete;
  QStringList emitted() const;
};

// Sends one wheel event to a widget; returns whether the widget accepted a change (the caller
// compares values).
void send_wheel(QWidget* widget, int delta = 120);

}  // namespace kestrel::test
