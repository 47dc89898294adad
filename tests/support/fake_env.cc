// tFakeEnv: faults counted per kind of call, and sleeping that only moves the
// fake clock on.
#include "support/fake_env.h"

#include <fcntl.h>

#include "platform/console.h"
#include "platform/signals.h"

bool tFakeEnv::Fires(tFault& F) {
  if (F.Nth <= 0 || --F.Nth > 0) return false;
  errno = F.Errno;
  return true;
}

bool tFakeEnv::Open(const std::string& Path, int Flags, unsigned Mode, int* Fd) {
  if ((Flags & O_CREAT) != 0 && !CreateSuffix.empty() && Path.size() >= CreateSuffix.size() &&
      Path.compare(Path.size() - CreateSuffix.size(), CreateSuffix.size(), CreateSuffix) == 0) {
    *Fd = -1;
    errno = EACCES;
    return true;
  }
  return PosixEnv().Open(Path, Flags, Mode, Fd);
}

bool tFakeEnv::Write(int Fd, const void* Buf, std::size_t Len, std::uint64_t Offset, bool Append,
                     std::size_t* Put) {
  *Put = 0;
  if (AllWritesFail != 0) {
    errno = AllWritesFail;
    return true;
  }
  if (Fires(Writes)) return true;
  return PosixEnv().Write(Fd, Buf, Len, Offset, Append, Put);
}

bool tFakeEnv::Sync(int Fd) { return Fires(Syncs) || PosixEnv().Sync(Fd); }

bool tFakeEnv::Rename(const std::string& From, const std::string& To) {
  return Fires(Renames) || PosixEnv().Rename(From, To);
}

void tFakeEnv::SleepMs(std::uint32_t Ms) {
  FlushOutput();
  Slept += Ms;
  ++SleepCalls;
}

bool tFakeEnv::SleepUnlessStopped(std::uint32_t Ms) {
  FlushOutput();
  if (StopRequested()) return true;
  Slept += Ms;
  ++SleepCalls;
  return StopRequested();
}
