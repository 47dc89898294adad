// The clock of the installed environment (platform/env.h).
#include "platform/clock.h"

#include "platform/env.h"

namespace torv {

tLocalTime LocalNow() { return CurrentEnv().LocalNow(); }

std::uint32_t MillisecondCounter() { return CurrentEnv().MillisecondCounter(); }

std::int64_t WallClockNs() { return CurrentEnv().WallClockNs(); }

void SleepMs(std::uint32_t Ms) { CurrentEnv().SleepMs(Ms); }

}  // namespace torv
