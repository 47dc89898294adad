// tByteLockHolder: a real second process that holds a POSIX write lock
// (F_SETLK) on byte 0 of a file, as JAM and Squish software does while it
// changes a base, until Release or destruction.
#pragma once

#include <sys/types.h>

#include <string>

class tByteLockHolder {
 public:
  // Starts the child and waits until it has taken the lock (or failed to).
  explicit tByteLockHolder(const std::string& Name);
  ~tByteLockHolder() { Release(); }
  tByteLockHolder(const tByteLockHolder&) = delete;
  tByteLockHolder& operator=(const tByteLockHolder&) = delete;

  bool Holding() const { return Held; }
  // Lets the child end and waits for it.
  void Release();

 private:
  pid_t Child = -1;
  int Release_ = -1;  // closing it lets the child end
  bool Held = false;
};
