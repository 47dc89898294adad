// tFtsDate: day, month name, two-digit year, two spaces, hour:minute:second.
#include "msgbase/fts_date.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// A number as IntToStrWidth(V, 2) writes it: the last two characters of its
// decimal text ("-5" keeps its sign), zero-padded on the left.
char* TwoDigits(char* P, std::int32_t V) {
  const bool Negative = V < 0;
  const std::uint32_t M = Negative ? 0u - static_cast<std::uint32_t>(V) : static_cast<std::uint32_t>(V);
  if (Negative && M < 10) {
    *P++ = '-';
  } else {
    *P++ = static_cast<char>('0' + M / 10 % 10);
  }
  *P++ = static_cast<char>('0' + M % 10);
  return P;
}

}  // namespace

tFtsDate::tFtsDate(const tDateTime& Dt) {
  static const std::array<tShortString, 12> kNames = [] {
    std::array<tShortString, 12> A;
    for (std::int32_t M = 1; M <= 12; ++M) A[static_cast<std::size_t>(M - 1)] = MonthName(M);
    return A;
  }();
  char* P = TwoDigits(Buf, Dt.Day);
  *P++ = ' ';
  if (Dt.Month >= 1 && Dt.Month <= 12) {
    const std::string_view Name = kNames[static_cast<std::size_t>(Dt.Month - 1)].view();
    std::memcpy(P, Name.data(), Name.size());
    P += Name.size();
  }
  *P++ = ' ';
  P = TwoDigits(P, Dt.Year);
  *P++ = ' ';
  *P++ = ' ';
  P = TwoDigits(P, Dt.Hour);
  *P++ = ':';
  P = TwoDigits(P, Dt.Min);
  *P++ = ':';
  P = TwoDigits(P, Dt.Sec);
  Len = static_cast<std::size_t>(P - Buf);
}
