// tBusyFlagLock: FastEcho's busy flag held against other processes. The flag
// is created (or a stale one taken over) and kept open with deny-all sharing and
// an exclusive lock, so FastEcho and other torv runs see it held.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/file.h"

namespace torv {

enum tBusyFlagTake {
  bftTaken,    // the flag is ours until Release
  bftHeld,     // another process still held it when the wait ran out
  bftStopped,  // a stop request cut the wait short
  bftFailed,   // the file cannot be created at all (directory, permissions)
};

class tBusyFlagLock {
 public:
  // Env is the platform the flag is taken on.
  explicit tBusyFlagLock(tEnv& Env) : Env(Env) {}

  static constexpr std::uint32_t kPollMs = 250;

  // Creates Path (and its missing directories) and holds it. While another
  // process has the file open or locked, tries again every kPollMs until
  // MaxWaitMs have passed; OnWait runs once, when the first try finds it held.
  // Existing: the flag is there already (made by this run) and keeps what it
  // holds; it is opened, not created.
  tBusyFlagTake Take(std::string_view Path, std::uint32_t MaxWaitMs, const std::function<void()>& OnWait,
                     bool Existing = false);
  bool Holding() const { return File.IsOpen(); }
  // The host name of the flag held: the semaphore folder as found on disk,
  // perhaps in another letter case than the path given to Take.
  const std::string& HeldPath() const { return File.Path(); }
  void Release() { File.Close(); }

 private:
  // True when the open failed because another process holds the file, as
  // opposed to the file or its directory not being writable for us.
  bool HeldByOther(std::string_view Path, int Error);

  tEnv& Env;
  tFile File;
};

}  // namespace torv
