// The host's log line, its message handler under concurrent writers, the exception form and
// the capture fixture the other tests rely on.
#include "orrery/core/logging.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "support/stderr_capture.h"

// lc_other lives under orrery_ext_kestrel.ui, so a category filter on that name selects it but not
// lc_probe.
Q_LOGGING_CATEGORY(lc_probe, "orrery_ext_kestrel.probe")
Q_LOGGING_CATEGORY(lc_other, "orrery_ext_kestrel.ui.other")

namespace probe {
// A type in a named namespace lets the test check that the logged form keeps the qualified name
// "probe::LoadError".
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace probe

namespace {

// A log line is a date, a time with milliseconds, a level word, a category without spaces and then
// the message. DotMatchesEverythingOption lets messages with newlines, such as the exception
// form's, match in full.
const QRegularExpression kLine(
    QStringLiteral(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} (DEBUG|INFO|WARNING|ERROR|FATAL) (\S+): (.*)$)"),
    QRegularExpression::DotMatchesEverythingOption);

TEST(LogLine, CarriesTimeLevelCategoryAndTheTextVerbatim) {
  const std::pair<QtMsgType, const char*> levels[] = {
      {QtDebugMsg, "DEBUG"}, {QtInfoMsg, "INFO"}, {QtWarningMsg, "WARNING"}, {QtCriticalMsg, "ERROR"}};
  for (auto [type, name] : levels) {
    // The "%1", "%s", "%n" and "50%" in the text prove that the message is copied verbatim and
    // never run through any formatting.
    const QString text = QStringLiteral("volume %1 at 50% %s %n");
    const auto match = kLine.match(orrery::format_log_line(type, "orrery_ext_kestrel.scan_grid", text));
    ASSERT_TRUE(match.hasMatch()) << name;
    EXPECT_EQ(match.captured(1), QString::fromLatin1(name));
    EXPECT_EQ(match.captured(2), QStringLiteral("orrery_ext_kestrel.scan_grid"));
    EXPECT_EQ(match.captured(3), text);
  }
  // A null category is written as "default".
  EXPECT_TRUE(orrery::format_log_line(QtInfoMsg, nullptr, "x").endsWith(" INFO default: x"));
}

// Four threads write 200 lines each through the installed handler into stderr, which is redirected
// to a file. Any lines that interleaved would break the line count or fail the pattern.
TEST(MessageHandler, WritesWholeLinesFromConcurrentThreads) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  QStringList lines;
  {
    kestrel::test::StderrToFile capture;
    const QtMessageHandler previous = orrery::install_message_handler();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i)
          qCWarning(lc_probe).noquote() << QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, 'x'));
      });
    for (auto& thread : threads) thread.join();
    // Qt's earlier handler is put back before capture.restore(), so later output no longer goes to
    // the file.
    qInstallMessageHandler(previous);
    lines = QString::fromUtf8(capture.restore()).split('\n', Qt::SkipEmptyParts);
  }
  ASSERT_EQ(lines.size(), kThreads * kLines);
  for (const QString& line : lines) {
    const auto match = kLine.match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral("WARNING"));
    EXPECT_EQ(match.captured(2), QStringLiteral("orrery_ext_kestrel.probe"));
  }
}

TEST(ExceptionForm, LogsAtErrorLevelWithTheFailuresTypeAndText) {
  orrery::ScopedLogCapture capture;
  // The "%1" stays literal: the exception's type and text are appended after a newline, not
  // substituted.
  orrery::log_exception(lc_probe(), QStringLiteral("Failed to load %1"), probe::LoadError("no such file"));
  try {
    throw std::out_of_range("index 7");
  } catch (...) {
    orrery::log_current_exception(lc_other(), QStringLiteral("Lookup failed"));
  }
  try {
    throw 42;
  } catch (...) {
    // A thrown int has no type name or text to give, so it is described as "unknown exception".
    // This one is not logged, which is why only two error records follow.
    EXPECT_EQ(orrery::current_exception_description(), "unknown exception");
  }
  const auto errors = capture.records(QtCriticalMsg);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].category, QStringLiteral("orrery_ext_kestrel.probe"));
  EXPECT_EQ(errors[0].message, QStringLiteral("Failed to load %1\nprobe::LoadError: no such file"));
  EXPECT_EQ(errors[1].category, QStringLiteral("orrery_ext_kestrel.ui.other"));
  EXPECT_EQ(errors[1].message, QStringLiteral("Lookup failed\nstd::out_of_range: index 7"));
}

// The marker lambda captures nothing so that it converts to a QtMessageHandler, which is why it
// writes to a static list. The capture replaces the marker while alive and does not forward to it,
// so the marker sees only "after". Reinstalling previous returns the marker, which shows the
// capture put it back.
TEST(ScopedLogCapture, FiltersCountsClearsAndRestoresTheHandler) {
  static QStringList seen;
  seen.clear();
  const QtMessageHandler marker = [](QtMsgType, const QMessageLogContext&, const QString& message) { seen << message; };
  const QtMessageHandler previous = qInstallMessageHandler(marker);
  {
    orrery::ScopedLogCapture capture;
    qCInfo(lc_probe) << "loaded head";
    qCWarning(lc_probe) << "missing icon";
    qCWarning(lc_other) << "missing head";
    EXPECT_EQ(capture.records().size(), 3u);
    EXPECT_EQ(capture.records(QtWarningMsg).size(), 2u);
    // Filters combine: the warning level keeps two records and the category keeps only lc_other's.
    EXPECT_EQ(capture.records(QtWarningMsg, "orrery_ext_kestrel.ui").size(), 1u);
    EXPECT_EQ(capture.count_containing("head"), 2);
    capture.clear();
    EXPECT_TRUE(capture.records().empty());
  }
  qCWarning(lc_probe) << "after";
  EXPECT_EQ(seen, QStringList{"after"});
  EXPECT_EQ(qInstallMessageHandler(previous), marker);
}

// The inner capture takes "two" for itself; the outer one sees only "one" and "three".
TEST(ScopedLogCapture, NestedCaptureHandsBackToTheOuterOne) {
  orrery::ScopedLogCapture outer;
  qCWarning(lc_probe) << "one";
  {
    orrery::ScopedLogCapture inner;
    qCWarning(lc_probe) << "two";
    EXPECT_EQ(inner.records().size(), 1u);
  }
  qCWarning(lc_probe) << "three";
  ASSERT_EQ(outer.records().size(), 2u);
  EXPECT_EQ(outer.records()[1].message, QStringLiteral("three"));
}

// With echo set, the inner capture also passes each message on to the handler it replaced, here
// the outer capture. The test also shows that this chain does not deadlock.
TEST(ScopedLogCapture, EchoingNestedCaptureReachesTheOuterOneWithoutDeadlock) {
  orrery::ScopedLogCapture outer;
  {
    orrery::ScopedLogCapture inner(/*echo=*/true);
    qCWarning(lc_probe) << "both";
    EXPECT_EQ(inner.count_containing("both"), 1);
  }
  EXPECT_EQ(outer.count_containing("both"), 1);
}

}  // namespace
