// The process on Linux: arguments as given to main, the environment,
// /proc/self/exe, kill(0).
#include "platform/process.h"

#include <cstdlib>

#include "platform/env.h"

namespace torv {

namespace {
// Argument queries are answered from a count and a pointer that SetProcessArguments stores, so it
// has to run first; until then there are no arguments. Everything else is asked of the tEnv given,
// or of getenv for environment variables.
int ArgCount = 0;
const char* const* ArgValues = nullptr;
}  // namespace

void SetProcessArguments(int Argc, const char* const* Argv) {
  ArgCount = Argc > 0 ? Argc : 0;
  ArgValues = Argv;
}

// Without the test, a count of 0 would give -1.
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

std::string ExecutablePath(tEnv& Env) {
  std::string Path;
  // ReadLink returns true on failure.
  if (!Env.ReadLink("/proc/self/exe", &Path) && !Path.empty()) return Path;
  if (ArgCount > 0 && ArgValues != nullptr && ArgValues[0] != nullptr) return ArgValues[0];
  return {};
}

std::string ExecutablePathTrouble(tEnv& Env) {
  std::string Path;
  if (!Env.ReadLink("/proc/self/exe", &Path) && !Path.empty()) return {};
  return "/proc/self/exe cannot be read (is /proc mounted?)";
}

int ProcessId(tEnv& Env) { return Env.ProcessId(); }

bool RunsAsRoot(tEnv& Env) { return Env.EffectiveUser() == 0; }

bool ProcessExists(tEnv& Env, int Pid) { return Env.ProcessExists(Pid); }

}  // namespace torv
