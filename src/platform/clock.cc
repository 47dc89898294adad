// The clock of the environment given (platform/env.h).
#include "platform/clock.h"

#include "platform/env.h"

namespace torv {

tLocalTime LocalNow(tEnv& Env) { return Env.LocalNow(); }

std::uint32_t MillisecondCounter(tEnv& Env) { return Env.MillisecondCounter(); }

std::int64_t WallClockNs(tEnv& Env) { return Env.WallClockNs(); }

void SleepMs(tEnv& Env, std::uint32_t Ms) { Env.SleepMs(Ms); }

}  // namespace torv
