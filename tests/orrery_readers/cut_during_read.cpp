#include "cut_during_read.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

struct Armed {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t from = 0;
  std::uint64_t keep = 0;
  bool when_mapped = false;
  bool grow_back = false;
  std::uint64_t size = 0;
  timespec changed{};
  QByteArray path;
};

std::atomic<bool> g_armed{false};
std::atomic<bool> g_happened{false};
std::mutex g_mutex;
Armed g_cut;

// Looks the next definition up once: the sanitizer's interceptor, or the C library's own.
template <class F>
F next_definition(std::atomic<F>& slot, const char* name) {
  F f = slot.load();
  if (!f) {
    f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    slot.store(f);
  }
  return f;
}

// Cuts the file when `fd` is the armed file and `offset` has reached the armed point. The
// caller's errno is kept: the look at the descriptor may fail (pipes cannot seek).
void maybe_cut(int fd, std::uint64_t offset) {
  if (!g_armed.load() || fd < 0) return;
  const int saved_errno = errno;
  struct stat info {};
  const bool known = fstat(fd, &info) == 0;
  errno = saved_errno;
  if (!known) return;
  std::lock_guard lock(g_mutex);
  if (!g_armed.load() || info.st_dev != g_cut.device || info.st_ino != g_cut.inode || offset < g_cut.from) return;
  // A file system that stamps changes with a coarse clock gives a change within the tick of the
  // last one the same time; the program standing in here waits for the tick, as any real one has.
  if (g_cut.grow_back) {
    timespec now{};
    do {
      clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec < g_cut.changed.tv_sec ||
             (now.tv_sec == g_cut.changed.tv_sec && now.tv_nsec <= g_cut.changed.tv_nsec));
  }
  if (truncate(g_cut.path.constData(), static_cast<off_t>(g_cut.keep)) == 0 &&
      (!g_cut.grow_back || truncate(g_cut.path.constData(), static_cast<off_t>(g_cut.size)) == 0))
    g_happened.store(true);
  g_armed.store(false);
}

std::uint64_t position_of(int fd) {
  const int saved_errno = errno;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  errno = saved_errno;
  return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

std::uint64_t position_of(FILE* stream) {
  const int saved_errno = errno;
  const off_t at = ftello(stream);
  errno = saved_errno;
  return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

}  // namespace

// Our own names with the C library's symbols, so that no header's redirection (large-file
// names) or attributes stand in the way.
struct tiff;

extern "C" {
ssize_t cut_read(int, void*, size_t) __asm__("read");
ssize_t cut_pread(int, void*, size_t, off_t) __asm__("pread");
size_t cut_fread(void*, size_t, size_t, FILE*) __asm__("fread");
size_t cut_fread_chk(void*, size_t, size_t, size_t, FILE*) __asm__("__fread_chk");
void* cut_mmap(void*, size_t, int, int, int, off_t) __asm__("mmap");
int TIFFFileno(struct tiff*);
std::int64_t cut_tiff_read_encoded_strip(struct tiff*, std::uint32_t, void*,
                                         std::int64_t) __asm__("TIFFReadEncodedStrip");

ssize_t cut_read(int fd, void* buffer, size_t size) {
  static std::atomic<ssize_t (*)(int, void*, size_t)> next{nullptr};
  if (g_armed.load()) maybe_cut(fd, position_of(fd));
  return next_definition(next, "read")(fd, buffer, size);
}

ssize_t cut_pread(int fd, void* buffer, size_t size, off_t offset) {
  static std::atomic<ssize_t (*)(int, void*, size_t, off_t)> next{nullptr};
  if (g_armed.load()) maybe_cut(fd, static_cast<std::uint64_t>(offset));
  return next_definition(next, "pread")(fd, buffer, size, offset);
}

size_t cut_fread(void* buffer, size_t size, size_t count, FILE* stream) {
  static std::atomic<size_t (*)(void*, size_t, size_t, FILE*)> next{nullptr};
  if (g_armed.load()) maybe_cut(fileno(stream), position_of(stream));
  return next_definition(next, "fread")(buffer, size, count, stream);
}

size_t cut_fread_chk(void* buffer, size_t buffer_size, size_t size, size_t count, FILE* stream) {
  static std::atomic<size_t (*)(void*, size_t, size_t, size_t, FILE*)> next{nullptr};
  if (g_armed.load()) maybe_cut(fileno(stream), position_of(stream));
  return next_definition(next, "__fread_chk")(buffer, buffer_size, size, count, stream);
}

void* cut_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  static std::atomic<void* (*)(void*, size_t, int, int, int, off_t)> next{nullptr};
  void* mapped = next_definition(next, "mmap")(address, length, protection, flags, fd, offset);
  if (mapped != MAP_FAILED && g_armed.load() && g_cut.when_mapped) maybe_cut(fd, UINT64_MAX);
  return mapped;
}

std::int64_t cut_tiff_read_encoded_strip(struct tiff* tif, std::uint32_t strip, void* buffer, std::int64_t size) {
  static std::atomic<std::int64_t (*)(struct tiff*, std::uint32_t, void*, std::int64_t)> next{nullptr};
  if (g_armed.load()) maybe_cut(TIFFFileno(tif), UINT64_MAX);
  return next_definition(next, "TIFFReadEncodedStrip")(tif, strip, buffer, size);
}

}  // extern "C"

namespace kestrel::test {

CutDuringRead::CutDuringRead(const QString& path, std::uint64_t from, std::uint64_t keep, bool when_mapped,
                             bool grow_back) {
  std::lock_guard lock(g_mutex);
  g_cut = Armed{};
  g_cut.path = QFile::encodeName(path);
  struct stat info {};
  if (stat(g_cut.path.constData(), &info) != 0) return;
  g_cut.device = info.st_dev;
  g_cut.inode = info.st_ino;
  g_cut.from = from;
  g_cut.keep = keep;
  g_cut.when_mapped = when_mapped;
  g_cut.grow_back = grow_back;
  g_cut.size = static_cast<std::uint64_t>(info.st_size);
  g_cut.changed = info.st_ctim;
  g_happened.store(false);
  g_armed.store(true);
}

CutDuringRead::~CutDuringRead() { g_armed.store(false); }

bool CutDuringRead::happened() const { return g_happened.load(); }

}  // namespace kestrel::test
