// The shared threads behind the threaded kernels: every unit of work runs exactly once, work
// started from inside other work completes, and a forked child still gets its work done.

#include "orrery/core/parallel_chunks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

std::vector<int> visits(std::size_t count, std::size_t min_chunk) {
  std::vector<std::atomic<int>> hits(count);
  orrery::parallel_chunks(count, min_chunk, [&](std::size_t begin, std::size_t end) {
    ASSERT_LE(begin, end);
    ASSERT_LE(end, count);
    for (std::size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
  });
  std::vector<int> out;
  for (const auto& hit : hits) out.push_back(hit.load());
  return out;
}

TEST(ParallelChunks, EveryUnitRunsExactlyOnceWhateverTheCount) {
  for (const auto& [count, min_chunk] :
       std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 1}, {7, 2}, {33, 1}, {1000, 4}, {4097, 2}}) {
    EXPECT_EQ(visits(count, min_chunk), std::vector<int>(count, 1)) << count;
  }
}

TEST(ParallelChunks, WorkStartedFromInsideWorkCompletes) {
  std::atomic<int> inner{0};
  orrery::parallel_chunks(16, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      orrery::parallel_chunks(64, 1, [&](std::size_t b, std::size_t e) { inner += static_cast<int>(e - b); });
  });
  EXPECT_EQ(inner.load(), 16 * 64);
}

TEST(ParallelChunks, AForkedChildRunsItsWorkWithoutTheParentsThreads) {
  EXPECT_EQ(visits(500, 1), std::vector<int>(500, 1));  // the shared threads exist before the fork
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(visits(500, 1) == std::vector<int>(500, 1) ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
