// Reading a base's file message after message through one block read ahead,
// so that reading a base from start to end costs few system calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace torv {

// True when File is exactly Len bytes long. It reads the bytes around Len,
// which costs less than asking for the size of a file that was just written
// (a stat there also counts the file's blocks).
bool FileEndsAt(tFile& File, std::int64_t Len);

class tReadAhead {
 public:
  explicit tReadAhead(std::size_t BlockSize) : BlockSize(BlockSize) {}

  // Exactly Len bytes of File from Offset into Out, a view that stays valid
  // until the next call. True on failure: a read error, or the file ends
  // before Offset + Len. A length beyond the block is checked against the
  // file's size before memory is taken for it.
  [[nodiscard]] bool Read(tFile& File, std::uint64_t Offset, std::size_t Len, std::string_view& Out);
  // Whether the block, still young enough to be used, holds the byte at
  // Offset: the file then reached at least that far.
  bool Holds(std::uint64_t Offset) const;
  // Forgets the block. Whoever changes the file calls it first.
  void Drop();

  // How long a block is used: a change another program makes to the file is
  // seen at the latest this much later.
  static constexpr std::chrono::milliseconds kMaxAge{100};

 private:
  std::size_t BlockSize;
  std::string Block;
  std::uint64_t Start = 0;
  std::size_t Have = 0;  // bytes of Block read from the file; 0 when there is no block
  std::chrono::steady_clock::time_point Filled;
};

}  // namespace torv
