/*
 * Runs kestrel::smp_for over several range lengths and grain sizes, checking that the callback's
 * pieces cover each index exactly once and are not much shorter than the grain, that an empty
 * range makes no call, and that the SMP backend reports TBB.
 */
#include "skin_shading/smp_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(SmpFor, EveryIndexIsWorkedOnExactlyOnceInPiecesOfAtLeastTheGrain) {
  for (std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, std::size_t{100003}}) {
    for (std::size_t grain : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{5000}}) {
      SCOPED_TRACE(std::to_string(count) + " by " + std::to_string(grain));
      // One atomic counter per index, because pieces may run at the same time on different
      // threads.
      auto seen = std::make_unique<std::atomic<int>[]>(count);
      std::atomic<std::size_t> short_pieces = 0;
      kestrel::smp_for(count, grain, [&](std::size_t begin, std::size_t end) {
        // Below half the grain a piece is short unless it ends the range: with count 7 and grain
        // 64 the single piece [0, 7) ends at count, and grain 0 never counts as short.
        if (end - begin < grain / 2 && end != count) ++short_pieces;
        for (std::size_t i = begin; i < end; ++i) ++seen[i];
      });
      int wrong = 0;
      for (std::size_t i = 0; i < count; ++i) wrong += seen[i].load() != 1;
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(short_pieces.load(), 0u);
    }
  }
}

TEST(SmpFor, NothingToDoCallsNothingAndAShortRangeIsOnePiece) {
  int calls = 0;
  kestrel::smp_for(0, 10, [&](std::size_t, std::size_t) { ++calls; });
  EXPECT_EQ(calls, 0);
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  kestrel::smp_for(10, 10, [&](std::size_t begin, std::size_t end) { pieces.emplace_back(begin, end); });
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0], (std::pair<std::size_t, std::size_t>{0, 10}));
}

// The extraction's stages are threaded only with a threaded backend; Debian's VTK 9.1 defaults
// to TBB.
TEST(SmpFor, DebiansVtkRunsOnTbb) { EXPECT_STREQ(kestrel::smp_backend(), "TBB"); }

}  // namespace
