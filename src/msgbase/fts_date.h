// The FTS date text of a message ("22 Dec 26  10:11:12"), made in a buffer of
// its own because every read and every packet write needs it.
#pragma once

#include <cstddef>
#include <string_view>

#include "util/dates.h"
#include "util/short_string.h"

// The same text as FtsDateText(Dt), for every value of the fields.
class tFtsDate {
 public:
  explicit tFtsDate(const tDateTime& Dt);
  std::string_view View() const { return std::string_view(Buf, Len); }

 private:
  char Buf[16 + kShortStringMax];
  std::size_t Len = 0;
};
