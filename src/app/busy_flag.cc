// The busy-flag path in static buffers: the DOS form for messages and the host
// form for unlink(2), which is all the signal path needs.
#include "app/busy_flag.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/file.h"
#include "util/files.h"
#include "util/short_string.h"

namespace torv {

namespace {

char DosName[kShortStringMax + 1];
char HostName[4096];
volatile sig_atomic_t Held = 0;

}  // namespace

namespace {

// Host names longer than the buffer are not remembered (no flag is held then).
void SetHostName(std::string_view Host) {
  Held = 0;
  if (DosName[0] == '\0' || Host.size() >= sizeof HostName) return;
  std::memcpy(HostName, Host.data(), Host.size());
  HostName[Host.size()] = '\0';
  Held = 1;
}

}  // namespace

void RememberBusyFlag(std::string_view Path, std::string_view Made) {
  Held = 0;
  std::size_t N = Path.size() < kShortStringMax ? Path.size() : kShortStringMax;
  std::memmove(DosName, Path.data(), N);
  DosName[N] = '\0';
  if (Made.empty()) {
    SetHostName(ResolvePath(DosName));
  } else {
    SetHostName(Made);
  }
}

void TakeBusyFlag(std::string_view Path) {
  RememberBusyFlag(Path);
  if (!Held) return;
  // The exit paths need only the path remembered above; when the flag cannot
  // be made, they find nothing to remove.
  (void)MakeEmptyFile(DosName);
  // The file layer may have matched an existing flag in another letter case.
  SetHostName(ResolvePath(DosName));
}

std::string_view BusyFlagPath() { return Held ? std::string_view(DosName) : std::string_view(); }

void ForgetBusyFlag() { Held = 0; }

void RemoveBusyFlag() {
  if (!Held) return;
  Held = 0;
  unlink(HostName);
}

}  // namespace torv
