// tShareHolder: a real second process that keeps a file open, either through
// tFile with a DOS access + sharing code or with a plain open(2) that takes no
// locks at all, until the holder is destroyed. For sharing-mode tests.
#pragma once

#include <sys/types.h>

#include <string>

class tShareHolder {
 public:
  enum tHow { hwFile, hwPlainOpen };
  // Starts the child and waits until it has opened Name (or failed). For
  // hwFile, Arg is the tFile open mode; for hwPlainOpen, the open(2) flags.
  tShareHolder(const std::string& Name, int Arg, tHow How = hwFile);
  ~tShareHolder();
  tShareHolder(const tShareHolder&) = delete;
  tShareHolder& operator=(const tShareHolder&) = delete;

  // True when the child holds the file open.
  bool Holding() const { return Held; }

 private:
  pid_t Child = -1;
  int Release = -1;  // closing it lets the child end
  bool Held = false;
};
