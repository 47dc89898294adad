// The exit file's host path in a static buffer, guarded by a sig_atomic_t.
#include "platform/exit_file.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace torv {

namespace {

char HostName[4096];
volatile sig_atomic_t Held = 0;

}  // namespace

bool HoldExitFile(std::string_view HostPath) {
  Held = 0;
  if (HostPath.size() >= sizeof HostName) return true;
  std::memcpy(HostName, HostPath.data(), HostPath.size());
  HostName[HostPath.size()] = '\0';
  Held = 1;
  return false;
}

bool ExitFileHeld() { return Held != 0; }

void ForgetExitFile() { Held = 0; }

void RemoveExitFile() {
  if (!Held) return;
  Held = 0;
  // Called from the emergency exit of a run-time error as well, where only
  // async-signal-safe calls may be made: unlink(2) itself, not tEnv.
  unlink(HostName);
}

}  // namespace torv
