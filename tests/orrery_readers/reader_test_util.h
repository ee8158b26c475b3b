#pragma once
// Shared by the reader tests: files in the test folder, the load-failure table, and the peak
// memory a load takes, measured in a child process.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace kestrel::test {

QString reader_path(const QString& name);
void write_file(const QString& path, const QByteArray& bytes);
QByteArray read_file(const QString& path);

struct BadFile {
  QString name;
  QByteArray bytes;
  std::string reason;  // a part of the failure's text; empty: any reason
};

// Loads each file as a volume: each must fail with "Failed to load volume from <path>: <reason>".
void expect_load_failures(const std::vector<BadFile>& cases);

// Runs `work` in a forked child and returns how far the child's resident set grew at its peak,
// in bytes; -1 when the child did not end normally.
long long peak_growth_in_child(const std::function<void()>& work);

}  // namespace kestrel::test
