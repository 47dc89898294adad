// The crash and leak report: exit procedures run at every process end, a report
// of run-time errors (fatal signals, uncaught exceptions) with an error number,
// and a report of heap bytes still in use at the end of the run.
#pragma once

#include <cstdint>
#include <string_view>

namespace torv {

// Who the user is asked to report a crash to (last line of the report).
inline constexpr std::string_view kMakerContact = "the Torvane developers";

using tExitProc = void (*)();

// Installs the exit hook, the fatal-signal handlers (on an alternate stack) and
// the terminate handler, and takes the heap baseline. Call first thing in main.
void InitCrashReport();
// Appends Proc to the procedures the exit hook calls (first registered first).
// A procedure must be safe to call from a signal handler: it may run in one.
void AddExitProc(tExitProc Proc);

// Heap bytes in use now, as the leak check counts them.
std::int64_t HeapBytesInUse();
void ResetLeakBaseline();
// Writes "memory leak is N byte(s)." when more bytes are in use than at the baseline.
void CheckLeaks();

// True while the process is ending because of a run-time error.
bool RunTimeErrorPending();
// The text for an error number ("division by zero."), "unknown error." for others.
const char* RunTimeErrorText(int Code);
// Ends the process as a run-time error: exit procedures, report, exit code Code.
[[noreturn]] void RunTimeError(int Code, std::uintptr_t Address);

}  // namespace torv
