// Calendar conversions and date texts: tDateTime, Julian day numbers, Unix
// seconds of the local clock, DOS packed time and the FTS-0001 date text.
#pragma once

#include <cstdint>

#include "util/short_string.h"

namespace torv {

class tEnv;  // platform/env.h

struct tDateTime {
  std::int32_t Year = 0;
  std::int32_t Month = 0;
  std::int32_t Day = 0;
  std::int32_t Hour = 0;
  std::int32_t Min = 0;
  std::int32_t Sec = 0;
  friend bool operator==(const tDateTime&, const tDateTime&) = default;
};

void GetNow(tEnv& Env, tDateTime& Dt);  // local date and time (through the platform clock)
std::int32_t NowUnix(tEnv& Env);
std::uint32_t NowPacked(tEnv& Env);
std::uint32_t PackTime(const tDateTime& Dt);
tDateTime UnpackTime(std::uint32_t Packed);
std::int32_t DayNumber(std::int32_t Y, std::int32_t M, std::int32_t D);
tDateTime DayNumberToDate(std::int32_t N);  // time fields 0
tDateTime UnixToDateTime(std::int32_t T);
std::int32_t DateTimeToUnix(const tDateTime& Dt);
tShortString DateStr(const tDateTime& Dt);     // dd/mm/yy
tShortString TimeStr(const tDateTime& Dt);     // hh:mm:ss
tShortString MonthName(std::int32_t Month);    // "Jan".."Dec", empty otherwise
tShortString FtsDateText(const tDateTime& Dt); // "05 Mar 01  09:07:00"
bool IsValidDateTime(const tDateTime& Dt);
std::uint32_t Milliseconds(tEnv& Env);

}  // namespace torv
