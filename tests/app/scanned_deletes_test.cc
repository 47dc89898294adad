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
  EXPECT_EQ(Q.Queued().size(), std::size_t{kMessages + 1});

  Q.SortForDeleting();
  // Highest number first; equal numbers in the order they were queued.
  const auto& E = Q.Queued();
  EXPECT_EQ(E.front().Number, kMessages);
  EXPECT_EQ(E.back().Number, 1);
  const std::size_t Seven = E.size() - 8;  // 6 to 1 after the two of 7
  EXPECT_EQ(E[Seven].Number, 7);
  EXPECT_EQ(Q.SpecOf(E[Seven]), A);
  EXPECT_EQ(Q.SpecOf(E[Seven + 1]), B);
  EXPECT_TRUE(tScannedDeletes::SameKey(E[Seven], "key 7"));
  EXPECT_FALSE(tScannedDeletes::SameKey(E[Seven], "key 7 "));
  // Sorting keeps the index: what is queued stays found.
  for (int N = 1; N <= kMessages; N += 997) EXPECT_TRUE(Q.Has(A, "key " + std::to_string(N))) << N;
  EXPECT_FALSE(Q.Add(A, 3, "key 3"));

  Q.Clear();
  EXPECT_TRUE(Q.Empty());
  EXPECT_FALSE(Q.Has(A, "key 7"));
  EXPECT_TRUE(Q.Add(A, 7, "key 7"));
}

}  // namespace
}  // namespace torv
