// Tests of the calendar conversions and date texts, with the clock fixed where
// the current time is read.
#include "util/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/env.h"
#include "util/strings.h"
#include "support/fake_env.h"

namespace torv {

namespace {

tDateTime Dt(int Y, int Mo, int D, int H = 0, int Mi = 0, int S = 0) { return tDateTime{Y, Mo, D, H, Mi, S}; }

// Numbers stay unpadded, as in 2001-3-5 9:7:0, so a failure message shows out-of-range fields as
// they are, without using DateStr or TimeStr, which are under test.
std::string Text(const tDateTime& D) {
  return std::to_string(D.Year) + "-" + std::to_string(D.Month) + "-" + std::to_string(D.Day) + " " +
         std::to_string(D.Hour) + ":" + std::to_string(D.Min) + ":" + std::to_string(D.Sec);
}

TEST(DatesTest, DayNumbersRoundTripAndKnownDays) {
  // Both values are standard Julian day numbers. They pin the origin of the count, which the round
  // trip below would not notice if it were shifted.
  EXPECT_EQ(DayNumber(1970, 1, 1), 2440588);
  EXPECT_EQ(DayNumber(2000, 1, 1), 2451545);
  EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 28), 2);  // 2000 is a leap year
  EXPECT_EQ(DayNumber(1900, 3, 1) - DayNumber(1900, 2, 28), 1);  // 1900 is not
  tDateTime Prev = DayNumberToDate(DayNumber(1901, 1, 1) - 1);
  EXPECT_EQ(Prev, Dt(1900, 12, 31));
  for (std::int32_t N = DayNumber(1901, 1, 1); N < DayNumber(2100, 1, 1); ++N) {
    tDateTime D = DayNumberToDate(N);
    ASSERT_EQ(DayNumber(D.Year, D.Month, D.Day), N) << Text(D);
    // Consecutive numbers must give neighbouring dates: one more day in the same month, or day 1
    // of the next month. The step from 1900-12-31 to 1901-1-1 passes through the last part of
    // NextMonth.
    bool NextDay = D.Day == Prev.Day + 1 && D.Month == Prev.Month && D.Year == Prev.Year;
    bool NextMonth = D.Day == 1 && (D.Month == Prev.Month + 1 || (D.Month == 1 && D.Year == Prev.Year + 1));
    ASSERT_TRUE(NextDay || NextMonth) << Text(Prev) << " -> " << Text(D);
    Prev = D;
  }
}

TEST(DatesTest, UnixSeconds) {
  struct Case {
    std::int32_t T;
    tDateTime D;
  };
  // Negative seconds need rounding down, not towards zero: -1 belongs to the day before the epoch
  // at 23:59:59, while -86400 is exactly the start of that same day.
  const Case Cases[] = {
      {0, Dt(1970, 1, 1)},
      {983783220, Dt(2001, 3, 5, 9, 7, 0)},
      {951782400, Dt(2000, 2, 29)},
      {2147483647, Dt(2038, 1, 19, 3, 14, 7)},
      {-1, Dt(1969, 12, 31, 23, 59, 59)},
      {-86400, Dt(1969, 12, 31)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.T);
    EXPECT_EQ(UnixToDateTime(C.T), C.D) << Text(UnixToDateTime(C.T));
    EXPECT_EQ(DateTimeToUnix(C.D), C.T);
  }
  // 32-bit arithmetic: a date past 2038 wraps instead of overflowing.
  EXPECT_EQ(DateTimeToUnix(Dt(2038, 1, 19, 3, 14, 8)), -2147483647 - 1);
}

TEST(DatesTest, PackedTime) {
  EXPECT_EQ(PackTime(Dt(1980, 1, 1)), 0x00210000u);
  // From the top bits down: years since 1980 (2001 gives 21), month, day, hour, minute and half
  // seconds. 59 is stored as 29 and unpacks as 58. Seven bits of year end at 1980 + 127 = 2107.
  EXPECT_EQ(PackTime(Dt(2001, 3, 5, 9, 7, 59)), (21u << 25 | 3u << 21 | 5u << 16 | 9u << 11 | 7u << 5 | 29u));
  EXPECT_EQ(UnpackTime(PackTime(Dt(2001, 3, 5, 9, 7, 59))), Dt(2001, 3, 5, 9, 7, 58));
  EXPECT_EQ(UnpackTime(PackTime(Dt(2107, 12, 31, 23, 59, 58))), Dt(2107, 12, 31, 23, 59, 58));
  // Damaged fields stay inside their own bits.
  EXPECT_EQ(PackTime(Dt(2001, 99, 5)) & 0xFE1FFFFFu, PackTime(Dt(2001, 0, 5)));
}

TEST(DatesTest, Texts) {
  struct Case {
    tDateTime D;
    std::string Date, Time, Fts;
  };
  // A month outside 1 to 12 has an empty name, but the spaces on both sides of it remain, so two
  // stand between day and year. DateStr still prints the bad number.
  const Case Cases[] = {
      {Dt(2001, 3, 5, 9, 7, 0), "05/03/01", "09:07:00", "05 Mar 01  09:07:00"},
      {Dt(1999, 12, 31, 23, 59, 59), "31/12/99", "23:59:59", "31 Dec 99  23:59:59"},
      {Dt(2000, 1, 1), "01/01/00", "00:00:00", "01 Jan 00  00:00:00"},
      {Dt(2001, 0, 5), "05/00/01", "00:00:00", "05  01  00:00:00"},
      {Dt(2001, 13, 5), "05/13/01", "00:00:00", "05  01  00:00:00"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(Text(C.D));
    EXPECT_EQ(DateStr(C.D), C.Date);
    EXPECT_EQ(TimeStr(C.D), C.Time);
    EXPECT_EQ(FtsDateText(C.D), C.Fts);
  }
}

TEST(DatesTest, FtsDateTextOfFieldsOutOfRange) {
  // Each number is IntToStrWidth(V, 2): its last two characters, padded with 0.
  const tDateTime Cases[] = {
      {7, 13, 0, 9, 5, 60},
      {-5, 0, -15, -1, 100, 123},
      {2147483647, -2147483647 - 1, 99, 10, -10, 5},
  };
  for (const tDateTime& D : Cases) {
    SCOPED_TRACE(Text(D));
    EXPECT_EQ(FtsDateText(D), IntToStrWidth(D.Day, 2) + " " + MonthName(D.Month) + " " + IntToStrWidth(D.Year, 2) +
                                  "  " + IntToStrWidth(D.Hour, 2) + ":" + IntToStrWidth(D.Min, 2) + ":" +
                                  IntToStrWidth(D.Sec, 2));
  }
  // The loop builds its expectation from the same helpers, so this literal pins their results: day
  // -15 keeps 15, month 0 has no name, minute 100 gives 00 and second 123 gives 23.
  EXPECT_EQ(FtsDateText({-5, 0, -15, -1, 100, 123}), "15  -5  -1:00:23");
}

TEST(DatesTest, IsValidDateTime) {
  struct Case {
    tDateTime D;
    bool Valid;
  };
  // Years run from 1901 to 2099. The day is checked against 1 to 31 whatever the month, so 31
  // February is valid.
  const Case Cases[] = {
      {Dt(2001, 3, 5), true},           {Dt(2099, 12, 31, 23, 59, 59), true},
      {Dt(2100, 1, 1), false},          {Dt(1900, 12, 31), false},
      {Dt(1901, 1, 1), true},           {Dt(2001, 2, 31, 12), true},
      {Dt(2001, 0, 5), false},          {Dt(2001, 13, 5), false},
      {Dt(2001, 3, 0), false},          {Dt(2001, 3, 32), false},
      {Dt(2001, 3, 5, 24), false},      {Dt(2001, 3, 5, 0, 60), false},
      {Dt(2001, 3, 5, 0, 0, 60), false}, {Dt(2001, 3, 5, -1), false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(Text(C.D));
    EXPECT_EQ(IsValidDateTime(C.D), C.Valid);
  }
}

TEST(DatesTest, NowComesFromTheLocalClock) {
  tLocalTime Fixed{2001, 3, 5, 9, 7, 1, 500};
  tFakeEnv Env;
  Env.SetLocalNow(Fixed);
  tDateTime Now;
  GetNow(Env, Now);
  std::int32_t Unix = NowUnix(Env);
  std::uint32_t Packed = NowPacked(Env);
  EXPECT_EQ(Now, Dt(2001, 3, 5, 9, 7, 1));
  // One more than the value for 09:07:00 in UnixSeconds: the local clock's fields are converted as
  // they stand, with no time zone shift. The packed form drops the odd second.
  EXPECT_EQ(Unix, 983783221);
  EXPECT_EQ(UnpackTime(Packed), Dt(2001, 3, 5, 9, 7, 0));

  tDateTime Real;
  GetNow(Env, Real);
  EXPECT_TRUE(IsValidDateTime(Real)) << Text(Real);
}

}  // namespace

}  // namespace torv
