// tSquishBase: new-base layout, the first write, control areas, deletion into
// the free chain, the recipient hash, damaged files, and the frame chain,
// free chain and index kept consistent by a random run of writes and deletes.
#include "msgbase/squish_base.h"

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgbase/index_hash.h"
#include "platform/env.h"
#include "util/le_codec.h"
#include "msgbase/squish_format.h"
#include "support/base_invariants.h"
#include "support/scratch_dir.h"
#include "msgbase_fixture.h"
#include "shared_writer_tests.h"

namespace torv {

namespace {

constexpr int kMode = kAccessReadWrite | kDenyNone;

// An empty AreaTag makes a netmail message and any other tag an echomail one, which decides the
// kludges a write puts in the control area.
tMessage MakeMessage(std::string_view AreaTag, std::string_view Subject = "Hello") {
  tMessage M = MakeTestMessage(AreaTag, "2:5020/2.4");
  M.SetSubject(Subject);
  return M;
}

// N is a message number counted from 1 and must name an existing record, as nothing here checks
// it. The offset comes from the .sqi file as it is now, so call this before a delete or a
// replacing write changes the record.
std::uint32_t IndexOffset(const std::string& Base, std::int32_t N) {
  return Index(GetFile(Base + ".sqi"))[static_cast<std::size_t>(N - 1)].Offset;
}

}  // namespace

TEST(SquishHashTest, LowerCasedAndLimitedTo31Bits) {
  EXPECT_EQ(SquishHash(""), 0u);
  // Each character is added after the sum moves left four bits: 0x61 becomes 0x610, and adding
  // 0x62 gives 0x672. The upper-case spelling must give the same number.
  EXPECT_EQ(SquishHash("ab"), 0x672u);
  EXPECT_EQ(SquishHash("AB"), 0x672u);
  EXPECT_EQ(SquishHash("Sysop Of The Node"), SquishHash("SYSOP of the node"));
  EXPECT_EQ(SquishHash("\x80\x81"), SquishHash("\xA0\xA1"));  // cp866 Cyrillic
  // Forty bytes of 0xFF push far more than 32 bits through the sum, so this shows that bit 31
  // stays clear even after overflow.
  EXPECT_LT(SquishHash(std::string(40, '\xFF')), 0x80000000u);
}

// The expected values are read back from the files rather than from B, so they pin what other
// programs find on disk. True from a base call means failure, hence ASSERT_FALSE around each one
// that must work.
TEST(SquishBaseTest, NewBaseAndFirstWrite) {
  tScratchDir Dir;
  const std::string Base = Dir / "echo";
  tSquishBase B(CurrentEnv());
  ASSERT_FALSE(B.Create(Base, kMode));
  std::string Sqd = GetFile(Base + ".sqd");
  ASSERT_EQ(Sqd.size(), kSqBaseHeaderSize);
  tSquishBaseHeader H = BaseHeader(Sqd);
  EXPECT_EQ(H.Len, 256);
  EXPECT_EQ(H.SzSqHdr, 28);
  // A new base already points BeginFrame at 256, just behind its header, while LastFrame 0 tells
  // that no message is there. A base emptied by a delete looks different: its BeginFrame is 0.
  EXPECT_EQ(H.BeginFrame, 256u);
  EXPECT_EQ(H.LastFrame, 0u);
  EXPECT_EQ(H.EndFrame, 256u);
  EXPECT_EQ(H.HighWater, 1u);
  // Uid is the number the next message will get. The first write therefore stores 2 in the message
  // and moves Uid on to 3.
  EXPECT_EQ(H.Uid, 2u);
  EXPECT_EQ(GetFile(Base + ".sqi").size(), 0u);
  EXPECT_TRUE(HostExists(Base + ".sql"));
  EXPECT_EQ(GetFile(Base + ".sql").size(), 0u);

  tMessage M = MakeMessage("TEST");
  ASSERT_FALSE(B.Write(M, 1));
  Sqd = GetFile(Base + ".sqd");
  H = BaseHeader(Sqd);
  EXPECT_EQ(H.BeginFrame, 256u);
  EXPECT_EQ(H.LastFrame, 256u);
  EXPECT_EQ(H.NumMsg, 1u);
  EXPECT_EQ(H.HighMsg, 1u);
  EXPECT_EQ(H.Uid, 3u);
  EXPECT_EQ(H.HighWater, 1u);  // left alone: scanners find new messages above it
  EXPECT_EQ(H.EndFrame, Sqd.size());
  EXPECT_EQ(B.Count, 1);
  const std::vector<tSquishIndexRecord> Ix = Index(GetFile(Base + ".sqi"));
  ASSERT_EQ(Ix.size(), 1u);
  EXPECT_EQ(Ix[0].Offset, 256u);
  EXPECT_EQ(Ix[0].UmsgId, 2u);
  const std::uint8_t* X = reinterpret_cast<const std::uint8_t*>(Sqd.data() + 256 + kSqFrameHeaderSize);
  EXPECT_EQ(LeGet32(X + kSqMhUmsgId), 2u);  // the same number as the index record
  const tSquishFrameHeader F = FrameAt(Sqd, 256);
  // A frame appended at the end of the file is exactly as long as its message, with no spare room.
  // That is why the next check can add the offset, the frame header and MsgLength to reach the
  // file size.
  EXPECT_EQ(F.FrameLength, F.MsgLength);
  EXPECT_EQ(256 + kSqFrameHeaderSize + F.MsgLength, Sqd.size());
}

// The message is checked twice: first as raw bytes of the control area and attributes, then as the
// fields that Read rebuilds from them. Some fields come back in another form than they went in.
TEST(SquishBaseTest, ControlAreaAndReadBack) {
  struct tCase {
    const char* Name;
    const char* AreaTag;
    // Null marks the netmail case, whose whole control area is spelled out in the test because it
    // has kludges in front of MSGID too.
    const char* Control;  // after the MSGID kludge
  };
  const tCase Cases[] = {
      {"echomail", "TEST", "\x01TID: torv 0.7"},
      {"netmail", "", nullptr},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    tScratchDir Dir;
    const std::string Base = Dir / "b";
    tSquishBase B(CurrentEnv());
    ASSERT_FALSE(B.Create(Base, kMode));
    tMessage M = MakeMessage(C.AreaTag);
    M.MsgId = "2:5020/1.3 01234567";
    M.Tid = "torv 0.7";
    // Three reads go in and one comes back: the count ends up as the single kSqAttrRead bit in the
    // stored attributes, which Read turns into 1.
    M.TimesRead = 3;
    M.Attr = kAttrPrivate | kAttrBaseSpecific1;
    M.AttrFlags[afPrivate] = M.AttrFlags[afBaseSpecific1] = true;
    ASSERT_FALSE(B.Write(M, 1));
    const std::string Sqd = GetFile(Base + ".sqd");
    const tSquishFrameHeader F = FrameAt(Sqd, 256);
    // CLen includes the closing NUL, so the expected strings must carry one as well. The control
    // area lies between the message header and the text.
    const std::string Control = Sqd.substr(256 + kSqFrameHeaderSize + kSqMsgHeaderSize, F.CLen);
    if (C.Control) {
      EXPECT_EQ(Control, std::string("\x01MSGID: 2:5020/1.3 01234567") + C.Control + '\0');
    } else {
      // INTL names the destination first and has no points, so FMPT 3 and TOPT 4 carry them. The
      // literal is split after \x01 because F is a hexadecimal digit and would be taken into the
      // escape.
      EXPECT_EQ(Control, "\x01" "FMPT 3\x01TOPT 4\x01INTL 2:5020/2 2:5020/1\x01MSGID: 2:5020/1.3 01234567"
                         "\x01TID: torv 0.7" + std::string(1, '\0'));
    }
    const std::uint8_t* X = reinterpret_cast<const std::uint8_t*>(Sqd.data() + 256 + kSqFrameHeaderSize);
    EXPECT_EQ(LeGet32(X + kSqMhAttr), kAttrPrivate | kAttrBaseSpecific1 | kSqAttrRead);

    tMessage R;
    ASSERT_FALSE(B.Read(R, 1));
    // Write takes the Tid field, but Read returns the line among the other kludges, complete with
    // its \x01, and leaves Tid empty.
    EXPECT_EQ(R.Tid, "");
    ASSERT_EQ(R.Kludges.Count(), 1u);
    EXPECT_EQ(R.Kludges[0], "\x01TID: torv 0.7");
    EXPECT_EQ(R.MsgId, "2:5020/1.3 01234567");
    EXPECT_EQ(R.MsgNum, 2u);
    EXPECT_EQ(R.TimesRead, 1);
    EXPECT_TRUE(R.TestAttr(kAttrBaseSpecific1));
    EXPECT_EQ(R.FromName, "Sysop");
    EXPECT_EQ(R.Subject, "Hello");
    EXPECT_EQ(R.OrigAddrText(), "2:5020/1.3");
    EXPECT_EQ(R.DestAddrText(), "2:5020/2.4");
    EXPECT_EQ(R.DateWritten, M.DateWritten);
    EXPECT_EQ(R.Body.View(), "Line one\rLine two\r");
    EXPECT_EQ(R.TearLine, " torv");
    EXPECT_EQ(R.Origin, "Node ");
  }
}

TEST(SquishBaseTest, DeleteOfTheOnlyMessage) {
  tScratchDir Dir;
  const std::string Base = Dir / "b";
  tSquishBase B(CurrentEnv());
  ASSERT_FALSE(B.Create(Base, kMode));
  tMessage M = MakeMessage("TEST");
  ASSERT_FALSE(B.Write(M, 1));
  ASSERT_FALSE(B.Delete(1));
  const std::string Sqd = GetFile(Base + ".sqd");
  const tSquishBaseHeader H = BaseHeader(Sqd);
  EXPECT_EQ(H.BeginFrame, 0u);
  EXPECT_EQ(H.LastFrame, 0u);
  // With one frame in the free chain, that frame is both its first and its last, so the two header
  // fields hold the same offset.
  EXPECT_EQ(H.FreeFrame, 256u);
  EXPECT_EQ(H.LastFreeFrame, 256u);
  EXPECT_EQ(H.NumMsg, 0u);
  // The frame stays in .sqd at its old offset and is only marked free, whereas its index record is
  // removed.
  EXPECT_EQ(FrameAt(Sqd, 256).FrameType, kSqFrameFree);
  EXPECT_EQ(GetFile(Base + ".sqi").size(), 0u);
  EXPECT_EQ(B.Count, 0);
  // A message number beyond Count makes both Delete and Read report failure.
  EXPECT_TRUE(B.Delete(1));
  tMessage R;
  EXPECT_TRUE(B.Read(R, 1));
}

// Model repeats every change on a plain vector, and the files are checked after each step, so a
// broken chain is reported at the step that caused it.
TEST(SquishBaseTest, ChainsStayConsistentThroughRandomWritesAndDeletes) {
  tScratchDir Dir;
  const std::string Base = Dir / "b";
  tSquishBase B(CurrentEnv());
  ASSERT_FALSE(B.Create(Base, kMode));
  // A fixed seed gives the same run each time. The numbers are reduced with % because the standard
  // fixes the output of mt19937 but not that of its distributions.
  std::mt19937 Rng(20240305);
  std::vector<std::string> Model;  // subjects in message order
  std::set<std::uint32_t> Freed;
  for (int Step = 0; Step < 120; ++Step) {
    SCOPED_TRACE(Step);
    const unsigned Op = Rng() % 100;
    const std::string Subject = "msg " + std::to_string(Step);
    // About 60 steps in 100 append, 25 delete and 15 replace. An empty model forces an append,
    // which also keeps the % Model.size() below from dividing by zero.
    if (Model.empty() || Op < 60) {
      tMessage M = MakeMessage("TEST", Subject);
      M.SetToName(Step % 2 ? "All" : "Some One");
      ASSERT_FALSE(B.Write(M, B.Count + 1));
      Model.push_back(Subject);
    } else if (Op < 85) {
      const std::int32_t N = static_cast<std::int32_t>(Rng() % Model.size()) + 1;
      // The offset must be noted before the delete, which takes the record out of the index and
      // moves the later ones down.
      Freed.insert(IndexOffset(Base, N));
      ASSERT_FALSE(B.Delete(N));
      Model.erase(Model.begin() + (N - 1));
    } else {
      const std::int32_t N = static_cast<std::int32_t>(Rng() % Model.size()) + 1;
      // A replacement gives up the old frame as a delete does, so its offset is recorded too,
      // again before the write.
      Freed.insert(IndexOffset(Base, N));
      tMessage M = MakeMessage("TEST", Subject);
      ASSERT_FALSE(B.Write(M, N));  // replaces message N
      Model[static_cast<std::size_t>(N - 1)] = Subject;
    }
    ASSERT_EQ(B.Count, static_cast<std::int32_t>(Model.size()));
    ExpectSquishSound(Base, &Freed);
    if (HasFatalFailure()) return;
  }
  // A second object starts from the files alone, so the order and subjects it finds owe nothing to
  // what B keeps in memory.
  tSquishBase Again(CurrentEnv());
  ASSERT_FALSE(Again.Open(Base, kMode));
  ASSERT_EQ(Again.Count, static_cast<std::int32_t>(Model.size()));
  for (std::size_t I = 0; I < Model.size(); ++I) {
    tMessage R;
    ASSERT_FALSE(Again.Read(R, static_cast<std::int32_t>(I + 1)));
    EXPECT_EQ(R.Subject, Model[I]);
  }
}

TEST(SquishBaseTest, DamagedFilesMakeReadFail) {
  struct tCase {
    const char* Name;
    // Each case changes the file contents in memory; the last argument is the offset of message
    // 2's frame, the one message to be damaged.
    std::function<void(std::string& Sqd, std::string& Sqi, std::uint32_t Frame2)> Damage;
  };
  auto Put32 = [](std::string& S, std::size_t Ofs, std::uint32_t V) {
    LePut32(reinterpret_cast<std::uint8_t*>(S.data() + Ofs), V);
  };
  // Index records are 12 bytes long and start with the frame offset, so byte 12 of .sqi is the
  // offset of message 2. The huge control length also tests for wrapping: in 32 bits, 0xFFFFFF00
  // plus 256 is 0.
  const std::vector<tCase> Cases = {
      {"frame offset beyond .sqd", [&](std::string&, std::string& Sqi, std::uint32_t) { Put32(Sqi, 12, 0x7FFFFFF0u); }},
      {"frame offset inside the base header", [&](std::string&, std::string& Sqi, std::uint32_t) { Put32(Sqi, 12, 8); }},
      {"wrong frame identifier", [&](std::string& Sqd, std::string&, std::uint32_t F) { Put32(Sqd, F + kSqFhId, 1); }},
      {"message length beyond .sqd",
       [&](std::string& Sqd, std::string&, std::uint32_t F) { Put32(Sqd, F + kSqFhMsgLength, 0x7FFFFFF0u); }},
      {"message length below the header",
       [&](std::string& Sqd, std::string&, std::uint32_t F) { Put32(Sqd, F + kSqFhMsgLength, 100); }},
      {"control length beyond the message",
       [&](std::string& Sqd, std::string&, std::uint32_t F) { Put32(Sqd, F + kSqFhCLen, 0xFFFFFF00u); }},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    tScratchDir Dir;
    const std::string Base = Dir / "b";
    {
      tSquishBase B(CurrentEnv());
      ASSERT_FALSE(B.Create(Base, kMode));
      for (int I = 0; I < 3; ++I) {
        tMessage M = MakeMessage("TEST");
        ASSERT_FALSE(B.Write(M, I + 1));
      }
    }
    std::string Sqd = GetFile(Base + ".sqd"), Sqi = GetFile(Base + ".sqi");
    C.Damage(Sqd, Sqi, IndexOffset(Base, 2));
    PutFile(Base + ".sqd", Sqd);
    PutFile(Base + ".sqi", Sqi);
    tSquishBase B(CurrentEnv());
    // Opening still succeeds: the damage must show when message 2 is read, and its neighbours must
    // stay readable.
    ASSERT_FALSE(B.Open(Base, kMode));
    tMessage R;
    EXPECT_TRUE(B.Read(R, 2));
    EXPECT_FALSE(B.Read(R, 1));
    EXPECT_FALSE(B.Read(R, 3));
  }
  // A message count beyond the index names no records.
  tScratchDir Dir;
  const std::string Base = Dir / "c";
  {
    tSquishBase B(CurrentEnv());
    ASSERT_FALSE(B.Create(Base, kMode));
    tMessage M = MakeMessage("TEST");
    ASSERT_FALSE(B.Write(M, 1));
  }
  std::string Sqd = GetFile(Base + ".sqd");
  Put32(Sqd, kSqBhNumMsg, 1000);
  PutFile(Base + ".sqd", Sqd);
  tSquishBase B(CurrentEnv());
  ASSERT_FALSE(B.Open(Base, kMode));
  // The header claims 1000 messages, but the index has one record, and the smaller number must
  // win.
  EXPECT_EQ(B.Count, 1);
}

TEST(SquishBaseTest, ReplyLinksAndTimesRead) {
  tScratchDir Dir;
  tSquishBase B(CurrentEnv());
  ASSERT_FALSE(B.Create(Dir / "b", kMode));
  for (int I = 0; I < 3; ++I) {
    tMessage M = MakeMessage("TEST");
    ASSERT_FALSE(B.Write(M, I + 1));
  }
  B.LinkReply(1, 2);
  B.LinkReply(1, 3);
  // Linking the same reply twice must not add it twice: Replies[2] is still 0 below.
  B.LinkReply(1, 3);
  // The links hold message ids, which run 2, 3, 4 in a new base without deletes. Message 2
  // therefore answers id 2, which is message 1.
  EXPECT_EQ(B.GetReplyTo(2), 2);  // stored as message number + 1
  EXPECT_EQ(B.GetReply1st(1), 3);
  EXPECT_EQ(B.GetReplyNext(1), 4);
  B.IncTimesRead(2);
  tMessage R;
  ASSERT_FALSE(B.Read(R, 1));
  EXPECT_EQ(R.Replies[0], 3u);
  EXPECT_EQ(R.Replies[1], 4u);
  EXPECT_EQ(R.Replies[2], 0u);
  ASSERT_FALSE(B.Read(R, 2));
  EXPECT_EQ(R.TimesRead, 1);
}

// The Squish side of the tests shared with JAM (shared_writer_tests.h).
struct tSquishKind {
  using tBase = tSquishBase;
  static constexpr const char* kLockedFile = ".sqd";
  static constexpr const char* kAppendedFile = ".sqd";
  // A pointer to member lets the shared tests read the label as M.*kField without knowing which
  // field it is.
  static constexpr tShortString tMessage::*kField = &tMessage::Subject;
  static constexpr const char* kPrefix = "Subject ";
  static constexpr bool kRenumbers = true;  // the index holds only the messages there
  static tMessage Make(std::string_view Label) {
    return Label.empty() ? MakeMessage("TEST") : MakeMessage("TEST", Label);
  }
  static void SetLabel(tMessage& M, std::string_view Label) { M.SetSubject(Label); }
  // There is nothing more to check here; the shared test itself still compares Exists and Count.
  static void ExpectUnchanged(tSquishBase&, const std::string&) {}
  // A Squish writer links its frame and writes the index before the base
  // header; no message is left for a reader without the header.
  static bool AppendUnfinished(const std::string&, std::string_view) { return false; }
  // The uncounted number is ignored because it can only be 0 here: AppendUnfinished makes no such
  // message.
  static void ExpectSound(const std::string& Base, int = 0) { ExpectSquishSound(Base); }
  static constexpr const char* kFiles[] = {".sqd", ".sqi"};
  // Six messages, the second deleted: a delete of 1 puts its frame in front of
  // the free chain, a delete of 4 behind it.
  static void Populate(tSquishBase& B) {
    for (int I = 1; I <= 6; ++I) {
      tMessage M = MakeMessage("TEST", "Subject " + std::to_string(I));
      ASSERT_FALSE(B.Write(M, I));
    }
    // Five messages remain, as the shared tests expect, and the later ones move down: message 4 is
    // now the one labelled Subject 5.
    ASSERT_FALSE(B.Delete(2));
  }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Squish, SharedWriterTest, tSquishKind);

}  // namespace torv
