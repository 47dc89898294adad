// tShareHolder: the forked child opens the file, reports through one pipe and
// waits for the other to close.
#include "support/share_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/env.h"
#include "platform/file.h"

namespace torv {

namespace {

// Opens Name the way How says; true when the child now holds it.
bool Take(const std::string& Name, int Arg, tShareHolder::tHow How, tFile& F, int& Fd) {
  if (How == tShareHolder::hwFile) return !F.Open(CurrentEnv(), Name, Arg);
  Fd = open(Name.c_str(), How == tShareHolder::hwPlainOpen ? Arg : O_RDWR);
  if (Fd < 0 || How == tShareHolder::hwPlainOpen) return Fd >= 0;
  struct flock L;
  std::memset(&L, 0, sizeof L);
  L.l_type = F_WRLCK;
  L.l_whence = SEEK_SET;
  L.l_start = Arg;
  L.l_len = 1;
  return fcntl(Fd, F_SETLK, &L) == 0;
}

}  // namespace

tShareHolder::tShareHolder(const std::string& Name, int Arg, tHow How) {
  int Ready[2], Done[2];
  if (pipe2(Ready, O_CLOEXEC) != 0) return;
  if (pipe2(Done, O_CLOEXEC) != 0) {
    close(Ready[0]);
    close(Ready[1]);
    return;
  }
  Child = fork();
  if (Child == 0) {
    close(Ready[0]);
    close(Done[1]);
    tFile F;
    int Fd = -1;
    const char Report = Take(Name, Arg, How, F, Fd) ? '1' : '0';
    if (write(Ready[1], &Report, 1) != 1) _exit(1);
    char C;
    while (read(Done[0], &C, 1) > 0) {
    }
    if (Fd >= 0) close(Fd);
    _exit(0);
  }
  close(Ready[1]);
  close(Done[0]);
  Release = Done[1];
  char Report = '0';
  if (Child > 0 && read(Ready[0], &Report, 1) == 1) Held = Report == '1';
  close(Ready[0]);
}

tShareHolder::~tShareHolder() {
  if (Release >= 0) close(Release);
  if (Child > 0) {
    int Status;
    waitpid(Child, &Status, 0);
  }
}

}  // namespace torv
