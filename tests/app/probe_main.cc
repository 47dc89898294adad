// torv_probe MODE [BUSYFLAG]: sets up like torv's entry point, takes the busy
// flag as torv does when one is named, then does what MODE says (divzero, null, stack,
// badalloc, exception, leak, clean, stop) so tests can watch the outcome.
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/busy_flag.h"
#include "app/busy_flag_lock.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "util/crash_report.h"

using namespace torv;

namespace {

volatile int Zero = 0;
volatile int Dividend = 1000;
volatile int* volatile NullPointer = nullptr;

__attribute__((no_sanitize("undefined"), noinline)) int DivideByZero() { return Dividend / Zero; }

__attribute__((no_sanitize("undefined"), noinline)) int ReadNull() { return *NullPointer; }

__attribute__((noinline)) int Recurse(int Depth) {
  if (Depth == Zero - 1) return 0;  // never: keeps the recursion finite to the compiler
  volatile char Frame[1024];
  Frame[0] = static_cast<char>(Depth);
  return Recurse(Depth + 1) + Frame[0];
}

void* volatile Kept = nullptr;

}  // namespace

int main(int Argc, char** Argv) {
  InitCrashReport();
  SetProcessArguments(Argc, Argv);
  InstallStopHandlers();
  AddExitProc(&EmergencyExit);
  std::string_view Mode = Argc > 1 ? Argv[1] : "";
  tBusyFlagLock Flag(CurrentEnv());
  if (Argc > 2 && Flag.Take(Argv[2], 0, nullptr) == bftTaken) RememberBusyFlag(CurrentEnv(), Argv[2], Flag.HeldPath());

  if (Mode == "divzero") return DivideByZero();
  if (Mode == "null") return ReadNull();
  if (Mode == "stack") return Recurse(0);
  if (Mode == "badalloc") throw std::bad_alloc();
  if (Mode == "exception") throw std::runtime_error("probe");
  if (Mode == "leak" || Mode == "clean") {
    ResetLeakBaseline();
    std::vector<std::vector<char>> Blocks;
    for (int I = 1; I < 200; ++I) Blocks.emplace_back(static_cast<std::size_t>(I * 37), 'x');
    Blocks.clear();
    Blocks.shrink_to_fit();
    if (Mode == "leak") Kept = ::operator new(1000);
    CheckLeaks();
    return 0;
  }
  if (Mode == "stop") {
    int Code = 0;
    {
      tApplication App(CurrentEnv());
      try {
        ConsoleWriteLine("ready");
        (void)SleepUnlessStopped(CurrentEnv(), 60000);
        App.CheckStop();
        App.Log("not stopped", 2);
      } catch (const tAbortRun& A) {
        Code = A.Code;
      }
      Code = App.Finish(Code);
    }
    CheckLeaks();
    return Code;
  }
  ConsoleWriteLine("unknown mode");
  return 2;
}
