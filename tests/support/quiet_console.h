// tQuietConsole: standard output goes nowhere while an in-process run prints
// its banner and log lines (its log file tells what it did), and comes back
// when the object ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"

namespace torv {

class tQuietConsole {
 public:
  tQuietConsole() {
    FlushOutput();
    Saved = dup(1);
    const int Null = open("/dev/null", O_WRONLY);
    if (Null >= 0) {
      (void)dup2(Null, 1);
      close(Null);
    }
  }
  ~tQuietConsole() {
    FlushOutput();
    if (Saved >= 0) {
      (void)dup2(Saved, 1);
      close(Saved);
    }
  }
  tQuietConsole(const tQuietConsole&) = delete;
  tQuietConsole& operator=(const tQuietConsole&) = delete;

 private:
  int Saved = -1;
};

}  // namespace torv
