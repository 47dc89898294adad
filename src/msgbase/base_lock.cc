// Byte-0 write locks with F_OFD_SETLK, and the test for a peer's lock.
#include "msgbase/base_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"

namespace {

constexpr std::uint32_t kRetryMs = 50;

struct flock ByteZero(short Type) {
  struct flock L;
  std::memset(&L, 0, sizeof L);
  L.l_type = Type;
  L.l_whence = SEEK_SET;
  L.l_start = 0;
  L.l_len = 1;
  return L;
}

}  // namespace

bool tBaseWriteLock::Acquire(const tFile& File, std::uint32_t WaitMs) {
  Release();
  const int D = File.Descriptor();
  if (D < 0) return true;
  std::uint32_t Waited = 0;
  for (;;) {
    struct flock L = ByteZero(F_WRLCK);
    if (fcntl(D, F_OFD_SETLK, &L) == 0) {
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
  struct flock L = ByteZero(F_UNLCK);
  (void)fcntl(Fd, F_OFD_SETLK, &L);
  Fd = -1;
}

bool IsBaseByteLocked(std::string_view Name) {
  const std::string Host = ResolvePath(Name);
  const int D = open(Host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe in its place must not wait
  if (D < 0) return false;
  struct flock L = ByteZero(F_WRLCK);
  const bool Locked = fcntl(D, F_OFD_GETLK, &L) == 0 && L.l_type != F_UNLCK;
  close(D);
  return Locked;
}
