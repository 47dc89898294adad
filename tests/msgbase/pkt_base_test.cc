// tPktBase: the empty 60-byte packet, appending, AREA lines, the type check,
// deletion applied by rewrite, name limits, finding messages by walking the
// packet (a name beginning with byte 2), truncated packets, header addresses,
// messages longer than the blocks the packet is read through.
#include "msgbase/pkt_base.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "util/le_codec.h"
#include "msgbase/pkt_format.h"
#include "msgbase/stored_key.h"
#include "support/fake_env.h"
#include "support/scratch_dir.h"
#include "msgbase_fixture.h"

namespace torv {

namespace {

// Denying nothing to others lets a test read the packet with GetFile, or open it a second time,
// while a base still has it open.
constexpr int kMode = kAccessReadWrite | kDenyNone;

// An empty AreaTag gives a message stored without an AREA line, whose text begins with FMPT; a tag
// such as ECHO gives an AREA line and no FMPT.
tMessage MakeMessage(std::string_view AreaTag, std::string_view Subject = "Hello") {
  tMessage M = MakeTestMessage(AreaTag);
  M.SetSubject(Subject);
  return M;
}

// A packet header for 2:5020/1 -> 2:5020/2 and the two zero bytes of an empty packet.
std::string EmptyPacket(std::uint16_t Type = kPktType) {
  // The buffer starts as zeros and is longer than the header, so the two bytes behind the encoded
  // 58 stay zero and form the end mark.
  std::string P(kPktHeaderBufSize, '\0');
  tPktHeader H;
  H.Orig = {2, 5020, 1, 0};
  H.Dest = {2, 5020, 2, 0};
  H.PktType = Type;
  EncodePktHeader(H, reinterpret_cast<std::uint8_t*>(P.data()));
  return P;
}

}  // namespace

TEST(PktBaseTest, EmptyPacketAndFirstWrite) {
  tScratchDir Dir;
  const std::string Name = Dir / "00000001.pkt";
  PutFile(Name, EmptyPacket());
  {
    tPktBase B(CurrentEnv());
    ASSERT_FALSE(B.Open(Name, kMode));
    EXPECT_EQ(B.Count, 0);
    tMessage M = MakeMessage("");
    ASSERT_FALSE(B.Write(M, B.Count + 1));
    EXPECT_EQ(B.Count, 1);
  }
  const std::string P = GetFile(Name);
  ASSERT_GT(P.size(), 60u);
  EXPECT_EQ(P.substr(0, 58), EmptyPacket().substr(0, 58));
  // The first message starts at offset 58, over the old end mark, with its type 2 as a
  // little-endian word.
  EXPECT_EQ(P.substr(58, 2), std::string("\x02\x00", 2));
  // One zero closes the message text and two more are the new end mark.
  EXPECT_EQ(P.substr(P.size() - 3), std::string(3, '\0'));
  // The 20 bytes are All, Sysop and Hello with their zeros (4 + 6 + 6) and the first four bytes of
  // the FMPT line. The length is given because the literal holds zeros, and the literal is split
  // because F would be read as part of the hex escape.
  EXPECT_EQ(P.substr(58 + kPktMsgFixedSize, 20), std::string("All\0Sysop\0Hello\0\x01" "FMPT", 20));
  tPktBase B(CurrentEnv());
  ASSERT_FALSE(B.Open(Name, kMode));
  EXPECT_EQ(B.Count, 1);
  tMessage R;
  ASSERT_FALSE(B.Read(R, 1));
  EXPECT_EQ(R.FromName, "Sysop");
  EXPECT_EQ(R.ToName, "All");
  EXPECT_EQ(R.Subject, "Hello");
  EXPECT_EQ(R.OrigAddrText(), "2:5020/1.3");
  EXPECT_EQ(R.DestAddrText(), "2:5020/2");
  EXPECT_EQ(R.DateWritten, (tDateTime{2024, 3, 5, 10, 20, 30}));
  EXPECT_EQ(R.Body.View(), "Line one\rLine two\r");
  EXPECT_EQ(R.TearLine, " torv");
  EXPECT_EQ(R.Origin, "Node ");
  EXPECT_EQ(R.AreaTag, "");
}

TEST(PktBaseTest, AreaLineCarriesTheTag) {
  tScratchDir Dir;
  const std::string Name = Dir / "a.pkt";
  tPktBase B(CurrentEnv());
  ASSERT_FALSE(B.Create(Name, kMode));
  tMessage M = MakeMessage("ECHO");
  ASSERT_FALSE(B.Write(M, 1));
  const std::string P = GetFile(Name);
  // The zero that ends the subject is part of the search, so the AREA line must be the very first
  // thing in the text, ahead of the MSGID line.
  EXPECT_NE(P.find(std::string("Hello") + '\0' + "AREA:ECHO\r\x01MSGID: "), std::string::npos);
  EXPECT_EQ(P.find("FMPT"), std::string::npos);
  tMessage R;
  ASSERT_FALSE(B.Read(R, 1));
  EXPECT_EQ(R.AreaTag, "ECHO");
  EXPECT_EQ(R.MsgId, M.MsgId);
  EXPECT_EQ(R.Body.View(), "Line one\rLine two\r");
}

TEST(PktBaseTest, OpenRefusesWhatIsNotATypeTwoPacket) {
  struct tCase {
    const char* Name;
    std::string Bytes;
  };
  const tCase Cases[] = {
      {"type 3", EmptyPacket(3)},
      {"shorter than a header", std::string(40, '\0')},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    tScratchDir Dir;
    PutFile(Dir / "x.pkt", C.Bytes);
    tPktBase B(CurrentEnv());
    EXPECT_TRUE(B.Open(Dir / "x.pkt", kMode));
    // A refused Open returns true and also leaves the failure in Closed.
    EXPECT_EQ(B.Closed, kBaseFailed);
  }
}

// Covers both ways a delete takes effect: the destructor of the first base rewrites the packet,
// and the second base calls ApplyDeletes itself. Delete alone only marks the message.
TEST(PktBaseTest, DeletedFirstMessageIsCutOutAtDestruction) {
  tScratchDir Dir;
  const std::string Name = Dir / "d.pkt";
  PutFile(Name, EmptyPacket());
  {
    tPktBase B(CurrentEnv());
    ASSERT_FALSE(B.Open(Name, kMode));
    tMessage M1 = MakeMessage("ECHO", "first"), M2 = MakeMessage("ECHO", "second");
    ASSERT_FALSE(B.Write(M1, 1));
    ASSERT_FALSE(B.Write(M2, 2));
    ASSERT_FALSE(B.Delete(1));
    tMessage R;
    ASSERT_FALSE(B.Read(R, 1));  // still there until the packet is rewritten
    EXPECT_EQ(R.Subject, "first");
  }
  const std::string P = GetFile(Name);
  EXPECT_EQ(P.substr(0, 58), EmptyPacket().substr(0, 58));
  EXPECT_EQ(P.substr(P.size() - 2), std::string(2, '\0'));
  // The rewrite goes through a second file with this suffix, which must be gone once the packet
  // has been replaced.
  EXPECT_FALSE(HostExists(Name + ".torv-tmp"));
  tPktBase B(CurrentEnv());
  ASSERT_FALSE(B.Open(Name, kMode));
  ASSERT_EQ(B.Count, 1);
  tMessage R;
  ASSERT_FALSE(B.Read(R, 1));
  EXPECT_EQ(R.Subject, "second");
  ASSERT_FALSE(B.Delete(1));
  ASSERT_FALSE(B.ApplyDeletes());
  EXPECT_EQ(B.Count, 0);
  // With its last message cut, the packet is again the 58 header bytes and the end mark, not an
  // empty file.
  EXPECT_EQ(GetFile(Name), EmptyPacket());
}

// A cut whose new file cannot be written, synced or put in place fails and
// leaves the packet as it was, with no new file beside it.
TEST(PktBaseTest, FailedCutLeavesThePacketAsItWas) {
  for (const tFileFault& C : kFileFaults) {
    SCOPED_TRACE(C.Name);
    tScratchDir Dir;
    const std::string Name = Dir / "d.pkt";
    PutFile(Name, EmptyPacket());
    // A new environment for each fault keeps one armed in an earlier pass from reaching this one.
    tFakeEnv Env;
    tPktBase B(Env);
    ASSERT_FALSE(B.Open(Name, kMode));
    tMessage M1 = MakeMessage("ECHO", "first"), M2 = MakeMessage("ECHO", "second");
    ASSERT_FALSE(B.Write(M1, 1));
    ASSERT_FALSE(B.Write(M2, 2));
    const std::string Before = GetFile(Name);
    // The fault is armed only after the writes and this Delete, and for the name of the new file,
    // so the rewrite in ApplyDeletes is what meets it.
    ASSERT_FALSE(B.Delete(1));
    (Env.*C.Fail)(1, ".torv-tmp", EIO);
    EXPECT_TRUE(B.ApplyDeletes());
    EXPECT_EQ(GetFile(Name), Before);
    EXPECT_FALSE(HostExists(Name + ".torv-tmp"));
  }
}

TEST(PktBaseTest, NamesAreCutAndMessagesFoundByWalking) {
  tScratchDir Dir;
  const std::string Name = Dir / "w.pkt";
  PutFile(Name, EmptyPacket());
  {
    tPktBase B(CurrentEnv());
    ASSERT_FALSE(B.Open(Name, kMode));
    tMessage M = MakeMessage("ECHO");
    M.SetToName(std::string(50, 'r'));
    M.SetSubject(std::string(80, 's'));
    ASSERT_FALSE(B.Write(M, 1));
    // A sender name of byte 2 alone puts the bytes 0, 2, 0 inside a message.
    tMessage N = MakeMessage("ECHO", "two");
    N.SetFromName("\x02");
    ASSERT_FALSE(B.Write(N, 2));
    tMessage O = MakeMessage("ECHO", "three");
    O.Body.Clear();
    // The explicit length keeps the zero byte; a plain literal would end at it and leave byte 2
    // alone.
    O.Body.Write(std::string("\x02\0", 2));
    ASSERT_FALSE(B.Write(O, 3));
  }
  const std::string P = GetFile(Name);
  // Each pair of searches fixes a limit exactly: 35 characters of the name are there and 36 are
  // not, then 71 of the subject and not 72.
  EXPECT_NE(P.find(std::string(35, 'r') + '\0' + "Sysop"), std::string::npos);
  EXPECT_EQ(P.find(std::string(36, 'r')), std::string::npos);
  EXPECT_NE(P.find(std::string(71, 's') + '\0'), std::string::npos);
  EXPECT_EQ(P.find(std::string(72, 's')), std::string::npos);
  tPktBase B(CurrentEnv());
  ASSERT_FALSE(B.Open(Name, kMode));
  // A search for the bytes 0, 2, 0 would take the sender name of the second message for the start
  // of another one. Walking field by field gives 3.
  ASSERT_EQ(B.Count, 3);
  tMessage R;
  ASSERT_FALSE(B.Read(R, 2));
  EXPECT_EQ(R.FromName, "\x02");
  EXPECT_EQ(R.Subject, "two");
  ASSERT_FALSE(B.Read(R, 3));
  EXPECT_EQ(R.Subject, "three");
}

TEST(PktBaseTest, TruncatedPacketOpensWithItsCompleteMessages) {
  tScratchDir Dir;
  const std::string Name = Dir / "t.pkt";
  PutFile(Name, EmptyPacket());
  {
    tPktBase B(CurrentEnv());
    ASSERT_FALSE(B.Open(Name, kMode));
    for (int I = 1; I <= 3; ++I) {
      tMessage M = MakeMessage("ECHO", "msg " + std::to_string(I));
      ASSERT_FALSE(B.Write(M, I));
    }
  }
  const std::string Full = GetFile(Name);
  // The last 0, 2, 0 is the zero that closes message 2 followed by the type word of message 3.
  // Adding 1 steps over that zero, so Third is the offset where message 3 starts.
  const std::size_t Third = Full.rfind(std::string("\0\x02\0", 3)) + 1;
  // The cuts remove the end mark alone, then also the zero closing the text, and then leave 20, 40
  // or 1 bytes of the third message, the last of these splitting its type word.
  for (std::size_t Cut : {Full.size() - 2, Full.size() - 3, Third + 20, Third + 40, Third + 1}) {
    SCOPED_TRACE(Cut);
    PutFile(Name, Full.substr(0, Cut));
    tPktBase B(CurrentEnv());
    ASSERT_FALSE(B.Open(Name, kMode));
    // Message 3 counts only if its closing zero is still there, that is, if no more than the two
    // bytes of the end mark are gone.
    const std::int32_t Expect = Cut >= Full.size() - 2 ? 3 : 2;
    ASSERT_EQ(B.Count, Expect);
    tMessage R;
    ASSERT_FALSE(B.Read(R, Expect));
    EXPECT_EQ(R.Subject, "msg " + std::to_string(Expect));
    EXPECT_TRUE(B.Read(R, Expect + 1));
    // Nothing is appended behind a message cut short (it could not be found
    // again); a packet missing only its end mark takes the message.
    tMessage M = MakeMessage("ECHO", "appended");
    const bool OnlyEndMarkCut = Cut == Full.size() - 2;
    // Write returns true on failure, hence the negation: only the packet that lacks nothing but
    // its end mark accepts the message.
    EXPECT_EQ(B.Write(M, B.Count + 1), !OnlyEndMarkCut);
    if (!OnlyEndMarkCut) {
      EXPECT_EQ(GetFile(Name), Full.substr(0, Cut));
      continue;
    }
    tPktBase Again(CurrentEnv());
    ASSERT_FALSE(Again.Open(Name, kMode));
    ASSERT_EQ(Again.Count, 4);
    ASSERT_FALSE(Again.Read(R, 4));
    EXPECT_EQ(R.Subject, "appended");
  }
}

// Messages shorter and longer than the blocks the packet is read, walked and
// hashed through (16 KiB, 1 MiB), and longer than the text a read brings in:
// each reads, keys, reads its header alone and is cut out as a short one.
TEST(PktBaseTest, LongMessagesReadKeyAndCutLikeShortOnes) {
  // 16000 and 17000 lie on either side of 16384, 3u << 20 spans several 1 MiB blocks, and the last
  // size exceeds the text limit by 5000.
  const std::size_t Sizes[] = {100, 16000, 17000, 3u << 20, kMessageTextMax + 5000};
  tScratchDir Dir;
  const std::string Name = Dir / "l.pkt";
  PutFile(Name, EmptyPacket());
  std::vector<std::string> Texts;
  {
    tPktBase B(CurrentEnv());
    ASSERT_FALSE(B.Open(Name, kMode));
    for (std::size_t Size : Sizes) {
      tMessage M = MakeMessage("ECHO", "size " + std::to_string(Size));
      std::string Text;
      while (Text.size() < Size) Text += "line " + std::to_string(Text.size()) + "\r";
      M.Body.Assign(Text);
      Texts.push_back(Text);
      ASSERT_FALSE(B.Write(M, B.Count + 1));
    }
  }
  const std::string Bytes = GetFile(Name);
  tPktBase B(CurrentEnv());
  ASSERT_FALSE(B.Open(Name, kMode));
  ASSERT_EQ(B.Count, 5);
  for (std::int32_t N = 1; N <= B.Count; ++N) {
    const std::size_t Size = Sizes[N - 1];
    SCOPED_TRACE(Size);
    // MsgEnds[N] is the offset of the last byte of message N, and entry 0 that of the last header
    // byte. The first message starts at 58, so entry 0 is 57.
    const auto Start = static_cast<std::size_t>(B.MsgEnds[static_cast<std::size_t>(N - 1)] + 1);
    const auto End = static_cast<std::size_t>(B.MsgEnds[static_cast<std::size_t>(N)] + 1);
    // The key of the base, hashed block by block, must equal the one made from the number, the
    // offset and the message's bytes in one piece.
    EXPECT_EQ(B.MessageKey(N), StoredKey(N, Start, std::string_view(Bytes).substr(Start, End - Start)));
    tMessage R;
    ASSERT_FALSE(B.Read(R, N));
    EXPECT_EQ(R.Subject, "size " + std::to_string(Size));
    EXPECT_EQ(R.AreaTag, "ECHO");
    EXPECT_EQ(R.MsgId.view().substr(0, 11), "2:5020/1.3 ");
    const bool Cut = Size > kMessageTextMax;
    EXPECT_EQ(R.TextCut, Cut);
    if (Cut) {
      // The text (AREA line, kludges, body) cut at kMessageTextMax bytes.
      const std::size_t Text = Bytes.find("AREA:ECHO\r", Start);
      // The limit covers the whole stored text, so the body loses what stands before it. If the
      // AREA line and kludges took 100 bytes, the body would be kMessageTextMax - 100 long.
      EXPECT_EQ(R.Body.Size(), kMessageTextMax - (Bytes.find(Texts[N - 1].substr(0, 20), Start) - Text));
      EXPECT_TRUE(Texts[N - 1].compare(0, R.Body.Size(), R.Body.View()) == 0);
    } else {
      // EXPECT_TRUE on a comparison keeps a mismatch from printing megabytes of text.
      EXPECT_TRUE(R.Body.View() == Texts[N - 1]);
      // Checked only for whole texts, since the tear line stands behind the body and a cut text
      // ends before it.
      EXPECT_EQ(R.TearLine, " torv");
    }
    tMessage H;
    ASSERT_FALSE(B.ReadHeader(H, N));
    EXPECT_EQ(H.MsgId, R.MsgId);
    EXPECT_EQ(H.Body.Size(), 0u);
  }
  // Every other one cut out: the packet is the others' bytes, in order.
  const std::vector<std::int64_t> Ends = B.MsgEnds;
  // Deleting does not renumber, so 1, 3 and 5 all count in the original order until ApplyDeletes.
  // Ends is a copy taken beforehand, because the offsets in B change with the rewrite.
  for (std::int32_t N : {1, 3, 5}) ASSERT_FALSE(B.Delete(N));
  ASSERT_FALSE(B.ApplyDeletes());
  std::string Expect = Bytes.substr(0, kPktHeaderSize);
  for (std::size_t N : {2u, 4u}) {
    // With ends 57, 157 and 257, message 2 would be the 100 bytes from offset 158.
    Expect.append(Bytes, static_cast<std::size_t>(Ends[N - 1] + 1), static_cast<std::size_t>(Ends[N] - Ends[N - 1]));
  }
  Expect.append(2, '\0');
  EXPECT_TRUE(GetFile(Name) == Expect);
  EXPECT_EQ(B.Count, 2);
}

TEST(PktBaseTest, HeaderAddressesAndPassword) {
  tScratchDir Dir;
  const std::string Name = Dir / "h.pkt";
  {
    // The addresses and the password are set before Create, which puts them into the header it
    // writes.
    tPktBase B(CurrentEnv());
    B.SetBaseOrigAddr("2:5020/1.7");
    B.SetBaseDestAddr("1:2/3");
    B.SetBasePassword("SECRET123");
    ASSERT_FALSE(B.Create(Name, kMode));
    EXPECT_EQ(B.BaseOrigAddr(), "2:5020/1.7");
  }
  const std::string P = GetFile(Name);
  ASSERT_EQ(P.size(), 60u);
  const auto* U = reinterpret_cast<const std::uint8_t*>(P.data());
  EXPECT_EQ(LeGet16(U + kPhPktType), 2);
  EXPECT_EQ(LeGet16(U + kPhQOrigZone), 2);
  EXPECT_EQ(LeGet16(U + kPhOrigZone), 2);
  EXPECT_EQ(LeGet16(U + kPhDestZone), 1);
  EXPECT_EQ(LeGet16(U + kPhOrigPoint), 7);
  // The password field holds 8 bytes, so the ninth character is dropped and no zero follows the
  // rest inside the field.
  EXPECT_EQ(P.substr(kPhPassword, 8), "SECRET12");
  EXPECT_EQ(LeGet16(U + kPhAfter), 0);
  tPktBase B(CurrentEnv());
  ASSERT_FALSE(B.Open(Name, kMode));
  // This base had nothing set on it, so the values can only come from the header in the file.
  EXPECT_EQ(B.BaseOrigAddr(), "2:5020/1.7");
  EXPECT_EQ(B.BaseDestAddr(), "1:2/3");
  EXPECT_EQ(B.BasePassword(), "SECRET12");
}

}  // namespace torv
