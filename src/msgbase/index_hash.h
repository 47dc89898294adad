// The recipient keys the JAM and Squish indexes store: the JAM CRC (also used
// for MSGID and REPLY) and the Squish name hash.
#pragma once

#include <cstdint>
#include <string_view>

namespace torv {

// CRC-32 (reflected polynomial 0xEDB88320), initial value 0xFFFFFFFF, no final
// complement, over S with ASCII 'A'..'Z' lowered.
std::uint32_t JamCrc(std::string_view S);

// The Squish recipient hash over S lowered (ASCII and code page 866 Cyrillic),
// limited to 31 bits.
std::uint32_t SquishHash(std::string_view S);

}  // namespace torv
