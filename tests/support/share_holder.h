// tShareHolder: a real second process that keeps a file open, either through
// tFile with a DOS access + sharing code, with a plain open(2) that takes no
// locks at all, or with a POSIX write lock on one byte (as JAM and Squish
// software holds while it changes a base), until the holder is destroyed.
#pragma once

#include <sys/types.h>

#include <string>

namespace torv {

class tShareHolder {
 public:
  enum tHow { hwFile, hwPlainOpen, hwByteLock };
  // Starts the child and waits until it has opened Name (or failed). For
  // hwFile, Arg is the tFile open mode; for hwPlainOpen, the open(2) flags; for
  // hwByteLock, the offset of the byte the child opens read/write and locks
  // with F_SETLK.
  tShareHolder(const std::string& Name, int Arg, tHow How = hwFile);
  ~tShareHolder();
  tShareHolder(const tShareHolder&) = delete;
  tShareHolder& operator=(const tShareHolder&) = delete;

  // True when the child holds the file open (and, for hwByteLock, the lock).
  bool Holding() const { return Held; }

 private:
  pid_t Child = -1;
  int Release = -1;  // closing it lets the child end
  bool Held = false;
};

}  // namespace torv
