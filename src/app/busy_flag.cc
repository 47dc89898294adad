// The busy-flag path: the DOS form in a static buffer for messages, the host
// form held as the process's exit file (platform/exit_file.h), which is all
// the signal path needs.
#include "app/busy_flag.h"

#include <cstring>
#include <string>

#include "platform/env.h"
#include "platform/exit_file.h"
#include "platform/file.h"
#include "util/files.h"
#include "util/short_string.h"

namespace torv {

namespace {

char DosName[kShortStringMax + 1];

// Host names longer than the exit file's buffer are not remembered (no flag
// is held then).
void SetHostName(std::string_view Host) {
  ForgetExitFile();
  if (DosName[0] == '\0') return;
  (void)HoldExitFile(Host);
}

}  // namespace

void RememberBusyFlag(tEnv& Env, std::string_view Path, std::string_view Made) {
  ForgetExitFile();
  std::size_t N = Path.size() < kShortStringMax ? Path.size() : kShortStringMax;
  std::memmove(DosName, Path.data(), N);
  DosName[N] = '\0';
  if (Made.empty()) {
    SetHostName(ResolvePath(Env, DosName));
  } else {
    SetHostName(Made);
  }
}

void TakeBusyFlag(tEnv& Env, std::string_view Path) {
  RememberBusyFlag(Env, Path);
  if (!ExitFileHeld()) return;
  // The exit paths need only the path remembered above; when the flag cannot
  // be made, they find nothing to remove.
  (void)MakeEmptyFile(Env, DosName);
  // The file layer may have matched an existing flag in another letter case.
  SetHostName(ResolvePath(Env, DosName));
}

std::string_view BusyFlagPath() { return ExitFileHeld() ? std::string_view(DosName) : std::string_view(); }

void ForgetBusyFlag() { ForgetExitFile(); }

void RemoveBusyFlag() { RemoveExitFile(); }

}  // namespace torv
