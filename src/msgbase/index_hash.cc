// The JAM CRC and the Squish recipient hash.
#include "msgbase/index_hash.h"

#include <array>

#include "util/strings.h"

namespace torv {

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> T{};
  for (std::uint32_t I = 0; I < 256; ++I) {
    std::uint32_t C = I;
    // Eight shifts, low bit first: 128 becomes 1 after seven, and the eighth makes entry 128 equal
    // 0xEDB88320.
    for (int K = 0; K < 8; ++K) C = (C & 1) ? (C >> 1) ^ 0xEDB88320u : C >> 1;
    T[I] = C;
  }
  return T;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

// Case is folded for ASCII letters only, and the result is not inverted at the end, so an empty
// string gives 0xFFFFFFFF.
std::uint32_t JamCrc(std::string_view S) {
  std::uint32_t Crc = 0xFFFFFFFFu;
  for (char Ch : S) {
    std::uint8_t C = static_cast<std::uint8_t>(Ch);
    if (C >= 'A' && C <= 'Z') C = static_cast<std::uint8_t>(C + ('a' - 'A'));
    Crc = kCrcTable[(Crc ^ C) & 0xFF] ^ (Crc >> 8);
  }
  return Crc;
}

std::uint32_t SquishHash(std::string_view S) {
  std::uint32_t H = 0;
  for (char Ch : S) {
    H = (H << 4) + LoCaseChar(static_cast<unsigned char>(Ch));
    std::uint32_t G = H & 0xF0000000u;
    // Folds the top four bits into bits 4 to 7 before the next shift drops them.
    if (G != 0) H = H | (G >> 24) | G;
  }
  return H & 0x7FFFFFFFu;
}

}  // namespace torv
