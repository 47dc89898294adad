// The clock on POSIX: local time through localtime_r, a wall-clock millisecond
// counter, nanosleep, and the fixed time tests can set.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>
#include <optional>

#include "platform/console.h"

namespace {

std::optional<tLocalTime>& FixedNow() {
  static std::optional<tLocalTime> Fixed;
  return Fixed;
}

timespec WallClock() {
  timespec Ts{};
  clock_gettime(CLOCK_REALTIME, &Ts);
  return Ts;
}

}  // namespace

tLocalTime LocalNow() {
  if (FixedNow()) return *FixedNow();
  timespec Ts = WallClock();
  std::tm Tm{};
  tLocalTime T;
  if (localtime_r(&Ts.tv_sec, &Tm) == nullptr) return T;
  T.Year = Tm.tm_year + 1900;
  T.Month = Tm.tm_mon + 1;
  T.Day = Tm.tm_mday;
  T.Hour = Tm.tm_hour;
  T.Min = Tm.tm_min;
  T.Sec = Tm.tm_sec > 59 ? 59 : Tm.tm_sec;  // a leap second stays a valid time
  T.Msec = static_cast<int>(Ts.tv_nsec / 1000000);
  return T;
}

std::uint32_t MillisecondCounter() {
  timespec Ts = WallClock();
  return static_cast<std::uint32_t>(Ts.tv_sec) * 1000u + static_cast<std::uint32_t>(Ts.tv_nsec / 1000000);
}

void SleepMs(std::uint32_t Ms) {
  FlushOutput();  // a waiting run shows what it waits for
  // A signal that is handled cuts the sleep short (nanosleep returns EINTR), so
  // a caller waiting in a loop can notice a request to stop.
  timespec Req{};
  Req.tv_sec = static_cast<time_t>(Ms / 1000);
  Req.tv_nsec = static_cast<long>(Ms % 1000) * 1000000L;
  nanosleep(&Req, nullptr);
}

void SetLocalNowForTesting(const tLocalTime* T) {
  if (T != nullptr) {
    FixedNow() = *T;
  } else {
    FixedNow().reset();
  }
}
