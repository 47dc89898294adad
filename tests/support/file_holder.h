// tFileHolder: a real second process that keeps a file open with a given DOS
// access and sharing code until the holder is destroyed (for lock tests).
#pragma once

#include <sys/types.h>

#include <string>

class tFileHolder {
 public:
  // Starts the child and waits until it has opened Name with Mode (or failed).
  tFileHolder(const std::string& Name, int Mode);
  ~tFileHolder();
  tFileHolder(const tFileHolder&) = delete;
  tFileHolder& operator=(const tFileHolder&) = delete;

  // True when the child holds the file open.
  bool Holding() const { return Held; }

 private:
  pid_t Child = -1;
  int Release = -1;  // closing it lets the child end
  bool Held = false;
};
