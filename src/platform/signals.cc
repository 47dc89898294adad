// Stop requests on POSIX: a sig_atomic_t flag set by the handler. The
// handlers are installed with sigaction(2) itself, once for the process; a
// test's environment answers StopSignal() instead of them.
#include "platform/signals.h"

#include <signal.h>

#include <cstring>
#include <initializer_list>

#include "platform/env.h"

namespace torv {

namespace {

// Turns stop signals into a number that the run polls. The public queries go through CurrentEnv(),
// whose POSIX version reads this flag back with HandledStopSignal, so another installed
// environment can answer differently.
volatile sig_atomic_t StopFlag = 0;

// A later signal overwrites the number; nothing resets it to 0.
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

bool StopRequested(tEnv& Env) { return Env.StopSignal() != 0; }

int StopSignal(tEnv& Env) { return Env.StopSignal(); }

int HandledStopSignal() { return StopFlag; }

bool SleepUnlessStopped(tEnv& Env, std::uint32_t Ms) { return Env.SleepUnlessStopped(Ms); }

}  // namespace torv
