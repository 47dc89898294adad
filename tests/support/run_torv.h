// Running torv (or a test helper program) as a child process in a directory of
// its own: standard output captured, exit code or signal reported.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torv {

struct tRunResult {
  int ExitCode = -1;  // -1 when the child did not exit normally
  int Signal = 0;     // the signal that ended it, 0 when it exited
  bool TimedOut = false;
  std::string Output;  // standard output and standard error, in order
};

// The build directory: $TORV_BUILD_DIR, or else the directory of the running
// test executable (the test programs are built beside torv).
std::string BuildDir();
// BuildDir() + "/torv".
std::string TorvBinary();

// How long a child may run before it is killed and reported as TimedOut.
inline constexpr int kDefaultSafetyLimitMs = 120000;

// A started child; its output is read through a pipe.
class tChildProcess {
 public:
  explicit tChildProcess(int SafetyLimitMs = kDefaultSafetyLimitMs) : LimitMs(SafetyLimitMs) {}
  // Starts Program with Args in WorkDir, in this process's environment less
  // TORV_CTL, with the ExtraEnv entries ("NAME=value") set over it. False when
  // the child could not be started.
  bool Start(const std::string& Program, const std::vector<std::string>& Args, const std::string& WorkDir,
             const std::vector<std::string>& ExtraEnv = {});
  ~tChildProcess();
  // Reads output until it contains Text; false at end of output or after the
  // safety limit (the child is then killed).
  bool WaitForOutput(std::string_view Text);
  void SendSignal(int Sig);
  // Reads the rest of the output and reaps the child. A child still running
  // after the safety limit is killed and reported as TimedOut.
  tRunResult Wait();

 private:
  bool ReadSome(int TimeoutMs);
  int LimitMs;
  int Pid = -1;
  int OutFd = -1;
  tRunResult Result;
};

tRunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args, const std::string& WorkDir,
                      const std::vector<std::string>& ExtraEnv = {}, int SafetyLimitMs = kDefaultSafetyLimitMs);
tRunResult RunTorv(const std::vector<std::string>& Args, const std::string& WorkDir,
                   int SafetyLimitMs = kDefaultSafetyLimitMs);
// Starts torv with Args in WorkDir, waits until its output holds Mark (or it
// ends), DelayUs microseconds more, and kills it with SIGKILL: a run cut at a
// moment of its work. False when torv could not be started.
bool KillTorvAfter(const std::vector<std::string>& Args, const std::string& WorkDir, std::string_view Mark,
                   int DelayUs);

}  // namespace torv
