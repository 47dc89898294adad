// Calendar conversions (Julian day numbers, Unix seconds of the local clock, DOS
// packed time) and the date texts written into logs and message headers.
#include "util/dates.h"

#include "platform/clock.h"
#include "util/strings.h"

namespace torv {

namespace {

constexpr std::int64_t kUnixEpochDay = 2440588;  // 1970-01-01
constexpr std::int64_t kSecondsPerDay = 86400;

// Wraps a 64-bit intermediate to the signed 32-bit result of 32-bit arithmetic.
std::int32_t Wrap32(std::int64_t V) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(V)); }

tShortString Two(std::int32_t V) { return PadLeft(IntToStr(V), '0', 2); }

}  // namespace

void GetNow(tEnv& Env, tDateTime& Dt) {
  tLocalTime T = LocalNow(Env);
  Dt.Year = T.Year;
  Dt.Month = T.Month;
  Dt.Day = T.Day;
  Dt.Hour = T.Hour;
  Dt.Min = T.Min;
  Dt.Sec = T.Sec;
}

std::int32_t NowUnix(tEnv& Env) {
  tDateTime Dt;
  GetNow(Env, Dt);
  return DateTimeToUnix(Dt);
}

std::uint32_t NowPacked(tEnv& Env) {
  tDateTime Dt;
  GetNow(Env, Dt);
  return PackTime(Dt);
}

std::uint32_t PackTime(const tDateTime& Dt) {
  // Each field is masked to its bit width, so a damaged date cannot spill into
  // its neighbours.
  auto Field = [](std::int32_t V, std::uint32_t Mask) { return static_cast<std::uint32_t>(V) & Mask; };
  std::uint32_t Date = Field(Dt.Year - 1980, 0x7F) << 9 | Field(Dt.Month, 0x0F) << 5 | Field(Dt.Day, 0x1F);
  std::uint32_t Time = Field(Dt.Hour, 0x1F) << 11 | Field(Dt.Min, 0x3F) << 5 | Field(Dt.Sec / 2, 0x1F);
  return Date << 16 | Time;
}

tDateTime UnpackTime(std::uint32_t Packed) {
  tDateTime Dt;
  Dt.Year = static_cast<std::int32_t>(Packed >> 25) + 1980;
  Dt.Month = static_cast<std::int32_t>((Packed >> 21) & 0x0F);
  Dt.Day = static_cast<std::int32_t>((Packed >> 16) & 0x1F);
  Dt.Hour = static_cast<std::int32_t>((Packed >> 11) & 0x1F);
  Dt.Min = static_cast<std::int32_t>((Packed >> 5) & 0x3F);
  Dt.Sec = static_cast<std::int32_t>(Packed & 0x1F) * 2;
  return Dt;
}

std::int32_t DayNumber(std::int32_t Y, std::int32_t M, std::int32_t D) {
  std::int64_t Year = Y;
  std::int64_t Month = M;
  if (Month > 2) {
    Month -= 3;
  } else {
    Month += 9;
    Year -= 1;
  }
  std::int64_t C = Year / 100;
  std::int64_t A = Year % 100;
  return Wrap32((146097 * C) / 4 + (1461 * A) / 4 + (153 * Month + 2) / 5 + D + 1721119);
}

tDateTime DayNumberToDate(std::int32_t N) {
  std::int64_t J = 4 * (std::int64_t{N} - 1721119) - 1;
  std::int64_t Y = J / 146097;
  std::int64_t D = (J % 146097) | 3;
  std::int64_t Y2 = D / 1461;
  D = ((D % 1461) + 4) / 4;
  std::int64_t M5 = 5 * D - 3;
  std::int64_t M = M5 / 153;
  std::int64_t Day = ((M5 % 153) + 5) / 5;
  if (M >= 10) {
    Y2 += 1;
    M -= 12;
  }
  tDateTime Dt;
  Dt.Year = Wrap32(100 * Y + Y2);
  Dt.Month = Wrap32(M + 3);
  Dt.Day = Wrap32(Day);
  return Dt;
}

tDateTime UnixToDateTime(std::int32_t T) {
  // Floor division, so that seconds before 1970 still give a real date and a
  // time of day in range.
  std::int64_t Days = T / kSecondsPerDay;
  std::int64_t R = T % kSecondsPerDay;
  if (R < 0) {
    R += kSecondsPerDay;
    Days -= 1;
  }
  tDateTime Dt = DayNumberToDate(Wrap32(Days + kUnixEpochDay));
  Dt.Hour = static_cast<std::int32_t>(R / 3600);
  Dt.Min = static_cast<std::int32_t>((R % 3600) / 60);
  Dt.Sec = static_cast<std::int32_t>(R % 60);
  return Dt;
}

std::int32_t DateTimeToUnix(const tDateTime& Dt) {
  std::int64_t Days = std::int64_t{DayNumber(Dt.Year, Dt.Month, Dt.Day)} - kUnixEpochDay;
  return Wrap32(Days * kSecondsPerDay + std::int64_t{Dt.Hour} * 3600 + std::int64_t{Dt.Min} * 60 + Dt.Sec);
}

tShortString DateStr(const tDateTime& Dt) {
  return Two(Dt.Day) + "/" + Two(Dt.Month) + "/" + Two(Dt.Year % 100);
}

tShortString TimeStr(const tDateTime& Dt) { return Two(Dt.Hour) + ":" + Two(Dt.Min) + ":" + Two(Dt.Sec); }

tShortString MonthName(std::int32_t Month) {
  static constexpr const char* kNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (Month < 1 || Month > 12) return tShortString();
  return tShortString(kNames[Month - 1]);
}

namespace {

// A number as IntToStrWidth(V, 2) writes it: the last two characters of its
// decimal text ("-5" keeps its sign), zero-padded on the left. Every message
// read and written needs a date text, so it is built without temporaries.
char* TwoDigits(char* P, std::int32_t V) {
  const bool Negative = V < 0;
  const std::uint32_t M = Negative ? 0u - static_cast<std::uint32_t>(V) : static_cast<std::uint32_t>(V);
  *P++ = Negative && M < 10 ? '-' : static_cast<char>('0' + M / 10 % 10);
  *P++ = static_cast<char>('0' + M % 10);
  return P;
}

}  // namespace

tShortString FtsDateText(const tDateTime& Dt) {
  static constexpr char kNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char Buf[24];
  char* P = TwoDigits(Buf, Dt.Day);
  *P++ = ' ';
  if (Dt.Month >= 1 && Dt.Month <= 12) {
    for (int I = 0; I < 3; ++I) *P++ = kNames[(Dt.Month - 1) * 3 + I];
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
  return tShortString(std::string_view(Buf, static_cast<std::size_t>(P - Buf)));
}

bool IsValidDateTime(const tDateTime& Dt) {
  return Dt.Year > 1900 && Dt.Year < 2100 && Dt.Month > 0 && Dt.Month < 13 && Dt.Day > 0 && Dt.Day < 32 &&
         Dt.Hour >= 0 && Dt.Hour <= 23 && Dt.Min >= 0 && Dt.Min <= 59 && Dt.Sec >= 0 && Dt.Sec <= 59;
}

std::uint32_t Milliseconds(tEnv& Env) { return MillisecondCounter(Env); }

}  // namespace torv
