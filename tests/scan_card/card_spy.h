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

#include "support/signal_log.h"

namespace kestrel::test {

// The card's signals, in order, with their arguments; and any emission during construction.
using CardSpy = SignalLog;
using EmissionProbe = ConstructionSignalProbe;

// Sends one wheel event to a widget; returns whether the widget accepted a change (the caller
// compares values).
void send_wheel(QWidget* widget, int delta = 120);

}  // namespace kestrel::test
