// Requests to stop (SIGINT, SIGTERM, SIGHUP): the handler only records the
// request; the run checks StopRequested() at safe points and ends there.
#pragma once

#include <cstdint>

namespace torv {

// Installs the handlers (without SA_RESTART, so a wait is cut short), and
// ignores SIGPIPE: a closed standard output must not end a run holding the
// busy flag (writes then just fail).
void InstallStopHandlers();
// Asked of the installed environment (platform/env.h); the POSIX one answers
// with what the handlers recorded (HandledStopSignal).
bool StopRequested();
int StopSignal();  // the signal that asked to stop, 0 when none
int HandledStopSignal();  // the last stop signal the handlers caught, 0 when none
// Writes out the buffered output (FlushOutput, platform/console.h), then
// sleeps Ms milliseconds unless a stop is requested before or during the
// sleep; true when it ended because of a stop request. The installed
// environment sleeps (platform/env.h).
[[nodiscard]] bool SleepUnlessStopped(std::uint32_t Ms);

}  // namespace torv
