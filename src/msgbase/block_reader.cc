// tBlockReader: one block of a file, refilled at the offset asked for.
#include "msgbase/block_reader.h"

#include <cstring>

namespace torv {

tBlockReader::tBlockReader(tFile& File, std::int64_t End, std::size_t BlockSize)
    : File(File), End(End), BlockSize(BlockSize) {}

bool tBlockReader::Fill(std::int64_t From) {
  // Cleared first, so that after a failed read nothing in the block is taken for valid.
  Have = 0;
  const std::int64_t Left = End - From;
  const std::size_t Len = Left < static_cast<std::int64_t>(BlockSize) ? static_cast<std::size_t>(Left) : BlockSize;
  // The buffer grows once, to the full block size; Have, not its length, says how many bytes
  // count.
  if (Block.size() < Len) Block.resize(BlockSize);
  if (File.ReadAt(static_cast<std::uint64_t>(From), Block.data(), Len)) return true;
  Start = From;
  Have = Len;
  return false;
}

bool tBlockReader::Get(std::int64_t From, std::size_t Len, std::string_view* Out) {
  if (From < 0 || Len > BlockSize || From > End || static_cast<std::int64_t>(Len) > End - From) return true;
  // A range that runs past the block is read again from its own start, so that it lies in one
  // piece: with bytes 0 to 99 held, 20 bytes at 90 refill the block at 90.
  if (Have == 0 || From < Start || From + static_cast<std::int64_t>(Len) > Start + static_cast<std::int64_t>(Have)) {
    if (Fill(From)) return true;
  }
  *Out = std::string_view(Block).substr(static_cast<std::size_t>(From - Start), Len);
  return false;
}

bool tBlockReader::FindNul(std::int64_t From, std::int64_t* At) {
  *At = -1;
  while (From < End) {
    if (Have == 0 || From < Start || From >= Start + static_cast<std::int64_t>(Have)) {
      if (Fill(From)) return true;
    }
    const std::size_t Ofs = static_cast<std::size_t>(From - Start);
    const void* Nul = std::memchr(Block.data() + Ofs, '\0', Have - Ofs);
    if (Nul != nullptr) {
      *At = Start + (static_cast<const char*>(Nul) - Block.data());
      return false;
    }
    // No NUL up to the end of the block, so the search goes on right behind it.
    From = Start + static_cast<std::int64_t>(Have);
  }
  return false;
}

}  // namespace torv
