/*
 * Sends each FileIO reader call to one process-wide reader provider, kept in a shared pointer
 * behind a mutex. install_provider swaps in the new provider under the lock and returns the old
 * one, which is how ScopedReaderProvider restores it. Each read takes its own pointer copy through
 * require_provider, so the provider it calls outlives any replacement made meanwhile; with none
 * installed it throws std::runtime_error.
 */
#include "orrery/utils/file_io.h"

#include <mutex>
#include <stdexcept>

namespace orrery {

namespace {

// Held only while the pointer is copied or swapped, never during a read itself.
std::mutex g_provider_mutex;
std::shared_ptr<FileReaderProvider> g_provider;

// The provider is taken by reference count, so replacing it while a read runs is safe.
std::shared_ptr<FileReaderProvider> require_provider() {
  auto provider = FileIO::provider();
  if (!provider) throw std::runtime_error("No file reader provider is installed");
  return provider;
}

}  // namespace

std::shared_ptr<FileReaderProvider> FileIO::install_provider(std::shared_ptr<FileReaderProvider> provider) {
  std::lock_guard lock(g_provider_mutex);
  // The swap leaves the replaced provider in the parameter, so it is returned as is; that is null
  // when none was installed.
  std::swap(g_provider, provider);
  return provider;
}

std::shared_ptr<FileReaderProvider> FileIO::provider() {
  std::lock_guard lock(g_provider_mutex);
  return g_provider;
}

std::optional<NdArray> FileIO::read_foct_file(const QString& path) { return require_provider()->read_foct_file(path); }
std::optional<NdArray> FileIO::read_ioct_file(const QString& path) { return require_provider()->read_ioct_file(path); }
std::optional<NdArray> FileIO::read_octa_file(const QString& path) { return require_provider()->read_octa_file(path); }
std::optional<NdArray> FileIO::read_ssada_file(const QString& path) {
  return require_provider()->read_ssada_file(path);
}
std::optional<NdArray> FileIO::read_mat_oct_file(const QString& path) {
  return require_provider()->read_mat_oct_file(path);
}
ReadResult FileIO::read_mat_file(const QString& path) { return require_provider()->read_mat_file(path); }
ReadResult FileIO::read_orb_file(const QString& path) { return require_provider()->read_orb_file(path); }
StackImage FileIO::read_stack_image_file(const QString& path) {
  return require_provider()->read_stack_image_file(path);
}
std::optional<NdArray> FileIO::read_dicom_file(const QString& path, const DicomReadOptions& options) {
  return require_provider()->read_dicom_file(path, options);
}

}  // namespace orrery
