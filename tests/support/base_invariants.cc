// Squish and JAM consistency checks on the files of a base.
#include "support/base_invariants.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "msgbase/index_hash.h"
#include "msgbase/jam_format.h"
#include "msgbase/squish_format.h"
#include "support/scratch_dir.h"
#include "util/le_codec.h"
#include "util/strings.h"

namespace torv {

// Reads the files of a Squish or JAM message base and checks with gtest that their records agree
// with one another. The small helpers each decode records from bytes already in memory. The Squish
// check walks the frame chains in .sqd and holds them against the offsets listed in .sqi. The JAM
// check first gathers the headers that .jdx points to in .jhr, then follows the reply links among
// them. A failed ASSERT leaves the check at once, while a failed EXPECT lets it go on and report
// more.
tSquishBaseHeader BaseHeader(const std::string& Sqd) {
  tSquishBaseHeader H;
  DecodeSquishBaseHeader(reinterpret_cast<const std::uint8_t*>(Sqd.data()), H);
  return H;
}

// The caller must make sure that a whole frame header lies at Ofs.
tSquishFrameHeader FrameAt(const std::string& Sqd, std::uint32_t Ofs) {
  tSquishFrameHeader F;
  DecodeSquishFrameHeader(reinterpret_cast<const std::uint8_t*>(Sqd.data() + Ofs), F);
  return F;
}

// A trailing piece shorter than a record is left out, and an empty file gives an empty list.
std::vector<tSquishIndexRecord> Index(const std::string& Sqi) {
  std::vector<tSquishIndexRecord> Out;
  for (std::size_t P = 0; P + kSqIndexSize <= Sqi.size(); P += kSqIndexSize) {
    tSquishIndexRecord R;
    DecodeSquishIndex(reinterpret_cast<const std::uint8_t*>(Sqi.data() + P), R);
    Out.push_back(R);
  }
  return Out;
}

namespace {

tJamMsgHeader HeaderAt(const std::string& Jhr, std::size_t Offset) {
  tJamMsgHeader H;
  DecodeJamMsgHeader(reinterpret_cast<const std::uint8_t*>(Jhr.data() + Offset), H);
  return H;
}

}  // namespace

// Freed, when given, is the exact set of frame offsets the free chain must hold; null skips only
// that comparison.
void ExpectSquishSound(const std::string& Base, const std::set<std::uint32_t>* Freed) {
  const std::string Sqd = GetFile(Base + ".sqd");
  const tSquishBaseHeader H = BaseHeader(Sqd);
  const std::vector<tSquishIndexRecord> Ix = Index(GetFile(Base + ".sqi"));
  EXPECT_EQ(H.EndFrame, Sqd.size());
  EXPECT_EQ(H.NumMsg, Ix.size());
  EXPECT_EQ(H.HighMsg, H.NumMsg);
  std::vector<std::uint32_t> Forward;
  std::uint32_t Prev = 0;
  // The bound admits one frame more than the index has: with 3 records the walk stops after 4
  // frames, so a loop or a surplus frame ends it and shows as a difference from the index.
  for (std::uint32_t Cur = H.NumMsg ? H.BeginFrame : 0; Cur != 0 && Forward.size() <= Ix.size();) {
    ASSERT_LE(Cur + kSqFrameHeaderSize, Sqd.size());
    const tSquishFrameHeader F = FrameAt(Sqd, Cur);
    EXPECT_EQ(F.Id, kSqFrameId);
    EXPECT_EQ(F.FrameType, kSqFrameMessage);
    EXPECT_EQ(F.Prev, Prev);
    Forward.push_back(Cur);
    Prev = Cur;
    Cur = F.Next;
  }
  std::vector<std::uint32_t> Backward;
  // Starts at LastFrame even when there are no messages, so an empty base must have 0 there.
  for (std::uint32_t Cur = H.LastFrame; Cur != 0 && Backward.size() <= Ix.size();) {
    ASSERT_LE(Cur + kSqFrameHeaderSize, Sqd.size());
    Backward.push_back(Cur);
    Cur = FrameAt(Sqd, Cur).Prev;
  }
  std::reverse(Backward.begin(), Backward.end());
  std::vector<std::uint32_t> FromIndex;
  for (std::size_t I = 0; I < Ix.size(); ++I) {
    FromIndex.push_back(Ix[I].Offset);
    if (I > 0) {
      // Strictly ascending, so a duplicate id fails too.
      EXPECT_LT(Ix[I - 1].UmsgId, Ix[I].UmsgId);
    }
    EXPECT_LT(Ix[I].UmsgId, H.Uid);
    const std::uint8_t* X = reinterpret_cast<const std::uint8_t*>(Sqd.data() + Ix[I].Offset + kSqFrameHeaderSize);
    EXPECT_EQ(LeGet32(X + kSqMhUmsgId), Ix[I].UmsgId);
    EXPECT_EQ(Ix[I].Hash, SquishHash(GetFieldText(X + kSqMhTo, kSqNameWidth)));
  }
  EXPECT_EQ(Forward, FromIndex);
  EXPECT_EQ(Backward, FromIndex);
  std::set<std::uint32_t> FreeChain;
  Prev = 0;
  std::uint32_t Last = 0;
  for (std::uint32_t Cur = H.FreeFrame; Cur != 0 && FreeChain.size() <= Sqd.size() / kSqFrameHeaderSize;) {
    ASSERT_LE(Cur + kSqFrameHeaderSize, Sqd.size());
    const tSquishFrameHeader F = FrameAt(Sqd, Cur);
    EXPECT_EQ(F.FrameType, kSqFrameFree);
    EXPECT_EQ(F.Prev, Prev);
    FreeChain.insert(Cur);
    Prev = Last = Cur;
    Cur = F.Next;
  }
  if (Freed != nullptr) {
    EXPECT_EQ(FreeChain, *Freed);
  }
  // Last is still 0 when the chain is empty, so the header must then hold 0 as well.
  EXPECT_EQ(H.LastFreeFrame, Last);
}

// Uncounted is how many live messages the header's count falls short by: a stored 4 with Uncounted
// 1 requires 5 live ones.
void ExpectJamSound(const std::string& Base, int Uncounted) {
  const std::string Jhr = GetFile(Base + ".jhr"), Jdt = GetFile(Base + ".jdt"), Jdx = GetFile(Base + ".jdx");
  ASSERT_GE(Jhr.size(), kJamBaseHeaderSize);
  ASSERT_EQ(Jdx.size() % kJamIndexSize, 0u);
  const std::uint32_t First = LeGet32(reinterpret_cast<const std::uint8_t*>(Jhr.data() + kJamBhBaseMsgNum));
  std::vector<std::int64_t> Offsets;  // by position - 1; -1 for a deleted message
  for (std::size_t P = 0; P < Jdx.size(); P += kJamIndexSize) {
    tJamIndexRecord R;
    DecodeJamIndex(reinterpret_cast<const std::uint8_t*>(Jdx.data() + P), R);
    Offsets.push_back(R.IsDeleted() ? -1 : static_cast<std::int64_t>(R.HdrOffset));
  }
  std::uint32_t Live = 0;
  // Kept by position, so deleted messages leave a default header in their slot.
  std::vector<tJamMsgHeader> Headers(Offsets.size());
  for (std::size_t I = 0; I < Offsets.size(); ++I) {
    if (Offsets[I] < 0) continue;
    ++Live;
    ASSERT_LE(static_cast<std::size_t>(Offsets[I]) + kJamMsgHeaderSize, Jhr.size());
    const tJamMsgHeader H = HeaderAt(Jhr, static_cast<std::size_t>(Offsets[I]));
    EXPECT_EQ(H.Signature, kJamSignature);
    EXPECT_EQ(H.Attribute & kJamAttrDeleted, 0u) << "message " << I + 1;
    // A base number of 0 counts as 1. With First 5, the record at I = 2 must carry number 7.
    EXPECT_EQ(H.MsgNum, std::max<std::uint32_t>(First, 1) + I);
    // Added in 64 bits so that a huge offset can't wrap round and pass.
    EXPECT_LE(std::uint64_t{H.TextOffset} + H.TextLen, Jdt.size());
    Headers[I] = H;
  }
  EXPECT_EQ(LeGet32(reinterpret_cast<const std::uint8_t*>(Jhr.data() + kJamBhActiveMsgs)) + static_cast<std::uint32_t>(Uncounted), Live);
  // Turns a message number into a 1-based position, 0 meaning no link: with First 5, number 7
  // gives 3.
  auto Position = [&](std::uint32_t Number) -> std::int64_t {
    return Number == 0 ? 0 : static_cast<std::int64_t>(Number) - std::max<std::uint32_t>(First, 1) + 1;
  };
  for (std::size_t I = 0; I < Offsets.size(); ++I) {
    if (Offsets[I] < 0) continue;
    std::int64_t Cur = Position(Headers[I].Reply1st);
    for (std::size_t Steps = 0; Cur != 0 && Steps <= Offsets.size(); ++Steps) {
      // The range tests must come before the lookup in Offsets, where a deleted message has -1 and
      // fails.
      ASSERT_TRUE(Cur >= 1 && Cur <= static_cast<std::int64_t>(Offsets.size()) && Offsets[Cur - 1] >= 0)
          << "the reply chain of message " << I + 1 << " names a message that is not there";
      EXPECT_EQ(Position(Headers[Cur - 1].ReplyTo), static_cast<std::int64_t>(I + 1));
      Cur = Position(Headers[Cur - 1].ReplyNext);
    }
  }
}

}  // namespace torv
