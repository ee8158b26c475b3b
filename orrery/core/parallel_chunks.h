#pragma once
// Splits [0, count) into contiguous chunks worked on by a few threads. For per-element work whose
// result does not depend on how the range is cut; small ranges run on the calling thread.

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace orrery {

// `work(begin, end)` must not throw and must touch no Qt or VTK object.
template <class Work>
void parallel_chunks(std::size_t count, std::size_t min_chunk, Work&& work) {
  const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min({hardware, std::size_t{8}, min_chunk ? count / min_chunk : count});
  if (threads <= 1) {
    if (count > 0) work(std::size_t{0}, count);
    return;
  }
  std::vector<std::jthread> pool;
  pool.reserve(threads - 1);
  const std::size_t step = (count + threads - 1) / threads;
  for (std::size_t t = 1; t < threads; ++t) {
    const std::size_t begin = std::min(count, t * step), end = std::min(count, begin + step);
    pool.emplace_back([&work, begin, end] { work(begin, end); });
  }
  work(std::size_t{0}, std::min(count, step));
}

}  // namespace orrery
