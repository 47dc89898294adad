// Tag masks: "*", "?", letters in either case, and masks that would make a
// backtracking matcher take exponential time.
#include "util/tag_mask.h"

#include <gtest/gtest.h>

#include <string>

namespace torv {

namespace {

TEST(TagMaskTest, MatchesAsSysopsWriteMasks) {
  struct tCase {
    const char* Mask;
    const char* Tag;
    bool Match;
  } const Cases[] = {
      {"RU.TEST", "RU.TEST", true},       {"RU.TEST", "ru.test", true},     {"RU.TEST", "RU.TESTS", false},
      {"RU.TEST", "RU.TES", false},       {"RU.*", "RU.LINUX", true},       {"RU.*", "RU.", true},
      {"RU.*", "SU.LINUX", false},        {"*.TEST", "RU.TEST", true},      {"*.TEST", "RU.TEST.X", false},
      {"*", "ANY.THING", true},           {"*", "", true},                  {"?", "", false},
      {"RU.???", "RU.FOO", true},         {"RU.???", "RU.FO", false},       {"R*T*S", "RU.TESTS", true},
      {"R*T*S", "RU.TESTX", false},       {"*a*", "BAR", true},             {"**", "X", true},
      {"RU.T?ST*", "ru.tast.more", true}, {"", "", true},                   {"", "X", false},
      // Code page 866 Cyrillic: small "а" (0xA0) matches capital "А" (0x80).
      {"\xA0*", "\x80\x81", true},        {"?.*.?", "A.B.C", true},         {"?.*.?", "A.B.CD", false},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Mask) + " ~ " + C.Tag);
    EXPECT_EQ(MatchesTagMask(C.Mask, C.Tag), C.Match);
  }
}

TEST(TagMaskTest, ManyStarsOnALongTagEndQuickly) {
  // A backtracking matcher tries every split of the tag among the stars.
  const std::string Mask = std::string(40, '*').replace(1, 0, "A") + "B" + std::string(20, '*') + "C";
  std::string Masks[] = {Mask, "*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B"};
  const std::string Tag(255, 'A');
  for (const std::string& M : Masks) EXPECT_FALSE(MatchesTagMask(M, Tag));
  EXPECT_TRUE(MatchesTagMask("*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*", Tag));
}

TEST(TagMaskTest, WildMasksAreTold) {
  EXPECT_TRUE(IsWildMask("RU.*"));
  EXPECT_TRUE(IsWildMask("RU.?"));
  EXPECT_FALSE(IsWildMask("RU.TEST"));
}

}  // namespace

}  // namespace torv
