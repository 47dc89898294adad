// StoredKey: a message's number, place and a hash of its stored bytes.
#include "msgbase/stored_key.h"

#include <string>

namespace torv {

// Carries on from the current hash, so adding "ab" and then "c" gives the same value as adding
// "abc".
void tStoredHash::Add(std::string_view Bytes) {
  for (const char C : Bytes) {
    // Without the cast, a negative char would sign-extend and change the upper 56 bits too.
    H ^= static_cast<unsigned char>(C);
    H *= 0x100000001b3ull;
  }
}

tShortString StoredKey(std::int32_t N, std::uint64_t Offset, std::string_view Bytes) {
  tStoredHash Hash;
  Hash.Add(Bytes);
  return StoredKey(N, Offset, Hash);
}

tShortString StoredKey(std::int32_t N, std::uint64_t Offset, const tStoredHash& Hash) {
  std::uint64_t H = Hash.Value();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string Hex(16, '0');
  // Fills from the right, lowest four bits first: 0x2f gives fourteen zeros, then 2f.
  for (int I = 15; I >= 0; --I, H >>= 4) Hex[static_cast<std::size_t>(I)] = kDigits[H & 15];
  return tShortString(std::to_string(N) + " @" + std::to_string(Offset) + " #" + Hex);
}

}  // namespace torv
