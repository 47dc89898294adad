// Long-text operations: search, delete, copy, insert and upper-case copy, all
// kept within 65535 characters.
#include "util/long_text.h"

#include "util/strings.h"

namespace torv {

// Works on 0-based positions and catches one beyond the end before erase, substr or insert, which
// would throw on it. ToLong and LongInsert cut at the cap; deleting, copying and upper-casing
// yield no more characters than they were given.
std::string ToLong(std::string_view S) { return std::string(S.substr(0, kLongTextMax)); }

tShortString FromLong(std::string_view T) { return tShortString(T); }

std::size_t LongPos(std::string_view S, std::string_view T) { return LongPosFrom(S, T, 0); }

std::size_t LongPosFrom(std::string_view S, std::string_view T, std::size_t From) {
  if (S.empty() || From >= T.size()) return kLongPosNone;
  const std::size_t P = T.find(S, From);
  // A match at index 65535 or later also counts as not found, since it could not be told from
  // kLongPosNone.
  return P == std::string_view::npos || P >= kLongPosNone ? kLongPosNone : P;
}

void LongDelete(std::string& T, std::size_t I, std::size_t N) {
  if (I < T.size()) T.erase(I, N);
}

std::string LongCopy(std::string_view T, std::size_t I, std::size_t N) {
  if (I >= T.size()) return std::string();
  return std::string(T.substr(I, N));
}

void LongInsert(std::string_view S, std::string& T, std::size_t I) {
  if (I > T.size()) I = T.size();
  if (I >= kLongTextMax) return;
  const std::size_t Room = kLongTextMax - I;
  T.insert(I, S.substr(0, Room));
  // With 65530 characters in T, inserting 10 at position 0 pushes the last 5 off the end.
  if (T.size() > kLongTextMax) T.resize(kLongTextMax);
}

void LongUpperCopy(std::string& Dst, std::string_view Src) {
  Dst.resize(Src.size());
  for (std::size_t I = 0; I < Src.size(); ++I)
    Dst[I] = static_cast<char>(UpCaseChar(static_cast<unsigned char>(Src[I])));
}

}  // namespace torv
