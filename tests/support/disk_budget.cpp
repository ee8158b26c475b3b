/*
 * Caps and counts the bytes written to files under one folder by defining write() and fsync(),
 * which forward to the next definition that dlsym(RTLD_NEXT) finds. A single file-scope Budget
 * holds the folder prefix, the limit and the counters. ScopedDiskBudget fills that Budget and then
 * arms it, and the two overrides consult it only while it is armed. write() maps a descriptor to
 * its path through /proc/self/fd and reserves bytes with compare-and-swap before the real call. It
 * gives back whatever part of the reservation a short or failed write leaves unused.
 */
#include "support/disk_budget.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

struct Budget {
  std::atomic<bool> armed{false};
  // Both folder and folder_length are written before the atomic store to armed, so a thread whose
  // atomic load sees armed true also sees the whole prefix.
  char folder[PATH_MAX] = {};  // with a trailing slash; set only while not armed
  std::size_t folder_length = 0;
  bool fail_fsync = false;
  // These are signed so that the room left, limit minus written, can be zero or negative and still
  // be caught by the test granted <= 0.
  std::atomic<std::int64_t> limit{0};
  std::atomic<std::int64_t> written{0};
  std::atomic<int> refusals{0};
};

Budget budget;

// Matches only a link target that is strictly longer than the prefix and starts with it. Because
// the prefix ends in a slash, "/tmp/a/" matches files under /tmp/a (subfolders included) but not
// /tmp/a itself or /tmp/ab. readlink writes no terminating NUL, which is why the comparison is
// memcmp over the prefix length. A failed readlink returns -1 and counts as outside the folder.
bool in_budget_folder(int fd) {
  if (!budget.armed.load() || fd < 0) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link, target, sizeof target);
  return length > 0 && static_cast<std::size_t>(length) > budget.folder_length &&
         std::memcmp(target, budget.folder, budget.folder_length) == 0;
}

template <typename Function>
Function next_definition(const char* name) {
  // RTLD_NEXT skips this object, so the result is the definition that the override hides.
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  // Resolved once, on the first call, as a function-local static.
  static const Write next_write = next_definition<Write>("write");
  // Zero-length writes and files outside the folder go straight through and are not counted.
  if (size == 0 || !in_budget_folder(fd)) return next_write(fd, data, size);
  // Several threads may write at once: claim the bytes before writing them.
  std::int64_t used = budget.written.load();
  std::int64_t granted = 0;
  do {
    // If the exchange fails, used is reloaded and granted is recomputed. Example: limit 100,
    // written 90, size 30 gives granted 10, written becomes 100, and one refusal is counted. The
    // next write gets granted 0 and fails with ENOSPC.
    granted = std::min<std::int64_t>(static_cast<std::int64_t>(size), budget.limit.load() - used);
    if (granted <= 0) {
      ++budget.refusals;
      errno = ENOSPC;
      return -1;
    }
  } while (!budget.written.compare_exchange_weak(used, used + granted));
  if (granted < static_cast<std::int64_t>(size)) ++budget.refusals;
  const ssize_t result = next_write(fd, data, static_cast<size_t>(granted));
  // Returns the unwritten part of the claim. A result of -1 against a grant of 10 gives all 10
  // back.
  if (result < granted) budget.written -= granted - std::max<ssize_t>(result, 0);
  return result;
}

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync next_fsync = next_definition<Fsync>("fsync");
  // EIO is returned without calling the real fsync, and the failure counts as a refusal.
  if (budget.fail_fsync && in_budget_folder(fd)) {
    ++budget.refusals;
    errno = EIO;
    return -1;
  }
  return next_fsync(fd);
}

namespace kestrel::test {

ScopedDiskBudget::ScopedDiskBudget(const QString& folder, std::int64_t bytes, bool fail_fsync) {
  if (budget.armed.load()) throw std::logic_error("one disk budget at a time");
  // canonicalPath is empty for a folder that does not exist, which leaves only "/" of size 1, and
  // that is rejected. Canonical form also matches the resolved paths that /proc links show.
  const QByteArray path = QFile::encodeName(QDir(folder).canonicalPath() + QLatin1Char('/'));
  if (path.size() <= 1 || static_cast<std::size_t>(path.size()) >= sizeof budget.folder)
    throw std::invalid_argument("the budget's folder must exist");
  // The size check above leaves room for the terminating NUL that is copied here.
  std::memcpy(budget.folder, path.constData(), static_cast<std::size_t>(path.size()) + 1);
  budget.folder_length = static_cast<std::size_t>(path.size());
  budget.fail_fsync = fail_fsync;
  // The counters are reset before armed is set, so no override sees stale totals.
  budget.limit = bytes;
  budget.written = 0;
  budget.refusals = 0;
  budget.armed = true;
}

ScopedDiskBudget::~ScopedDiskBudget() { budget.armed = false; }

std::int64_t ScopedDiskBudget::written() const { return budget.written.load(); }
int ScopedDiskBudget::refusals() const { return budget.refusals.load(); }

}  // namespace kestrel::test
