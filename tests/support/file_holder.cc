// tFileHolder: a forked child holding a file open through the platform file layer.
#include "support/file_holder.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/file.h"

// Opens the file in a forked child, so that the open and its sharing mode belong to another
// process. The child reports 1 for success, then waits on a second pipe; the constructor returns
// once the answer is in, and no answer counts as not held.
tFileHolder::tFileHolder(const std::string& Name, int Mode) {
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
    char Ok = F.Open(Name, Mode) ? '0' : '1';
    if (write(Ready[1], &Ok, 1) != 1) _exit(1);
    char C;
    while (read(Done[0], &C, 1) > 0) {
    }
    _exit(0);
  }
  close(Ready[1]);
  close(Done[0]);
  Release = Done[1];
  char Ok = '0';
  if (Child > 0 && read(Ready[0], &Ok, 1) == 1) Held = Ok == '1';
  close(Ready[0]);
}

tFileHolder::~tFileHolder() {
  // End of file on this pipe is what lets the child exit, so it must precede waitpid.
  if (Release >= 0) close(Release);
  if (Child > 0) {
    int Status;
    waitpid(Child, &Status, 0);
  }
}
