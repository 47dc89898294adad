// The queue of scanned messages to delete: each message of a base queued
// once by its key, the keys' hashes, and the order the deletes are made in.
#include "app/scanned_deletes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace torv {
namespace {

std::string Hex(const tScannedDeletes::tKeyHash& H) {
  char Buf[33];
  std::snprintf(Buf, sizeof Buf, "%016llx%016llx", static_cast<unsigned long long>(H.Hi),
                static_cast<unsigned long long>(H.Lo));
  return Buf;
}

TEST(ScannedDeletesTest, KeysHashAsFnv1a128) {
  EXPECT_EQ(Hex(tScannedDeletes::HashKey("")), "6c62272e07bb014262b821756295c58d");
  EXPECT_EQ(Hex(tScannedDeletes::HashKey("a")), "d228cb696f1a8caf78912b704e4a8964");
  EXPECT_EQ(Hex(tScannedDeletes::HashKey("foobar")), "343e1662793c64bf6f0d3597ba446f18");
  EXPECT_EQ(Hex(tScannedDeletes::HashKey("1 @58 #0123456789abcdef")), "53f0ba80bfd0177d58dd1092f067af34");
}

TEST(ScannedDeletesTest, EachMessageOfABaseIsQueuedOnce) {
  tScannedDeletes Q;
  const tShortString A = "Pscan\\in.pkt", B = "fnetmail\\";
  constexpr int kMessages = 20000;  // the index grows many times over
  for (int N = 1; N <= kMessages; ++N) {
    ASSERT_TRUE(Q.Add(A, N, "key " + std::to_string(N)));
  }
  // The same key again (a second /scan), in its base only.
  EXPECT_FALSE(Q.Add(A, 7, "key 7"));
  EXPECT_FALSE(Q.Add(A, 8, "key 7"));
  EXPECT_TRUE(Q.Has(A, "key 7"));
  EXPECT_FALSE(Q.Has(B, "key 7"));
  EXPECT_FALSE(Q.Has(A, "key 0"));
  EXPECT_TRUE(Q.Add(B, 7, "key 7"));
  EXPECT_EQ(Q.Count(), std::size_t{kMessages + 1});

  // Highest number first; equal numbers in the order they were queued.
  const std::vector<std::uint32_t> Order = Q.DeleteOrder();
  ASSERT_EQ(Order.size(), Q.Count());
  EXPECT_EQ(Q.At(Order.front()).Number, kMessages);
  EXPECT_EQ(Q.At(Order.back()).Number, 1);
  for (std::size_t I = 1; I < Order.size(); ++I) ASSERT_GE(Q.At(Order[I - 1]).Number, Q.At(Order[I]).Number);
  const std::size_t Seven = Order.size() - 8;  // 6 to 1 after the two of 7
  const tScannedDeletes::tEntry& E = Q.At(Order[Seven]);
  EXPECT_EQ(E.Number, 7);
  EXPECT_EQ(Q.SpecOf(E), A);
  EXPECT_EQ(Q.SpecOf(Q.At(Order[Seven + 1])), B);
  EXPECT_TRUE(tScannedDeletes::SameKey(E, "key 7"));
  EXPECT_FALSE(tScannedDeletes::SameKey(E, "key 7 "));
  // The index, freed for the deletes, comes back: what is queued stays found.
  for (int N = 1; N <= kMessages; N += 997) EXPECT_TRUE(Q.Has(A, "key " + std::to_string(N))) << N;
  EXPECT_FALSE(Q.Add(A, 3, "key 3"));

  Q.Clear();
  EXPECT_TRUE(Q.Empty());
  EXPECT_FALSE(Q.Has(A, "key 7"));
  EXPECT_TRUE(Q.Add(A, 7, "key 7"));
}

// One scan queues in rising numbers, a second scan of the same run again from
// the start: the deletes still go highest number first.
TEST(ScannedDeletesTest, TwoScansAreDeletedHighestNumberFirst) {
  tScannedDeletes Q;
  const tShortString A = "Pscan\\in.pkt";
  for (int N : {2, 5, 9}) ASSERT_TRUE(Q.Add(A, N, "first " + std::to_string(N)));
  for (int N : {1, 5, 6}) ASSERT_TRUE(Q.Add(A, N, "second " + std::to_string(N)));
  std::string Got;
  for (const std::uint32_t I : Q.DeleteOrder()) Got += std::to_string(Q.At(I).Number) + "/" + std::to_string(I) + " ";
  EXPECT_EQ(Got, "9/2 6/5 5/1 5/4 2/0 1/3 ");
  tScannedDeletes Rising;
  for (int N = 1; N <= 5; ++N) ASSERT_TRUE(Rising.Add(A, N * 3, std::to_string(N)));
  Got.clear();
  for (const std::uint32_t I : Rising.DeleteOrder()) Got += std::to_string(Rising.At(I).Number) + " ";
  EXPECT_EQ(Got, "15 12 9 6 3 ");
}

}  // namespace
}  // namespace torv
