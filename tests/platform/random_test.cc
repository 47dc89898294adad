// Tests of the pseudo-random source: a seed repeats the sequence and every value
// stays below its range.
#include "platform/env.h"
#include "platform/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace torv {

namespace {

TEST(RandomTest, SeedRepeatsAndRangeHolds) {
  auto Draw = [] {
    std::vector<std::uint32_t> V;
    for (int I = 0; I < 50; ++I) V.push_back(RandomBelow(CurrentEnv(), 1000));
    return V;
  };
  RandomSeed(42);
  std::vector<std::uint32_t> A = Draw();
  RandomSeed(42);
  EXPECT_EQ(Draw(), A);
  RandomSeed(43);
  EXPECT_NE(Draw(), A);

  EXPECT_EQ(RandomBelow(CurrentEnv(), 0), 0u);
  EXPECT_EQ(RandomBelow(CurrentEnv(), 1), 0u);
  bool Seen[3] = {false, false, false};
  for (int I = 0; I < 200; ++I) {
    std::uint32_t V = RandomBelow(CurrentEnv(), 3);
    ASSERT_LT(V, 3u);
    Seen[V] = true;
  }
  EXPECT_TRUE(Seen[0] && Seen[1] && Seen[2]);
  EXPECT_LT(RandomBelow(CurrentEnv(), 0xFFFFFFFFu), 0xFFFFFFFFu);
}

}  // namespace

}  // namespace torv
