// A small pseudo-random generator (SplitMix64) for message serials and @Random,
// seeded from the wall clock on first use unless a test seeds it.
#include "platform/random.h"

#include "platform/env.h"

namespace torv {

namespace {

struct tRandomState {
  bool Seeded = false;
  std::uint64_t S = 0;
};

tRandomState& State() {
  static tRandomState R;
  return R;
}

std::uint64_t Next(tEnv& Env) {
  tRandomState& R = State();
  if (!R.Seeded) {
    R.S = static_cast<std::uint64_t>(Env.WallClockNs());
    R.Seeded = true;
  }
  std::uint64_t Z = (R.S += 0x9E3779B97F4A7C15ull);
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
  return Z ^ (Z >> 31);
}

}  // namespace

std::uint32_t RandomBelow(tEnv& Env, std::uint32_t Range) {
  if (Range == 0) return 0;
  std::uint64_t V = Next(Env) >> 32;
  return static_cast<std::uint32_t>((V * Range) >> 32);
}

void RandomSeed(std::uint32_t Seed) {
  State().S = Seed;
  State().Seeded = true;
}

}  // namespace torv
