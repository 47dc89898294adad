// Child processes for end-to-end tests: fork, exec, a pipe for the output and a
// generous safety limit so that a hanging child fails its test instead of the run.
#include "support/run_torv.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace torv {

// Runs a program as a child process and collects its output and its exit code or signal. Start
// forks the child with both output streams on one pipe, ReadSome moves piped bytes into Result,
// and WaitForOutput and Wait loop over it, each with its own deadline of LimitMs. A value of -1 in
// Pid or OutFd means there is no child to reap or no pipe to read, and the destructor relies on
// this to clean up the rest.
std::string BuildDir() {
  const char* B = std::getenv("TORV_BUILD_DIR");
  if (B != nullptr && *B != '\0') return B;
  std::error_code Ec;
  std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Ec);
  return Ec ? std::string(".") : Self.parent_path().string();
}

std::string TorvBinary() { return BuildDir() + "/torv"; }

bool tChildProcess::Start(const std::string& Program, const std::vector<std::string>& Args,
                          const std::string& WorkDir, const std::vector<std::string>& ExtraEnv) {
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) return false;
  // The child's environment is this one's, without the variables torv reads
  // (a sysop's TORV_CTL must not steer the tests), with ExtraEnv over it.
  auto NameOf = [](std::string_view E) { return E.substr(0, E.find('=')); };
  std::vector<std::string> Env;
  for (char** E = environ; *E != nullptr; ++E) {
    const std::string_view Name = NameOf(*E);
    // Only inherited entries are filtered, so a TORV_CTL given in ExtraEnv still reaches the
    // child.
    bool Replaced = Name == "TORV_CTL";
    for (const std::string& X : ExtraEnv) Replaced = Replaced || NameOf(X) == Name;
    if (!Replaced) Env.emplace_back(*E);
  }
  for (const std::string& E : ExtraEnv) Env.push_back(E);
  std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  // The pointers are taken once Env is complete, since growing Env could move its strings.
  // Building both arrays before the fork spares the child any allocation.
  std::vector<char*> Envp;
  for (std::string& E : Env) Envp.push_back(E.data());
  Envp.push_back(nullptr);

  Pid = fork();
  if (Pid < 0) {
    close(Pipe[0]);
    close(Pipe[1]);
    return false;
  }
  if (Pid == 0) {
    dup2(Pipe[1], STDOUT_FILENO);
    dup2(Pipe[1], STDERR_FILENO);
    int Null = open("/dev/null", O_RDONLY);
    if (Null >= 0) dup2(Null, STDIN_FILENO);
    if (chdir(WorkDir.c_str()) != 0) _exit(127);
    // A failed chdir or execve shows up as exit code 127, because Start has already returned true
    // in the parent by then.
    execve(Program.c_str(), Argv.data(), Envp.data());
    _exit(127);
  }
  // While the parent held this write end open, reading would never reach end of file.
  close(Pipe[1]);
  OutFd = Pipe[0];
  return true;
}

tChildProcess::~tChildProcess() {
  if (Pid > 0) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
  if (OutFd >= 0) close(OutFd);
}

bool tChildProcess::ReadSome(int TimeoutMs) {
  if (OutFd < 0) return false;
  pollfd P{OutFd, POLLIN, 0};
  int R = poll(&P, 1, TimeoutMs);
  // An interrupted poll counts as progress, so the caller works out the time left and tries again.
  if (R < 0 && errno == EINTR) return true;
  if (R <= 0) return false;
  char Buf[4096];
  ssize_t N = read(OutFd, Buf, sizeof Buf);
  if (N <= 0) {
    close(OutFd);
    OutFd = -1;
    return false;
  }
  Result.Output.append(Buf, static_cast<std::size_t>(N));
  return true;
}

bool tChildProcess::WaitForOutput(std::string_view Text) {
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs);
  // The search covers all output so far, so Text is found even when it is split between two reads.
  while (Result.Output.find(Text) == std::string::npos) {
    auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0 || !ReadSome(static_cast<int>(Left.count()))) return false;
  }
  return true;
}

void tChildProcess::SendSignal(int Sig) {
  if (Pid > 0) kill(Pid, Sig);
}

tRunResult tChildProcess::Wait() {
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LimitMs);
  // The pipe is drained before waitpid, since a child blocked on a full pipe would never exit.
  while (OutFd >= 0) {
    auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0) {
      Result.TimedOut = true;
      break;
    }
    ReadSome(static_cast<int>(Left.count()));
  }
  if (Pid > 0) {
    if (Result.TimedOut) kill(Pid, SIGKILL);
    int Status = 0;
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(Status)) Result.ExitCode = WEXITSTATUS(Status);
    if (WIFSIGNALED(Status)) Result.Signal = WTERMSIG(Status);
    // The pid may be reused once reaped, so the destructor must not signal it.
    Pid = -1;
  }
  return Result;
}

tRunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args, const std::string& WorkDir,
                      const std::vector<std::string>& ExtraEnv, int SafetyLimitMs) {
  tChildProcess C(SafetyLimitMs);
  if (!C.Start(Program, Args, WorkDir, ExtraEnv)) return tRunResult{};
  return C.Wait();
}

tRunResult RunTorv(const std::vector<std::string>& Args, const std::string& WorkDir, int SafetyLimitMs) {
  return RunProgram(TorvBinary(), Args, WorkDir, {}, SafetyLimitMs);
}

bool KillTorvAfter(const std::vector<std::string>& Args, const std::string& WorkDir, std::string_view Mark,
                   int DelayUs) {
  tChildProcess Child;
  if (!Child.Start(TorvBinary(), Args, WorkDir)) return false;
  (void)Child.WaitForOutput(Mark);
  std::this_thread::sleep_for(std::chrono::microseconds(DelayUs));
  // If torv has already ended, it is still unreaped until Wait, so the signal cannot hit another
  // process.
  Child.SendSignal(SIGKILL);
  (void)Child.Wait();
  return true;
}

}  // namespace torv
