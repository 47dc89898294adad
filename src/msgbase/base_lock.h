// The write lock JAM and Squish software on Linux takes while it changes a
// base: a POSIX write lock on byte 0 of ".jhr" (JAM) or ".sqd" (Squish).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file.h"

namespace torv {

// How long a writer waits for a peer to release the lock by default.
inline constexpr std::uint32_t kBaseLockWaitMs = 5000;

// Holds an open-file-description write lock on byte 0 of a file while it
// lives. Such a lock conflicts with the process-associated locks (F_SETLK)
// other programs take on the same byte, and with the locks of other opens.
class tBaseWriteLock {
 public:
  tBaseWriteLock() = default;
  ~tBaseWriteLock() { Release(); }
  tBaseWriteLock(const tBaseWriteLock&) = delete;
  tBaseWriteLock& operator=(const tBaseWriteLock&) = delete;

  // Takes the lock on byte 0 of File (open for writing), retrying while a peer
  // holds it for up to WaitMs milliseconds. True on failure.
  [[nodiscard]] bool Acquire(const tFile& File, std::uint32_t WaitMs);
  void Release();

 private:
  int Fd = -1;
  tEnv* Environment = nullptr;  // the locked file's, while Fd holds the lock
};

// True when another process or open holds a lock on byte 0 of the file Name
// that would keep a writer out. False when the file cannot be opened.
bool IsBaseByteLocked(tEnv& Env, std::string_view Name);

}  // namespace torv
