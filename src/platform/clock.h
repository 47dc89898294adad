// The clock: local date and time, a millisecond counter, sleeping, as the
// environment (platform/env.h) given to each call gives them.
#pragma once

#include <cstdint>

namespace torv {

class tEnv;  // platform/env.h

struct tLocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, Msec = 0;
};

tLocalTime LocalNow(tEnv& Env);
std::uint32_t MillisecondCounter(tEnv& Env);  // seconds * 1000 + ms of the system time, wrapping at 32 bits
// The wall clock in nanoseconds since 1970-01-01 00:00 UTC, as file time
// stamps count.
std::int64_t WallClockNs(tEnv& Env);
void SleepMs(tEnv& Env, std::uint32_t Ms);  // the buffered output written out first (platform/console.h)

}  // namespace torv
