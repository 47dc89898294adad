// The pseudo-random source for message serials and @Random.
#pragma once

#include <cstdint>

namespace torv {

class tEnv;  // platform/env.h

// A value in 0 .. Range-1 (0 when Range is 0).
std::uint32_t RandomBelow(tEnv& Env, std::uint32_t Range);
void RandomSeed(std::uint32_t Seed);  // tests: make the sequence repeatable

}  // namespace torv
