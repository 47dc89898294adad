// StoredKey: the key of a message made from the bytes a base stores for it,
// for bases whose reading fills in what the message lacks with fresh values
// (a MSGID with a new serial), so that a key built from the message as read
// would differ from read to read.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/short_string.h"

namespace torv {

// N, the offset the message is stored at and a 64-bit FNV-1a hash of Bytes:
// "N @Offset #hash" (the hash as sixteen hexadecimal digits).
tShortString StoredKey(std::int32_t N, std::uint64_t Offset, std::string_view Bytes);

}  // namespace torv
