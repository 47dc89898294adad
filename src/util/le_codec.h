// Little-endian field codecs for the binary formats (fastecho.cfg, message
// bases): integers are read byte by byte and widened before shifting, texts are
// NUL-terminated within a fixed-width field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "util/short_string.h"

namespace torv {

inline std::uint16_t LeGet16(const std::uint8_t* P) {
  return static_cast<std::uint16_t>(std::uint16_t{P[0]} | (std::uint16_t{P[1]} << 8));
}
inline std::uint32_t LeGet32(const std::uint8_t* P) {
  return std::uint32_t{P[0]} | (std::uint32_t{P[1]} << 8) | (std::uint32_t{P[2]} << 16) |
         (std::uint32_t{P[3]} << 24);
}
inline void LePut16(std::uint8_t* P, std::uint16_t V) {
  P[0] = static_cast<std::uint8_t>(V & 0xFF);
  P[1] = static_cast<std::uint8_t>(V >> 8);
}
inline void LePut32(std::uint8_t* P, std::uint32_t V) {
  P[0] = static_cast<std::uint8_t>(V & 0xFF);
  P[1] = static_cast<std::uint8_t>((V >> 8) & 0xFF);
  P[2] = static_cast<std::uint8_t>((V >> 16) & 0xFF);
  P[3] = static_cast<std::uint8_t>(V >> 24);
}

// The text of a Width-byte field up to its first NUL (all Width bytes when it has none).
inline std::string_view GetFieldText(const std::uint8_t* P, std::size_t Width) {
  std::size_t N = 0;
  while (N < Width && P[N] != 0) ++N;
  return std::string_view(reinterpret_cast<const char*>(P), N);
}
// Zero-fills the Width-byte field and copies at most MaxLen bytes of S into it.
inline void PutFieldText(std::uint8_t* P, std::size_t Width, std::string_view S, std::size_t MaxLen) {
  std::memset(P, 0, Width);
  std::size_t N = S.size();
  if (N > MaxLen) N = MaxLen;
  if (N > Width) N = Width;
  if (N > 0) std::memcpy(P, S.data(), N);
}

}  // namespace torv
