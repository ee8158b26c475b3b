#pragma once
// Sends the process's stderr into a temporary file while it lives, to check what reached the console.

#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>
#include <cstdio>

namespace kestrel::test {

class StderrToFile {
 public:
  StderrToFile() {
    file_.open();
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(file_.handle(), STDERR_FILENO);
  }
  ~StderrToFile() { restore(); }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;

  // Gives stderr back (once) and returns everything written to it meanwhile.
  QByteArray restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    QFile read(file_.fileName());
    read.open(QIODevice::ReadOnly);
    return read.readAll();
  }

 private:
  QTemporaryFile file_;
  int saved_ = -1;
};

}  // namespace kestrel::test
