// tFtsDate: the same text as FtsDateText, also for fields out of their ranges.
#include "msgbase/fts_date.h"

#include <gtest/gtest.h>

namespace {

TEST(FtsDateTest, SameTextAsFtsDateText) {
  const tDateTime Cases[] = {
      {2026, 12, 22, 10, 11, 12}, {1999, 1, 1, 0, 0, 0},   {2000, 2, 29, 23, 59, 59},
      {7, 13, 0, 9, 5, 60},       {-5, 0, -15, -1, 100, 123}, {2147483647, -2147483647 - 1, 99, 10, -10, 5},
  };
  for (const tDateTime& D : Cases) {
    SCOPED_TRACE(FtsDateText(D).str());
    EXPECT_EQ(tFtsDate(D).View(), FtsDateText(D).view());
  }
}

}  // namespace
