// The first-sight store: what it writes it reads back, areas first seen now
// keep their first sight, forgotten areas go, and a damaged or foreign file
// is refused whole.
#include "app/area_seen.h"

#include <gtest/gtest.h>

#include <string>

namespace torv {

namespace {

TEST(AreaSeenTest, KeepsTheFirstSightOfEachAreaIgnoringCase) {
  tAreaSeen S;
  tShortString Why;
  ASSERT_FALSE(S.Decode(std::string(kSeenSignature) + "\r\n", &Why)) << Why.str();
  EXPECT_EQ(S.FirstSight("RU.A", 1000), 1000);
  EXPECT_EQ(S.FirstSight("ru.a", 2000), 1000);
  EXPECT_EQ(S.FirstSight("RU.B", 3000), 3000);
  EXPECT_TRUE(S.Changed());
  S.KeepOnly({"Ru.B"});
  EXPECT_EQ(S.Size(), 1u);

  tAreaSeen Back;
  ASSERT_FALSE(Back.Decode(S.Encode(), &Why)) << Why.str();
  EXPECT_FALSE(Back.Changed());
  EXPECT_EQ(Back.FirstSight("RU.B", 9000), 3000);
  EXPECT_EQ(Back.FirstSight("RU.A", 9000), 9000);  // forgotten: seen anew
}

TEST(AreaSeenTest, RefusesWhatItDidNotWrite) {
  const std::string Sig = std::string(kSeenSignature) + "\r\n";
  struct tCase {
    const char* Name;
    std::string Bytes;
  } const Cases[] = {
      {"empty", ""},
      {"another signature", "toRV\r\n"},
      {"cut short", Sig + "100 RU.A"},
      {"no blank", Sig + "100\r\n"},
      {"no tag", Sig + "100 \r\n"},
      {"letters for seconds", Sig + "1e3 RU.A\r\n"},
      {"negative seconds", Sig + "-5 RU.A\r\n"},
      {"seconds without end", Sig + std::string(40, '9') + " RU.A\r\n"},
      {"a blank in the tag", Sig + "100 RU A\r\n"},
      {"a control character", Sig + "100 RU.\x1b[2J\r\n"},
      {"binary", Sig + std::string("100 \0\0\0\r\n", 9)},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    tAreaSeen S;
    (void)S.FirstSight("RU.KEPT", 5);
    tShortString Why;
    EXPECT_TRUE(S.Decode(C.Bytes, &Why));
    EXPECT_FALSE(Why.empty());
    EXPECT_EQ(S.FirstSight("RU.KEPT", 9), 5);  // nothing was taken
  }
}

}  // namespace

}  // namespace torv
