// Taking FastEcho's busy flag: a fresh or stale flag is taken, one another
// process holds is waited for, and a held flag is seen as held by others.
#include "app/busy_flag_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "support/fake_env.h"
#include "support/scratch_dir.h"
#include "support/share_holder.h"

namespace torv {

namespace {

TEST(BusyFlagLock, TakesFreeOrStaleFlagAndWaitsForAHolder) {
  struct tCase {
    const char* Name;
    bool Stale;             // the file exists beforehand, nobody holds it
    int Holder;             // 0 none, 1 plain open(2), 2 deny-none tFile open
    std::uint32_t MaxWait;  // milliseconds
    tBusyFlagTake Want;
    int WantWaitCalls;
  };
  const tCase Cases[] = {
      {"new flag in a new directory", false, 0, 0, bftTaken, 0},
      {"stale flag", true, 0, 0, bftTaken, 0},
      {"plain open by another process", true, 1, 0, bftHeld, 0},
      {"tFile open by another process", true, 2, tBusyFlagLock::kPollMs, bftHeld, 1},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    tScratchDir Dir;
    std::string Flag = Dir / "sem/febusy.0";
    if (C.Stale) PutFile(Flag, "old");
    std::unique_ptr<tShareHolder> Holder;
    if (C.Holder == 1) Holder = std::make_unique<tShareHolder>(Flag, O_RDONLY, tShareHolder::hwPlainOpen);
    if (C.Holder == 2) Holder = std::make_unique<tShareHolder>(Flag, kAccessRead + kDenyNone);
    if (Holder) {
      ASSERT_TRUE(Holder->Holding());
    }
    tBusyFlagLock Lock(CurrentEnv());
    int WaitCalls = 0;
    EXPECT_EQ(Lock.Take(Flag, C.MaxWait, [&] { ++WaitCalls; }), C.Want);
    EXPECT_EQ(WaitCalls, C.WantWaitCalls);
    EXPECT_EQ(Lock.Holding(), C.Want == bftTaken);
    // A taken flag is emptied; a held one is left as its holder made it.
    EXPECT_EQ(GetFile(Flag), C.Want == bftTaken ? "" : "old");
  }
}

TEST(BusyFlagLock, HeldFlagIsSeenByAnotherProcess) {
  tScratchDir Dir;
  std::string Flag = Dir / "febusy.0";
  tBusyFlagLock Lock(CurrentEnv());
  ASSERT_EQ(Lock.Take(Flag, 0, nullptr), bftTaken);
  {
    // The child inherits the lock's descriptors, so it must end before Release.
    tShareHolder Other(Flag, kAccessRead + kDenyNone);
    EXPECT_FALSE(Other.Holding());
  }
  Lock.Release();
  tShareHolder After(Flag, kAccessRead + kDenyNone);
  EXPECT_TRUE(After.Holding());
}

TEST(BusyFlagLock, FailsWhereNoFileCanBeMadeAndStopsOnRequest) {
  tScratchDir Dir;
  PutFile(Dir / "plain", "x");
  tBusyFlagLock Lock(CurrentEnv());
  EXPECT_EQ(Lock.Take(Dir / "plain/febusy.0", 1000, nullptr), bftFailed);

  std::string Flag = Dir / "febusy.0";
  PutFile(Flag, "");
  tShareHolder Holder(Flag, O_RDONLY, tShareHolder::hwPlainOpen);
  ASSERT_TRUE(Holder.Holding());
  tInstalledFakeEnv Env;
  Env.RequestStop(SIGTERM);
  tBusyFlagLock Stopping(Env);
  EXPECT_EQ(Stopping.Take(Flag, 60000, nullptr), bftStopped);
  EXPECT_EQ(Env.SleptMs(), 0u);
}

}  // namespace

}  // namespace torv
