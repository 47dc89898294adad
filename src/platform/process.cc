// The process on Linux: arguments as given to main, the environment,
// /proc/self/exe, kill(0).
#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <climits>

namespace torv {

namespace {
int ArgCount = 0;
const char* const* ArgValues = nullptr;
}  // namespace

void SetProcessArguments(int Argc, const char* const* Argv) {
  ArgCount = Argc > 0 ? Argc : 0;
  ArgValues = Argv;
}

int ArgumentCount() { return ArgCount > 1 ? ArgCount - 1 : 0; }

std::string_view Argument(int I) {
  if (I < 1 || I >= ArgCount || ArgValues == nullptr || ArgValues[I] == nullptr) return {};
  return ArgValues[I];
}

std::optional<std::string> EnvironmentVariable(const char* Name) {
  const char* Value = std::getenv(Name);
  if (Value == nullptr) return std::nullopt;
  return std::string(Value);
}

std::string ExecutablePath() {
  char Buf[PATH_MAX];
  ssize_t N = readlink("/proc/self/exe", Buf, sizeof Buf);
  if (N > 0 && static_cast<std::size_t>(N) < sizeof Buf) return std::string(Buf, static_cast<std::size_t>(N));
  if (ArgCount > 0 && ArgValues != nullptr && ArgValues[0] != nullptr) return ArgValues[0];
  return {};
}

std::string ExecutablePathTrouble() {
  char Buf[PATH_MAX];
  ssize_t N = readlink("/proc/self/exe", Buf, sizeof Buf);
  if (N > 0 && static_cast<std::size_t>(N) < sizeof Buf) return {};
  return "/proc/self/exe cannot be read (is /proc mounted?)";
}

int ProcessId() { return static_cast<int>(getpid()); }

bool RunsAsRoot() { return geteuid() == 0; }

bool ProcessExists(int Pid) {
  if (Pid <= 0) return false;
  return kill(static_cast<pid_t>(Pid), 0) == 0 || errno != ESRCH;
}

}  // namespace torv
