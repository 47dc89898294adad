// When the newest message of a base arrived: JAM's date processed, Squish's
// date arrived, a *.msg message file's modification time, and where the base
// keeps no such date the date written. Only headers are read, of the last
// kNewestLooked messages by number.
#pragma once

#include <cstdint>
#include <string_view>

namespace torv {

class tEnv;  // platform/env.h

inline constexpr int kNewestLooked = 64;

enum class tNewestState {
  nsFound,       // When holds the newest arrival
  nsEmpty,       // the base has no message (or no files at all)
  nsUnreadable,  // the base's files are there but cannot be read
};

struct tNewestArrival {
  tNewestState State = tNewestState::nsEmpty;
  // Seconds since 1970 of the local clock; a date after Now counts as Now,
  // and so does a message whose dates cannot be read.
  std::int64_t When = 0;
};

// The newest arrival in the base Spec (a base spec with its type letter),
// Now being the present in the same seconds; the base and its files are
// reached through Env.
tNewestArrival NewestArrival(tEnv& Env, std::string_view Spec, std::int64_t Now);

}  // namespace torv
