#pragma once
// Splits [0, count) into contiguous chunks worked on by a few threads. For per-element work whose
// result does not depend on how the range is cut; small ranges run on the calling thread.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <type_traits>

namespace orrery {

// How many threads `count` units of work are worth when each thread should get at least
// `min_chunk` of them: one when the work is small, never more than the processors or eight.
inline std::size_t worker_count(std::size_t count, std::size_t min_chunk) {
  const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  return std::max<std::size_t>(1, std::min({hardware, std::size_t{8}, min_chunk ? count / min_chunk : count}));
}

namespace detail {
void run_on_pool(std::size_t helpers, void (*body)(void*), void* context);
}

// Runs `body()` on the calling thread and on up to `helpers` threads of a shared pool that come
// free meanwhile; returns once every copy that started has returned. `body` takes its work from
// shared counters, so a copy that starts late finds none and nobody waits for a thread the
// system has not yet run. `body` must not throw and must touch no Qt or VTK object.
template <class Body>
void run_shared(std::size_t helpers, Body&& body) {
  if (helpers == 0) {
    body();
    return;
  }
  detail::run_on_pool(
      helpers, [](void* context) { (*static_cast<std::remove_reference_t<Body>*>(context))(); }, &body);
}

// `work(begin, end)` must not throw and must touch no Qt or VTK object. Threads take small
// ranges in turn as they come free, so a thread the system holds back delays only the range it
// holds rather than a whole share; `work` may run several times on one thread.
template <class Work>
void parallel_chunks(std::size_t count, std::size_t min_chunk, Work&& work) {
  const std::size_t threads = worker_count(count, min_chunk);
  if (threads <= 1) {
    if (count > 0) work(std::size_t{0}, count);
    return;
  }
  const std::size_t step = std::max<std::size_t>(1, count / (threads * 4));
  std::atomic<std::size_t> next{0};
  run_shared(threads - 1, [&] {
    for (std::size_t begin = next.fetch_add(step); begin < count; begin = next.fetch_add(step))
      work(begin, std::min(count, begin + step));
  });
}

}  // namespace orrery
