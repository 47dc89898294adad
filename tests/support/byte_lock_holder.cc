// tByteLockHolder: a forked child holding a process-associated lock on byte 0.
#include "support/byte_lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

// Takes a write lock on byte 0 from a forked child, because POSIX record locks belong to a process
// and would not conflict with the test's own. The child answers y or n through one pipe, then
// blocks reading the other until Release closes its write end. The constructor waits for that
// answer, so Held is settled when it returns.
tByteLockHolder::tByteLockHolder(const std::string& Name) {
  int ToChild[2], FromChild[2];
  if (pipe2(ToChild, O_CLOEXEC) != 0) return;
  if (pipe2(FromChild, O_CLOEXEC) != 0) {
    close(ToChild[0]);
    close(ToChild[1]);
    return;
  }
  Child = fork();
  if (Child == 0) {
    close(ToChild[1]);
    close(FromChild[0]);
    const int Fd = open(Name.c_str(), O_RDWR);
    struct flock L;
    std::memset(&L, 0, sizeof L);
    L.l_type = F_WRLCK;
    L.l_whence = SEEK_SET;
    L.l_start = 0;
    L.l_len = 1;
    char C = (Fd >= 0 && fcntl(Fd, F_SETLK, &L) == 0) ? 'y' : 'n';
    (void)!write(FromChild[1], &C, 1);
    (void)!read(ToChild[0], &C, 1);  // returns when the parent closes its end
    _exit(0);
  }
  close(ToChild[0]);
  close(FromChild[1]);
  char C = 'n';
  if (Child > 0 && read(FromChild[0], &C, 1) == 1) Held = C == 'y';
  close(FromChild[0]);
  Release_ = ToChild[1];
}

void tByteLockHolder::Release() {
  // Closing the pipe comes before waitpid: the child exits only on end of file, so waiting first
  // would hang.
  if (Release_ >= 0) close(Release_);
  Release_ = -1;
  if (Child > 0) {
    int Status = 0;
    (void)waitpid(Child, &Status, 0);
  }
  Child = -1;
  Held = false;
}
