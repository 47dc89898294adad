// StoredKey: the key of a message made from the bytes a base stores for it,
// for bases whose reading fills in what the message lacks with fresh values
// (a MSGID with a new serial), so that a key built from the message as read
// would differ from read to read.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/short_string.h"

namespace torv {

// The 64-bit FNV-1a hash of a message's bytes, fed piece by piece, so that a
// message is hashed without holding all of it.
class tStoredHash {
 public:
  void Add(std::string_view Bytes);
  std::uint64_t Value() const { return H; }

 private:
  std::uint64_t H = 0xcbf29ce484222325ull;
};

// N, the offset the message is stored at and a 64-bit FNV-1a hash of Bytes:
// "N @Offset #hash" (the hash as sixteen hexadecimal digits).
tShortString StoredKey(std::int32_t N, std::uint64_t Offset, std::string_view Bytes);
// The same from the hash of the bytes.
tShortString StoredKey(std::int32_t N, std::uint64_t Offset, const tStoredHash& Hash);

}  // namespace torv
