// Byte-0 write locks of the open file description, and the test for a peer's
// lock, through the installed environment (platform/env.h).
#include "msgbase/base_lock.h"

#include <cerrno>

#include "platform/clock.h"
#include "platform/env.h"

namespace torv {

namespace {

constexpr std::uint32_t kRetryMs = 50;

}  // namespace

bool tBaseWriteLock::Acquire(const tFile& File, std::uint32_t WaitMs) {
  Release();
  const int D = File.Descriptor();
  if (D < 0) return true;
  std::uint32_t Waited = 0;
  for (;;) {
    if (!CurrentEnv().LockRange(D, 0, 1, true)) {
      Fd = D;
      return false;
    }
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || Waited >= WaitMs) return true;
    SleepMs(kRetryMs);
    Waited += kRetryMs;
  }
}

void tBaseWriteLock::Release() {
  if (Fd < 0) return;
  CurrentEnv().UnlockRange(Fd, 0, 1);
  Fd = -1;
}

bool IsBaseByteLocked(std::string_view Name) {
  int D = -1;  // a pipe in its place must not wait
  if (CurrentEnv().Open(ResolvePath(Name), ofRead | ofNoWait, 0, &D)) return false;
  const bool Locked = CurrentEnv().OtherLocksRange(D, 0, 1);
  CurrentEnv().Close(D);
  return Locked;
}

}  // namespace torv
