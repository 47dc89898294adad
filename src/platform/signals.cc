// Stop requests on POSIX: a sig_atomic_t flag set by the handler.
#include "platform/signals.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/console.h"

namespace {

volatile sig_atomic_t StopFlag = 0;

void OnStopSignal(int Sig) { StopFlag = Sig; }

}  // namespace

void InstallStopHandlers() {
  struct sigaction Sa;
  std::memset(&Sa, 0, sizeof Sa);
  Sa.sa_handler = OnStopSignal;
  sigemptyset(&Sa.sa_mask);
  Sa.sa_flags = 0;
  for (int Sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(Sig, &Sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return StopFlag != 0; }

int StopSignal() { return StopFlag; }

void ClearStopRequestForTesting() { StopFlag = 0; }

bool SleepUnlessStopped(std::uint32_t Ms) {
  FlushOutput();  // a waiting run shows what it waits for
  // Slices keep the reaction short even when the signal arrives between the
  // check and the start of nanosleep.
  constexpr std::uint32_t kSliceMs = 100;
  while (Ms > 0) {
    if (StopRequested()) return true;
    std::uint32_t Part = Ms < kSliceMs ? Ms : kSliceMs;
    timespec Req{};
    Req.tv_sec = static_cast<time_t>(Part / 1000);
    Req.tv_nsec = static_cast<long>(Part % 1000) * 1000000L;
    timespec Rem{};
    while (nanosleep(&Req, &Rem) != 0 && errno == EINTR) {
      if (StopRequested()) return true;
      Req = Rem;
    }
    Ms -= Part;
  }
  return StopRequested();
}
