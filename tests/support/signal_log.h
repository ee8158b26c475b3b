#pragma once
// Records, in order, every signal that a widget of ours declares itself (not those it inherits
// from Qt), with its arguments; and whether any of them fires while such a widget is built.

#include <QList>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << '{';
  for (qsizetype i = 0; i < texts.size(); ++i) *out << (i ? ", \"" : "\"") << texts[i].toStdString() << '"';
  *out << '}';
}

namespace kestrel::test {

class SignalLog : public QObject {
  Q_OBJECT

 public:
  explicit SignalLog(QObject* watched);

  // "name" or "name(arg, arg)" for every emission so far, in order.
  QStringList entries() const { return entries_; }
  // Forgets the entries; calls() keeps every emission since the log was made.
  void clear();
  // Arguments of every emission of one signal.
  QList<QList<QVariant>> calls(const char* signal_name) const;

 private slots:
  void record();

 private:
  QObject* watched_;
  QStringList entries_;
  std::map<QByteArray, std::unique_ptr<QSignalSpy>> spies_;
};

// While alive, notes every emission of a signal declared by a class whose name starts with
// "kestrel::", from any object, including objects still being constructed (a receiver cannot
// be connected before its sender exists, so this listens below the connections).
class ConstructionSignalProbe {
 public:
  ConstructionSignalProbe();
  ~ConstructionSignalProbe();
  ConstructionSignalProbe(const ConstructionSignalProbe&) = delete;
  ConstructionSignalProbe& operator=(const ConstructionSignalProbe&) = delete;

  QStringList emitted() const;
};

}  // namespace kestrel::test
