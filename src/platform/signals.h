// Requests to stop (SIGINT, SIGTERM, SIGHUP): the handler only records the
// request; the run checks StopRequested() at safe points and ends there.
#pragma once

#include <cstdint>

namespace torv {

class tEnv;  // platform/env.h

// Installs the handlers (without SA_RESTART, so a wait is cut short), and
// ignores SIGPIPE: a closed standard output must not end a run holding the
// busy flag (writes then just fail).
void InstallStopHandlers();
// Asked of the environment given (platform/env.h); the POSIX one answers
// with what the handlers recorded (HandledStopSignal).
bool StopRequested(tEnv& Env);
int StopSignal(tEnv& Env);  // the signal that asked to stop, 0 when none
int HandledStopSignal();  // the last stop signal the handlers caught, 0 when none
// Writes out the buffered output (FlushOutput, platform/console.h), then
// sleeps Ms milliseconds unless a stop is requested before or during the
// sleep; true when it ended because of a stop request. The environment given
// environment sleeps (platform/env.h).
[[nodiscard]] bool SleepUnlessStopped(tEnv& Env, std::uint32_t Ms);

}  // namespace torv
