// The stop handlers in a child process of their own (a caught signal stays
// recorded for the life of the process): the request is recorded with its
// signal, and the POSIX environment's sleeps end at once.
#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/env.h"

namespace torv {

namespace {

TEST(StopHandlers, RecordTheSignalAndCutSleepsShort) {
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    InstallStopHandlers();
    if (StopRequested(CurrentEnv()) || HandledStopSignal() != 0) _exit(1);
    raise(SIGHUP);
    if (!StopRequested(CurrentEnv()) || StopSignal(CurrentEnv()) != SIGHUP || &CurrentEnv() != &PosixEnv()) _exit(2);
    if (!SleepUnlessStopped(CurrentEnv(), 60000)) _exit(3);
    _exit(0);
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: a request before any signal; 2: not recorded; 3: the sleep went on";
}

}  // namespace

}  // namespace torv
