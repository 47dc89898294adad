// tBlockReader: a file read front to back through one block of fixed size, so
// that walking or copying a file of any size takes no more memory than that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace torv {

class tBlockReader {
 public:
  // Reads File up to End (not beyond), BlockSize bytes at a time.
  tBlockReader(tFile& File, std::int64_t End, std::size_t BlockSize);

  // The position of the first NUL in [From, End): *At, or -1 when there is
  // none. True on a read error (the file also ends before End).
  [[nodiscard]] bool FindNul(std::int64_t From, std::int64_t* At);
  // The bytes [From, From + Len) (Len at most the block size, From + Len at
  // most End), valid until the next call. True on a read error.
  [[nodiscard]] bool Get(std::int64_t From, std::size_t Len, std::string_view* Out);
  // Passes the bytes [From, To) to Take piece by piece, at most a block each;
  // stops when Take returns true, and returns true then or on a read error.
  template <class F>
  [[nodiscard]] bool ForEachPiece(std::int64_t From, std::int64_t To, F&& Take) {
    while (From < To) {
      const std::int64_t Left = To - From;
      const std::size_t Len = Left < static_cast<std::int64_t>(BlockSize) ? static_cast<std::size_t>(Left) : BlockSize;
      std::string_view Piece;
      if (Get(From, Len, &Piece) || Take(Piece)) return true;
      From += static_cast<std::int64_t>(Len);
    }
    return false;
  }

 private:
  // Makes the block start at From (holding up to BlockSize bytes before End).
  [[nodiscard]] bool Fill(std::int64_t From);

  tFile& File;
  std::int64_t End;
  std::size_t BlockSize;
  std::string Block;
  std::int64_t Start = 0;
  std::size_t Have = 0;
};

}  // namespace torv
