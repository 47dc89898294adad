// The clock: local date and time, a millisecond counter, sleeping, as the
// installed environment (platform/env.h) gives them.
#pragma once

#include <cstdint>

namespace torv {

struct tLocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, Msec = 0;
};

tLocalTime LocalNow();
std::uint32_t MillisecondCounter();  // seconds * 1000 + ms of the system time, wrapping at 32 bits
// The wall clock in nanoseconds since 1970-01-01 00:00 UTC, as file time
// stamps count.
std::int64_t WallClockNs();
void SleepMs(std::uint32_t Ms);  // the buffered output written out first (platform/console.h)

}  // namespace torv
