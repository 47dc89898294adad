// Long texts: the texts of up to 65535 characters in which template lines and
// message texts are expanded, held in a std::string (the empty string is the
// empty, or absent, text). Positions are 0-based.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/short_string.h"

namespace torv {

inline constexpr std::size_t kLongTextMax = 65535;
inline constexpr std::size_t kLongPosNone = 65535;  // LongPos: not found

std::string ToLong(std::string_view S);     // a copy, cut at 65535
tShortString FromLong(std::string_view T);  // cut at 255
// Position of the first occurrence of S in T (at From or later); kLongPosNone
// when there is none, when S is empty or when From is beyond T.
std::size_t LongPos(std::string_view S, std::string_view T);
std::size_t LongPosFrom(std::string_view S, std::string_view T, std::size_t From);
// Removes N characters from I on (fewer at the end; nothing when I is beyond T).
void LongDelete(std::string& T, std::size_t I, std::size_t N);
// The N characters from I on (fewer at the end; empty when I is beyond T).
std::string LongCopy(std::string_view T, std::size_t I, std::size_t N);
// Inserts S before position I of T (at the end when I is beyond it); the result
// is cut at 65535 characters.
void LongInsert(std::string_view S, std::string& T, std::size_t I);
// Dst := Src with every character mapped by UpCaseChar.
void LongUpperCopy(std::string& Dst, std::string_view Src);

}  // namespace torv
