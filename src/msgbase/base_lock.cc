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
    if (!File.Env().LockRange(D, 0, 1, true)) {
      Fd = D;
      Environment = &File.Env();
      return false;
    }
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || Waited >= WaitMs) return true;
    SleepMs(File.Env(), kRetryMs);
    Waited += kRetryMs;
  }
}

void tBaseWriteLock::Release() {
  if (Fd < 0) return;
  Environment->UnlockRange(Fd, 0, 1);
  Fd = -1;
}

bool IsBaseByteLocked(tEnv& Env, std::string_view Name) {
  int D = -1;  // a pipe in its place must not wait
  if (Env.Open(ResolvePath(Env, Name), ofRead | ofNoWait, 0, &D)) return false;
  const bool Locked = Env.OtherLocksRange(D, 0, 1);
  Env.Close(D);
  return Locked;
}

}  // namespace torv
