// The area database lists and their byte form: order, duplicates, limits, and
// damaged files.
#include "app/area_database.h"

#include <gtest/gtest.h>

#include <string>

namespace torv {

namespace {

// Builds database files byte by byte and compares them with what EncodeDatabase writes and
// DecodeDatabase accepts. A file is the signature "toRV", the killed areas and then the notice
// lists. Each list is a head of Count, Limit and Delta, its records, and a zero byte. Numbers take
// four bytes, lowest first, and strings follow a length byte. A record starts with its type: 5734
// for a killed area, 5735 for a notice list, 5736 for an entry in one, or 0 for an absent item.
std::string Int32(std::int32_t V) {
  std::string S;
  for (int I = 0; I < 4; ++I) S.push_back(static_cast<char>((static_cast<std::uint32_t>(V) >> (8 * I)) & 0xFF));
  return S;
}
// The length must fit one byte, so S may hold at most 255 bytes.
std::string Str(std::string_view S) { return std::string(1, static_cast<char>(S.size())) + std::string(S); }
// The defaults are the Limit and Delta that a newly made list is expected to be stored with.
std::string ListHead(int Count, int Limit = 16, int Delta = 16) { return Int32(Count) + Int32(Limit) + Int32(Delta); }
const std::string kEmptyList = ListHead(0) + std::string(1, '\0');

TEST(AreaDatabase, EmptyDatabaseIsThirtyBytes) {
  tKilledAreaList K;
  tNotifyLists N;
  std::string Bytes = EncodeDatabase(K, N);
  EXPECT_EQ(Bytes, "toRV" + kEmptyList + kEmptyList);
  // Four signature bytes plus two empty lists of 12 + 1 bytes each.
  EXPECT_EQ(Bytes.size(), 30u);
}

TEST(AreaDatabase, KilledAreasSortedCaseInsensitiveFirstTimeKept) {
  tKilledAreaList K;
  K.Add("zeta", 3);
  K.Add("Alpha", 1);
  // Differs from "Alpha" only in case, so it must add nothing and leave both the first spelling
  // and the first time in place.
  K.Add("ALPHA", 2);
  ASSERT_EQ(K.Count(), 2u);
  EXPECT_EQ(K[0].Tag, "Alpha");
  EXPECT_EQ(K[0].KillTime, 1);
  EXPECT_EQ(K[1].Tag, "zeta");
  EXPECT_EQ(K.Find("ZETA"), 1);
  EXPECT_EQ(K.Find("beta"), -1);
}

TEST(AreaDatabase, RemoveIfKeepsTheOthersWhole) {
  tKilledAreaList K;
  // The comparison is stored as the kill time: B and D get 1, A and C get 0. Removing alternate
  // items, the last one included, shows whether neighbours are skipped or damaged.
  for (const char* Tag : {"A", "B", "C", "D"}) K.Add(Tag, Tag[0] == 'B' || Tag[0] == 'D');
  K.RemoveIf([](const tKilledArea& A) { return A.KillTime == 1; });
  ASSERT_EQ(K.Count(), 2u);
  EXPECT_EQ(K[0].Tag, "A");
  EXPECT_EQ(K[1].Tag, "C");
  // C has moved from index 2 to 1, and the search must give its new place.
  EXPECT_EQ(K.Find("c"), 1);
}

TEST(AreaDatabase, QueueCreatesListAndUpperCasesTags) {
  tNotifyLists N;
  N.Queue("2:5020/1", "", "", 0);  // creates an empty list only
  N.Queue("2:5020/1", "ru.test", "Test area", 7);
  // Tags are compared in upper case, so this repeats the entry above, whose description and time
  // must survive.
  N.Queue("2:5020/1", "RU.TEST", "other", 8);
  N.Queue("2:5020/2", "b", "", 1);
  ASSERT_EQ(N.Count(), 2u);
  ASSERT_EQ(N[0].Address, "2:5020/1");
  ASSERT_EQ(N[0].Count(), 1u);
  EXPECT_EQ(N[0][0].Tag, "RU.TEST");
  EXPECT_EQ(N[0][0].Desc, "Test area");
  EXPECT_EQ(N[0][0].KillTime, 7);
}

TEST(AreaDatabase, GrowsLimitBySixteen) {
  tKilledAreaList K;
  // Seventeen areas are one more than the first Limit of 16. Starting the numbers at 100 gives the
  // tags equal length, so they sort in the order they are added.
  for (int I = 0; I < 17; ++I) K.Add("A" + std::to_string(100 + I), I);
  tNotifyLists N;
  std::string Bytes = EncodeDatabase(K, N);
  // The first list head is the 12 bytes right after the four-byte signature.
  EXPECT_EQ(Bytes.substr(4, 12), ListHead(17, 32, 16));
}

TEST(AreaDatabase, RoundTripKeepsLimitAndDelta) {
  // Limit 48 and Delta 8 differ from the defaults, so an encoder that wrote its own values instead
  // of those read would fail the final comparison.
  std::string File = "toRV" + ListHead(1, 48, 8) + Int32(5734) + Str("AREA.ONE") + Int32(1000) +
                     std::string(1, '\0') + ListHead(1) + Int32(5735) + ListHead(1) + Int32(5736) +
                     Str("AREA.ONE") + Str("desc") + Int32(1000) + std::string(1, '\0') +
                     Str("2:5020/1") + std::string(1, '\0');
  tKilledAreaList K;
  tNotifyLists N;
  ASSERT_EQ(DecodeDatabase(File, K, N), tDatabaseRead::drOk);
  ASSERT_EQ(K.Count(), 1u);
  EXPECT_EQ(K.Limit, 48);
  EXPECT_EQ(K.Delta, 8);
  ASSERT_EQ(N.Count(), 1u);
  EXPECT_EQ(N[0].Address, "2:5020/1");
  EXPECT_EQ(N[0][0].Desc, "desc");
  EXPECT_EQ(EncodeDatabase(K, N), File);
}

// Forms another writer may leave: they are read, and stored back in the form
// this tool writes (absent items dropped, Limit at least Count, Delta 16).
TEST(AreaDatabase, AbsentItemsAndOddListHeadsAreRead) {
  const std::string End(1, '\0');
  const std::string One = Int32(5734) + Str("AREA.ONE") + Int32(1000);
  const std::string Two = Int32(5734) + Str("AREA.TWO") + Int32(2000);
  const std::string Entry = Int32(5736) + Str("AREA.ONE") + Str("desc") + Int32(1000);
  // The inner zero byte ends the entries and the address follows it. The zero byte that ends the
  // outer list is left to each case.
  const std::string Notify = Int32(5735) + ListHead(1) + Entry + End + Str("2:5020/1");
  // Stored is what encoding must give after Bytes is read. In the last case 17 items are counted
  // but 16 are absent: Count drops to 1, while Limit stays at 32, the room needed for all 17.
  struct tCase {
    const char* Name;
    std::string Bytes;
    std::string Stored;
  } const Cases[] = {
      {"absent killed area", "toRV" + ListHead(3) + Int32(0) + One + Two + End + kEmptyList,
       "toRV" + ListHead(2) + One + Two + End + kEmptyList},
      {"only absent items", "toRV" + ListHead(2) + Int32(0) + Int32(0) + End + kEmptyList,
       "toRV" + kEmptyList + kEmptyList},
      {"absent notice list and entry",
       "toRV" + kEmptyList + ListHead(2) + Int32(0) + Int32(5735) + ListHead(2) + Int32(0) + Entry + End +
           Str("2:5020/1") + End,
       "toRV" + kEmptyList + ListHead(1) + Notify + End},
      {"zero delta", "toRV" + ListHead(1, 16, 0) + One + End + kEmptyList,
       "toRV" + ListHead(1) + One + End + kEmptyList},
      {"negative delta", "toRV" + kEmptyList + ListHead(1, 32, -5) + Notify + End,
       "toRV" + kEmptyList + ListHead(1, 32) + Notify + End},
      {"count above limit", "toRV" + ListHead(2, 1, 8) + One + Two + End + kEmptyList,
       "toRV" + ListHead(2, 16, 8) + One + Two + End + kEmptyList},
      {"count above a negative limit",
       "toRV" + ListHead(17, -3) + std::string(16 * 4, '\0') + One + End + kEmptyList,
       "toRV" + ListHead(1, 32) + One + End + kEmptyList},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    tKilledAreaList K;
    tNotifyLists N;
    ASSERT_EQ(DecodeDatabase(C.Bytes, K, N), tDatabaseRead::drOk);
    EXPECT_EQ(EncodeDatabase(K, N), C.Stored);
  }
}

TEST(AreaDatabase, DamagedFilesAreRefused) {
  // Valid as it stands, so the case that appends one byte to it can fail only because of that
  // byte.
  const std::string Good = "toRV" + kEmptyList + kEmptyList;
  struct tCase {
    const char* Name;
    std::string Bytes;
    tDatabaseRead Want;
  } Cases[] = {
      {"short", "toR", tDatabaseRead::drBadSignature},
      {"wrong signature", "TORV" + kEmptyList + kEmptyList, tDatabaseRead::drBadSignature},
      {"cut after signature", "toRV", tDatabaseRead::drDamaged},
      {"second list missing", "toRV" + kEmptyList, tDatabaseRead::drDamaged},
      {"trailing bytes", Good + "x", tDatabaseRead::drDamaged},
      {"negative count", "toRV" + ListHead(-1) + "\0" + kEmptyList, tDatabaseRead::drDamaged},
      {"count with no records", "toRV" + ListHead(17, 16) + kEmptyList, tDatabaseRead::drDamaged},
      {"huge count", "toRV" + ListHead(0x7FFFFFFF, 0x7FFFFFFF) + kEmptyList, tDatabaseRead::drDamaged},
      {"wrong type", "toRV" + ListHead(1) + Int32(5736) + Str("A") + Int32(0) + std::string(1, '\0') + kEmptyList,
       tDatabaseRead::drDamaged},
      {"record cut", "toRV" + ListHead(1) + Int32(5734) + Str("AREA") + Int32(0).substr(0, 2),
       tDatabaseRead::drDamaged},
      {"string past end", "toRV" + ListHead(1) + Int32(5734) + std::string(1, '\xff') + "ab" + kEmptyList,
       tDatabaseRead::drDamaged},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    tKilledAreaList K;
    tNotifyLists N;
    EXPECT_EQ(DecodeDatabase(C.Bytes, K, N), C.Want);
    // Refusal must leave both lists empty, even where the first list was whole and the damage came
    // later, as when the second list is missing.
    EXPECT_EQ(K.Count(), 0u);
    EXPECT_EQ(N.Count(), 0u);
  }
}

}  // namespace

}  // namespace torv
