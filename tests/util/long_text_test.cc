// Long texts: search with 65535 for none, delete, copy and insert at 0-based
// positions, the 65535 cut, and the upper-case copy.
#include "util/long_text.h"

#include <gtest/gtest.h>

#include <string>

namespace torv {

namespace {

// The start position is searched too: in "x @Area", From 2 still finds 2, while in the doubled
// text From 3 skips that hit and gives 8. An empty pattern and a start at the end both count as
// not found.
TEST(LongTextTest, PosFindsFirstOccurrenceOr65535) {
  const struct {
    const char* S;
    const char* T;
    std::size_t From, Pos;
  } Cases[] = {
      {"@Area", "x @Area @Area", 0, 2}, {"@Area", "x @Area @Area", 3, 8}, {"@Area", "x @Area", 2, 2},
      {"@Area", "x @area", 0, kLongPosNone}, {"", "abc", 0, kLongPosNone},  {"a", "abc", 3, kLongPosNone},
      {"a", "", 0, kLongPosNone},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.S) + " in " + C.T);
    EXPECT_EQ(LongPosFrom(C.S, C.T, C.From), C.Pos);
    // LongPos takes no start, so only the cases from 0 apply to it.
    if (C.From == 0) {
      EXPECT_EQ(LongPos(C.S, C.T), C.Pos);
    }
  }
}

TEST(LongTextTest, DeleteCopyInsertStayInRange) {
  std::string T = "hello world";
  // A count beyond the end is clipped; a start beyond the end, as below, changes nothing.
  LongDelete(T, 5, 100);
  EXPECT_EQ(T, "hello");
  LongDelete(T, 9, 1);
  EXPECT_EQ(T, "hello");
  EXPECT_EQ(LongCopy("hello", 1, 3), "ell");
  EXPECT_EQ(LongCopy("hello", 3, 100), "lo");
  EXPECT_EQ(LongCopy("hello", 5, 1), "");
  LongInsert("XY", T, 0);
  EXPECT_EQ(T, "XYhello");
  // An insert position past the end appends.
  LongInsert("!", T, 99);
  EXPECT_EQ(T, "XYhello!");

  // 65530 + 10 is 65540, so five of the old letters fall off the end while the inserted digits
  // stay whole.
  std::string Full(65530, 'a');
  LongInsert("0123456789", Full, 10);
  ASSERT_EQ(Full.size(), kLongTextMax);
  EXPECT_EQ(Full.substr(10, 10), "0123456789");
  EXPECT_EQ(Full.back(), 'a');
  std::string AtEnd(65535, 'a');
  // The text is already full, so the inserted character itself falls to the cut.
  LongInsert("b", AtEnd, 65535);
  EXPECT_EQ(AtEnd, std::string(65535, 'a'));
}

TEST(LongTextTest, ConversionsAndUpperCopy) {
  EXPECT_EQ(ToLong("abc"), "abc");
  EXPECT_EQ(ToLong(""), "");
  EXPECT_EQ(FromLong(std::string(300, 'z')).size(), 255u);
  std::string Dst = "old";
  LongUpperCopy(Dst, "area \xA0\xE0\xF1 x");  // cp866 a, er, yo
  EXPECT_EQ(Dst, "AREA \x80\x90\xF0 X");
}

}  // namespace

}  // namespace torv
