// tShareHolder: the forked child opens the file, reports through one pipe and
// waits for the other to close.
#include "support/share_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file.h"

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
    bool Ok;
    if (How == hwFile) {
      Ok = !F.Open(Name, Arg);
    } else {
      Fd = open(Name.c_str(), Arg);
      Ok = Fd >= 0;
    }
    const char Report = Ok ? '1' : '0';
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
