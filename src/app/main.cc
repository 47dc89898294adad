// The entry point of torv: crash report and stop handlers first, then one run
// of the application; the result is the process exit code.
#include "app/application.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "util/crash_report.h"

using namespace torv;

// The system configuration folder the build was configured with (CMake's
// TORV_SYSCONFDIR).
#ifndef TORV_SYSCONFDIR
#define TORV_SYSCONFDIR "/etc"
#endif

int main(int Argc, char** Argv) {
  InitCrashReport();
  SetProcessArguments(Argc, Argv);
  SetSystemConfigFolder(TORV_SYSCONFDIR);
  InstallStopHandlers();
  AddExitProc(&EmergencyExit);
  return RunApplication();
}
