// tJamBase: new-base layout, the first write, attribute and subfield mapping,
// deletion and reply chains, the reading rules for foreign subfields, damaged
// files, and the byte-0 lock other JAM software takes.
#include "msgbase/jam_base.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgbase/index_hash.h"
#include "msgbase/jam_format.h"
#include "platform/env.h"
#include "util/le_codec.h"
#include "support/base_invariants.h"
#include "support/scratch_dir.h"
#include "msgbase_fixture.h"
#include "shared_writer_tests.h"

namespace torv {

namespace {

// Checks the JAM base at two levels: through its own calls, and by decoding the raw .jhr, .jdx and
// .jdt bytes those calls leave behind. Small helpers decode headers and subfields from file images
// or forge a message as another program could store it. Tests write, damage or renumber files with
// them and then see how opening, reading, linking and deleting respond. Calls address messages by
// position from 1, while the files hold stored numbers and offsets, and much of the checking
// concerns that mapping. The last part hands a JAM description to the writer tests shared with
// Squish.
constexpr int kMode = kAccessReadWrite | kDenyNone;

// Takes the fixture's standard message and replaces the addressee. An empty AreaTag makes netmail,
// any other echomail, as the attribute test below relies on.
tMessage MakeMessage(std::string_view AreaTag, std::string_view To = "All") {
  tMessage M = MakeTestMessage(AreaTag);
  M.SetToName(To);
  return M;
}

tJamMsgHeader HeaderAt(const std::string& Jhr, std::size_t Offset) {
  tJamMsgHeader H;
  // There is no bounds check: Offset must leave a whole message header inside Jhr.
  DecodeJamMsgHeader(reinterpret_cast<const std::uint8_t*>(Jhr.data() + Offset), H);
  return H;
}

struct tSubfield {
  std::uint32_t Id;
  std::string Data;
};

// Walks the subfield block behind the header at Offset and returns the entries in stored order, so
// a test can compare the order as well as the contents.
std::vector<tSubfield> SubfieldsAt(const std::string& Jhr, std::size_t Offset) {
  const tJamMsgHeader H = HeaderAt(Jhr, Offset);
  std::vector<tSubfield> Out;
  std::size_t Pos = Offset + kJamMsgHeaderSize;
  const std::size_t End = Pos + H.SubfieldLen;
  // The loop needs room for a whole subfield header before the block's end; fewer bytes left over
  // end the walk.
  while (Pos + kJamSubfieldHeaderSize <= End) {
    tJamSubfieldHeader S;
    DecodeJamSubfieldHeader(reinterpret_cast<const std::uint8_t*>(Jhr.data() + Pos), S);
    Pos += kJamSubfieldHeaderSize;
    Out.push_back({S.Id, Jhr.substr(Pos, S.DataLen)});
    Pos += S.DataLen;
  }
  return Out;
}

// Encodes one subfield as it lies in .jhr: its header with the data's length, then the data
// without a terminator. Blocks are made by joining the results.
std::string Subfield(std::uint32_t Id, std::string_view Data) {
  std::uint8_t H[kJamSubfieldHeaderSize];
  EncodeJamSubfieldHeader(tJamSubfieldHeader{Id, static_cast<std::uint32_t>(Data.size())}, H);
  return std::string(reinterpret_cast<char*>(H), sizeof H) + std::string(Data);
}

// Appends a message as another JAM writer might store it: Sub as the subfield
// block, Text in .jdt.
void AppendRaw(const std::string& Base, std::string_view Sub, std::string_view Text,
               std::uint32_t Attribute = kJamAttrTypeEcho) {
  // The old files are read whole first because their sizes are the new message's offsets: its text
  // starts at the old end of .jdt, its header at the old end of .jhr.
  std::string Jdt = GetFile(Base + ".jdt"), Jhr = GetFile(Base + ".jhr"), Jdx = GetFile(Base + ".jdx");
  tJamMsgHeader H;
  H.SubfieldLen = static_cast<std::uint32_t>(Sub.size());
  H.TextOffset = static_cast<std::uint32_t>(Jdt.size());
  H.TextLen = static_cast<std::uint32_t>(Text.size());
  // An empty index gives 1, one record of 8 bytes gives 2. This fits a base whose first message
  // number is 1.
  H.MsgNum = static_cast<std::uint32_t>(Jdx.size() / kJamIndexSize + 1);
  H.Attribute = Attribute;
  H.DateWritten = 1700000000;
  // Zeroed because the encoder leaves bytes that are not fields untouched, and they would
  // otherwise reach the file undefined.
  std::uint8_t B[kJamMsgHeaderSize] = {};
  EncodeJamMsgHeader(H, B);
  std::uint8_t Ix[kJamIndexSize];
  EncodeJamIndex(tJamIndexRecord{0, static_cast<std::uint32_t>(Jhr.size())}, Ix);
  PutFile(Base + ".jdt", Jdt + std::string(Text));
  PutFile(Base + ".jhr", Jhr + std::string(reinterpret_cast<char*>(B), sizeof B) + std::string(Sub));
  // The count of active messages in the base header is not raised, so the base holds one message
  // more than it counts.
  PutFile(Base + ".jdx", Jdx + std::string(reinterpret_cast<char*>(Ix), sizeof Ix));
}

// Reads the file again on each call, so the value is what has reached the disk and not what an
// open base has in memory.
std::uint32_t BaseField(const std::string& Base, std::size_t Offset) {
  const std::string Jhr = GetFile(Base + ".jhr");
  return LeGet32(reinterpret_cast<const std::uint8_t*>(Jhr.data() + Offset));
}

}  // namespace

TEST(JamCrcTest, KnownValuesIgnoreAsciiCase) {
  // With no input the result is the starting value, since no final complement is applied.
  EXPECT_EQ(JamCrc(""), 0xFFFFFFFFu);
  EXPECT_EQ(JamCrc("123456789"), 0x340BC6D9u);  // CRC-32 check value without the final complement
  EXPECT_EQ(JamCrc("Sysop Name"), JamCrc("SYSOP NAME"));
  EXPECT_EQ(JamCrc("Sysop Name"), JamCrc("sysop name"));
}

TEST(JamFormatTest, FieldsDecodeAsUnsignedBytesAndReservedBytesSurvive) {
  std::uint8_t B[kJamMsgHeaderSize];
  // A recognisable fill shows which bytes the encoder writes and which it leaves alone.
  std::memset(B, 0xA5, sizeof B);
  tJamMsgHeader H;
  H.TextLen = 0x180;
  EncodeJamMsgHeader(H, B);
  // 0x180 is stored low byte first: 80, then 01.
  EXPECT_EQ(B[kJamMhTextLen], 0x80);
  EXPECT_EQ(B[kJamMhTextLen + 1], 0x01);
  EXPECT_EQ(B[kJamMhReserved], 0xA5);  // not a field: carried through
  B[kJamMhSubfieldLen] = 0xFF;
  B[kJamMhSubfieldLen + 1] = 0x80;
  tJamMsgHeader D;
  DecodeJamMsgHeader(B, D);
  EXPECT_EQ(D.TextLen, 0x180u);
  // The bytes FF 80 must give 0x80FF. Decoding through signed characters would spread the sign bit
  // into the higher bytes; the mask keeps the comparison to the two bytes set here.
  EXPECT_EQ(D.SubfieldLen & 0xFFFF, 0x80FFu);
}

TEST(JamBaseTest, NewBaseAndFirstWrite) {
  tScratchDir Dir;
  const std::string Base = Dir / "echo";
  tJamBase B(CurrentEnv());
  ASSERT_FALSE(B.Create(Base, kMode));
  EXPECT_EQ(GetFile(Base + ".jhr").size(), kJamBaseHeaderSize);
  // The length is given because the signature's fourth byte is a NUL, at which a plain literal
  // would end.
  EXPECT_EQ(GetFile(Base + ".jhr").substr(0, 4), std::string("JAM\0", 4));
  for (const char* Ext : {".jdx", ".jdt", ".jky", ".jlr"}) {
    SCOPED_TRACE(Ext);
    EXPECT_TRUE(HostExists(Base + Ext));
    EXPECT_EQ(GetFile(Base + Ext).size(), 0u);
  }
  // Creating the base leaves the change counter at 1; the single write below takes it to 2.
  EXPECT_EQ(BaseField(Base, kJamBhModCounter), 1u);
  EXPECT_EQ(BaseField(Base, kJamBhPasswordCrc), kJamNoPassword);
  EXPECT_EQ(BaseField(Base, kJamBhBaseMsgNum), 1u);
  EXPECT_EQ(B.Count, 0);

  tMessage M = MakeMessage("TEST.ECHO", "Some One");
  ASSERT_FALSE(B.Write(M, B.Count + 1));
  EXPECT_EQ(B.Count, 1);
  EXPECT_EQ(M.State, kStateWritten);
  const std::string Jdx = GetFile(Base + ".jdx");
  ASSERT_EQ(Jdx.size(), kJamIndexSize);
  tJamIndexRecord R;
  DecodeJamIndex(reinterpret_cast<const std::uint8_t*>(Jdx.data()), R);
  EXPECT_EQ(R.HdrOffset, kJamBaseHeaderSize);
  // The index holds the CRC of the addressee's name without regard to case, so "Some One" and
  // "some one" give the same value.
  EXPECT_EQ(R.ToCrc, JamCrc("some one"));
  EXPECT_EQ(BaseField(Base, kJamBhActiveMsgs), 1u);
  EXPECT_EQ(BaseField(Base, kJamBhModCounter), 2u);
  const std::string Jhr = GetFile(Base + ".jhr");
  const tJamMsgHeader H = HeaderAt(Jhr, kJamBaseHeaderSize);
  EXPECT_EQ(H.MsgNum, 1u);
  EXPECT_EQ(H.TextOffset, 0u);
  EXPECT_EQ(H.TextLen, GetFile(Base + ".jdt").size());
  EXPECT_EQ(H.MsgIdCrc, JamCrc(M.MsgId));
  EXPECT_EQ(H.PasswordCrc, kJamNoPassword);
  // Base header, message header and subfields follow one another with no gap or padding.
  EXPECT_EQ(Jhr.size(), kJamBaseHeaderSize + kJamMsgHeaderSize + H.SubfieldLen);
  // Tear line and origin are stored as part of the text, whereas the MSGID is not in .jdt.
  EXPECT_EQ(GetFile(Base + ".jdt"), "Line one\rLine two\r--- torv\r * Origin: Node (2:5020/1.3)\r");

  tJamBase Again(CurrentEnv());
  ASSERT_FALSE(Again.Open(Base, kMode));
  EXPECT_EQ(Again.Count, 1);
}

TEST(JamBaseTest, WriteAndReadBack) {
  tScratchDir Dir;
  tJamBase B(CurrentEnv());
  ASSERT_FALSE(B.Create(Dir / "echo", kMode));
  tMessage M = MakeMessage("");
  M.Pid = "torv 0.7";
  M.ReplyId = "2:5020/2 12345678";
  M.Kludges.Add("\x01" "CHRS: CP866 2");
  M.AddVia("2:5020/1 @20240305.102030 torv");
  M.SeenBy.Add("5020/1 2");
  M.PathLines.Add("5020/1");
  // Attributes with a bit are set twice, in Attr here and in AttrFlags below, so that the two
  // forms of the message agree before it is written.
  M.SetAttr(kAttrPrivate | kAttrCrash | kAttrLocal, true);
  M.AttrFlags[afDirect] = M.AttrFlags[afImmediate] = M.AttrFlags[afHubRouting] = true;
  M.AttrFlags[afPrivate] = M.AttrFlags[afCrash] = M.AttrFlags[afLocal] = true;
  M.Cost = 7;
  ASSERT_FALSE(B.Write(M, 1));

  tMessage R;
  ASSERT_FALSE(B.Read(R, 1));
  EXPECT_EQ(R.State, kStateRead);
  EXPECT_EQ(R.FromName, "Sysop");
  EXPECT_EQ(R.ToName, "All");
  EXPECT_EQ(R.Subject, "Hello");
  EXPECT_EQ(R.OrigAddrText(), "2:5020/1.3");
  EXPECT_EQ(R.DestAddrText(), "2:5020/2");
  EXPECT_EQ(R.MsgId, M.MsgId);
  EXPECT_EQ(R.ReplyId, M.ReplyId);
  EXPECT_EQ(R.Pid, "torv 0.7");
  EXPECT_EQ(R.DateWritten, M.DateWritten);
  EXPECT_EQ(R.DateArrived, M.DateArrived);
  EXPECT_EQ(R.Cost, 7);
  // The comparison covers the low 16 bits; anything the base sets above them is left out of it.
  EXPECT_EQ(R.Attr & 0xFFFF, kAttrPrivate | kAttrCrash | kAttrLocal);
  EXPECT_TRUE(R.AttrFlags[afDirect]);
  EXPECT_TRUE(R.AttrFlags[afImmediate]);
  EXPECT_TRUE(R.AttrFlags[afHubRouting]);  // no JAM bit: travels in the FLAGS subfield
  EXPECT_EQ(R.Body.View(), "Line one\rLine two\r");
  EXPECT_EQ(R.TearLine, " torv");
  EXPECT_EQ(R.Origin, "Node ");
  ASSERT_EQ(R.Kludges.Count(), 1u);
  EXPECT_EQ(R.Kludges[0], "\x01" "CHRS: CP866 2");
  ASSERT_EQ(R.ViaLines.Count(), 1u);
  EXPECT_EQ(R.ViaLines[0], "\x01" "Via 2:5020/1 @20240305.102030 torv");
  ASSERT_EQ(R.SeenBy.Count(), 1u);
  EXPECT_EQ(R.SeenBy[0], "5020/1 2");
  ASSERT_EQ(R.PathLines.Count(), 1u);
  EXPECT_EQ(R.PathLines[0], "5020/1");
}

TEST(JamBaseTest, EchomailAndNetmailBitsAndFileSubfields) {
  struct tCase {
    const char* Name;
    const char* AreaTag;
    std::uint32_t Attr;
    std::uint32_t JamBits;     // expected set
    std::uint32_t NotJamBits;  // expected clear
    // The expected subfield ids in stored order. In the "both" case the request (11) comes before
    // the attached file (9).
    std::vector<std::uint32_t> Ids;
  };
  const std::vector<tCase> Cases = {
      {"echomail", "TEST", 0, kJamAttrTypeEcho, kJamAttrTypeNet, {0, 1, 2, 3, 4, 6}},
      {"netmail", "", 0, kJamAttrTypeNet, kJamAttrTypeEcho, {0, 1, 2, 3, 4, 6}},
      {"attach", "", kAttrFileAttached, kJamAttrFileAttach, kJamAttrFileRequest, {0, 1, 2, 3, 4, 6, 9}},
      {"request", "", kAttrFileRequest, kJamAttrFileRequest, kJamAttrFileAttach, {0, 1, 2, 3, 4, 6, 11}},
      {"both", "", kAttrFileRequest | kAttrFileAttached, kJamAttrFileRequest | kJamAttrFileAttach, 0,
       {0, 1, 2, 3, 4, 6, 11, 9}},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    tScratchDir Dir;
    tJamBase B(CurrentEnv());
    ASSERT_FALSE(B.Create(Dir / "b", kMode));
    tMessage M = MakeMessage(C.AreaTag);
    M.SetSubject("FILE.ZIP");
    M.Attr = C.Attr;
    // Brings the flag array in line with Attr for the first 18 flags, clearing those that the case
    // does not ask for.
    for (std::size_t I = 0; I < 18; ++I) M.AttrFlags[I] = (C.Attr & AttrBitOf(I)) != 0;
    ASSERT_FALSE(B.Write(M, 1));
    const std::string Jhr = GetFile(Dir / "b.jhr");
    const tJamMsgHeader H = HeaderAt(Jhr, kJamBaseHeaderSize);
    EXPECT_EQ(H.Attribute & C.JamBits, C.JamBits);
    EXPECT_EQ(H.Attribute & C.NotJamBits, 0u);
    std::vector<std::uint32_t> Ids;
    for (const tSubfield& S : SubfieldsAt(Jhr, kJamBaseHeaderSize)) {
      Ids.push_back(S.Id);
      // A file name is held in the subject, and the attach and request subfields must repeat the
      // same text.
      if (S.Id == kJamSfSubject || S.Id == kJamSfEnclosedFile || S.Id == kJamSfEnclosedFreq) {
        EXPECT_EQ(S.Data, "FILE.ZIP");
      }
    }
    EXPECT_EQ(Ids, C.Ids);
    tMessage R;
    ASSERT_FALSE(B.Read(R, 1));
    EXPECT_EQ(R.Subject, "FILE.ZIP");
    EXPECT_EQ(R.Attr & (kAttrFileAttached | kAttrFileRequest), C.Attr);
    // The names alone, as the scan reads them first.
    tMessage Names;
    // Starts as true so that the false expected below must have come from ReadNames, which reports
    // that the message was not read whole.
    bool Whole = true;
    ASSERT_FALSE(B.ReadNames(Names, 1, &Whole));
    EXPECT_FALSE(Whole);
    EXPECT_EQ(Names.Subject, "FILE.ZIP");
    EXPECT_EQ(Names.ToName, R.ToName);
    EXPECT_EQ(Names.FromName, R.FromName);
  }
}

// The key of a message is what is stored: the same at every read of a message
// whose MSGID reading makes anew, the same after a reader's marks, another
// once the message is replaced.
TEST(JamBaseTest, MessageKeyFollowsTheStoredMessage) {
  tScratchDir Dir;
  tJamBase B(CurrentEnv());
  ASSERT_FALSE(B.Create(Dir / "b", kMode));
  for (int I = 0; I < 2; ++I) {
    tMessage M = MakeMessage("");
    // With no MSGID stored, each read makes up a new one, so the MSGID cannot serve to recognise
    // the message.
    M.MsgId.clear();
    ASSERT_FALSE(B.Write(M, I + 1));
  }
  tMessage R1, R2;
  ASSERT_FALSE(B.Read(R1, 1));
  ASSERT_FALSE(B.Read(R2, 1));
  ASSERT_NE(R1.MsgId, R2.MsgId);  // a new serial at each read
  const tShortString Key = B.MessageKey(1);
  EXPECT_EQ(B.MessageKey(1), Key);
  EXPECT_NE(B.MessageKey(2), Key);
  // Both calls change the stored header of message 1, through its read counter and its reply
  // links, and the key must not depend on either.
  B.IncTimesRead(1);
  B.LinkReply(1, 2);
  EXPECT_EQ(B.MessageKey(1), Key);
  tMessage M = MakeMessage("", "Another");
  M.MsgId.clear();
  ASSERT_FALSE(B.Write(M, 1));
  EXPECT_NE(B.MessageKey(1), Key);
  ASSERT_FALSE(B.Delete(1));
  // A deleted message still gets a key: its number with a question mark in place of contents.
  EXPECT_EQ(B.MessageKey(1), "1 ?");
}

TEST(JamBaseTest, DeleteLeavesFfIndexRecordAndUnlinksReply) {
  tScratchDir Dir;
  const std::string Base = Dir / "b";
  tJamBase B(CurrentEnv());
  ASSERT_FALSE(B.Create(Base, kMode));
  for (int I = 0; I < 4; ++I) {
    tMessage M = MakeMessage("TEST");
    ASSERT_FALSE(B.Write(M, B.Count + 1));
  }
  // 2 and 3 answer 1; 4 answers 2.
  B.LinkReply(1, 3);
  // Reply 2 is linked after 3 but must come before it: the chain runs in order of message number,
  // 1 to 2 to 3.
  B.LinkReply(1, 2);
  B.LinkReply(2, 4);
  EXPECT_EQ(B.GetReply1st(1), 2);
  EXPECT_EQ(B.GetReplyNext(2), 3);
  EXPECT_EQ(B.GetReplyTo(3), 1);
  tMessage R;
  ASSERT_FALSE(B.ReadWithReplies(R, 1));
  EXPECT_EQ(R.Replies[0], 2u);
  EXPECT_EQ(R.Replies[1], 3u);
  // A zero ends the list of replies.
  EXPECT_EQ(R.Replies[2], 0u);

  ASSERT_FALSE(B.Delete(2));
  // The record of message 2 is bytes 8 to 15 of the index. It is overwritten and not removed, so
  // the messages behind it keep their numbers.
  EXPECT_EQ(GetFile(Base + ".jdx").substr(kJamIndexSize, kJamIndexSize), std::string(8, '\xFF'));
  EXPECT_FALSE(B.Exists(2));
  EXPECT_TRUE(B.Read(R, 2));
  // Deleting an already deleted number is reported as a failure.
  EXPECT_TRUE(B.Delete(2));
  // Count is the number of positions and stays 4, while the active count in the base header drops
  // to 3.
  EXPECT_EQ(B.Count, 4);
  EXPECT_EQ(BaseField(Base, kJamBhActiveMsgs), 3u);
  ASSERT_FALSE(B.ReadWithReplies(R, 1));
  EXPECT_EQ(R.Replies[0], 3u);  // 2 left the chain
  EXPECT_EQ(R.Replies[1], 0u);
  ASSERT_FALSE(B.Read(R, 3));
  // Message 3 still answers 1, although the link that led to it through 2 has been rewritten.
  EXPECT_EQ(R.ReplyTo, 1u);

  // A message written over a deleted number counts again; one written over a
  // live number replaces it without changing the count.
  tMessage M = MakeMessage("TEST");
  M.SetSubject("again");
  ASSERT_FALSE(B.Write(M, 2));
  EXPECT_EQ(BaseField(Base, kJamBhActiveMsgs), 4u);
  M.SetSubject("replaced");
  ASSERT_FALSE(B.Write(M, 3));
  EXPECT_EQ(BaseField(Base, kJamBhActiveMsgs), 4u);
  EXPECT_EQ(B.Count, 4);
  ASSERT_FALSE(B.Read(R, 3));
  EXPECT_EQ(R.Subject, "replaced");
}

// After another program packs a base, its first message has a number above 1:
// headers and reply links hold base + position - 1, while messages are still
// addressed by position.
TEST(JamBaseTest, PackedBaseNumbersFromItsBaseMessageNumber) {
  tScratchDir Dir;
  const std::string Base = Dir / "b";
  {
    tJamBase B(CurrentEnv());
    ASSERT_FALSE(B.Create(Base, kMode));
    for (int I = 0; I < 2; ++I) {
      tMessage M = MakeMessage("TEST");
      ASSERT_FALSE(B.Write(M, B.Count + 1));
    }
  }
  // Finds a header through the index each time, because replacing a message may change where its
  // header lies. Position N has the record at (N - 1) * 8, so position 3 starts at byte 16.
  auto HeaderOffset = [&](int N) {
    const std::string Jdx = GetFile(Base + ".jdx");
    return LeGet32(reinterpret_cast<const std::uint8_t*>(Jdx.data()) + (N - 1) * kJamIndexSize + kJamIxHdrOffset);
  };
  auto Raw = [&](int N) { return HeaderAt(GetFile(Base + ".jhr"), HeaderOffset(N)); };
  {
    std::string Jhr = GetFile(Base + ".jhr");
    auto* P = reinterpret_cast<std::uint8_t*>(Jhr.data());
    // Imitates the packed base: its first number becomes 4, and the two messages get the matching
    // numbers 4 and 5. Both places must change together, since stored number = base + position -
    // 1.
    LePut32(P + kJamBhBaseMsgNum, 4);
    for (int N = 1; N <= 2; ++N) LePut32(P + HeaderOffset(N) + kJamMhMsgNum, 3 + N);
    PutFile(Base + ".jhr", Jhr);
  }

  tJamBase B(CurrentEnv());
  ASSERT_FALSE(B.Open(Base, kMode));
  tMessage M = MakeMessage("TEST");
  ASSERT_FALSE(B.Write(M, B.Count + 1));
  EXPECT_EQ(B.Count, 3);
  // Position 3 is stored as 4 + 3 - 1 = 6.
  EXPECT_EQ(Raw(3).MsgNum, 6u);
  B.LinkReply(1, 3);
  B.LinkReply(1, 2);
  // Links are passed as positions and stored as numbers: 1's first reply is position 2, stored as
  // 5; its answer link back is position 1, stored as 4.
  EXPECT_EQ(Raw(1).Reply1st, 5u);
  EXPECT_EQ(Raw(2).ReplyTo, 4u);
  EXPECT_EQ(Raw(2).ReplyNext, 6u);
  EXPECT_EQ(Raw(3).ReplyTo, 4u);

  tJamBase Again(CurrentEnv());
  ASSERT_FALSE(Again.Open(Base, kMode));
  // Reading turns the number back into a position: 5 - 4 + 1 = 2. A second object is used so that
  // the values come from the files.
  EXPECT_EQ(Again.GetReply1st(1), 2);
  EXPECT_EQ(Again.GetReplyNext(2), 3);
  EXPECT_EQ(Again.GetReplyTo(3), 1);
  tMessage R;
  ASSERT_FALSE(Again.ReadWithReplies(R, 1));
  EXPECT_EQ(R.Replies[0], 2u);
  EXPECT_EQ(R.Replies[1], 3u);
  EXPECT_EQ(R.Replies[2], 0u);
  // A message read and written back keeps its link.
  ASSERT_FALSE(Again.Read(R, 3));
  EXPECT_EQ(R.ReplyTo, 1u);
  ASSERT_FALSE(Again.Write(R, 3));
  // The message was read with ReplyTo 1, a position, and writing it must turn that into 4 again.
  EXPECT_EQ(Raw(3).ReplyTo, 4u);
  EXPECT_EQ(Raw(3).MsgNum, 6u);

  // A delete takes 2 out of the chain and, as a write does, counts as a change.
  const std::uint32_t Changes = BaseField(Base, kJamBhModCounter);
  ASSERT_FALSE(Again.Delete(2));
  // Unlinking also touches message 1's header, yet the whole delete raises the counter by one.
  EXPECT_EQ(BaseField(Base, kJamBhModCounter), Changes + 1);
  // With 2 gone, the first reply is position 3, stored as 6.
  EXPECT_EQ(Raw(1).Reply1st, 6u);
  EXPECT_EQ(BaseField(Base, kJamBhBaseMsgNum), 4u);
}

TEST(JamBaseTest, ForeignSubfieldsFollowTheReadingRules) {
  tScratchDir Dir;
  const std::string Base = Dir / "b";
  {
    tJamBase B(CurrentEnv());
    ASSERT_FALSE(B.Create(Base, kMode));
  }
  // The block mixes known subfields, control lines wrapped in kludge subfields and an unknown id.
  // The 300-byte subject stands before the receiver so that a reader which stops at it would lose
  // the name.
  const std::string Sub = Subfield(kJamSfOAddress, "2:5020/7") + Subfield(kJamSfDAddress, "2:5020/8") +
                          Subfield(kJamSfSenderName, "Sender") + Subfield(kJamSfSubject, std::string(300, 'x')) +
                          Subfield(kJamSfReceiverName, "Receiver") + Subfield(kJamSfFtsKludge, "AREA:TEST") +
                          Subfield(kJamSfFtsKludge, "INTL 2:5020/8 2:5020/7") +
                          Subfield(kJamSfFtsKludge, "TOPT 5") + Subfield(kJamSfFtsKludge, "CHRS: CP866 2") +
                          Subfield(kJamSfEmbInDat, "Recd 2:5020/9") +
                          Subfield(kJamSfTrace, "202403051020302:5020/9") + Subfield(999, "unknown") +
                          Subfield(kJamSfMsgId, "2:5020/7 abcdef01");
  // Direct and local are given as JAM attribute bits, with no FLAGS subfield to repeat them.
  AppendRaw(Base, Sub, "Body\r", kJamAttrTypeEcho | kJamAttrDirect | kJamAttrLocal);
  tJamBase B(CurrentEnv());
  ASSERT_FALSE(B.Open(Base, kMode));
  ASSERT_EQ(B.Count, 1);
  tMessage R;
  ASSERT_FALSE(B.Read(R, 1));
  EXPECT_EQ(R.FromName, "Sender");
  EXPECT_EQ(R.ToName, "Receiver");  // read although it follows the 300-byte subfield
  // The oversized subject is dropped, not cut to a shorter text.
  EXPECT_EQ(R.Subject, "");
  EXPECT_EQ(R.AreaTag, "TEST");
  EXPECT_EQ(R.OrigAddrText(), "2:5020/7");
  // The address subfield decides: the TOPT 5 line does not add a point to it.
  EXPECT_EQ(R.DestAddrText(), "2:5020/8");
  EXPECT_EQ(R.MsgId, "2:5020/7 abcdef01");
  EXPECT_TRUE(R.AttrFlags[afDirect]);
  EXPECT_TRUE(R.TestAttr(kAttrLocal));
  // AREA, INTL and TOPT are taken out of the kludges as known lines and the unknown id 999 leaves
  // no trace, so CHRS is the one that remains.
  ASSERT_EQ(R.Kludges.Count(), 1u);
  EXPECT_EQ(R.Kludges[0], "\x01" "CHRS: CP866 2");
  ASSERT_EQ(R.ViaLines.Count(), 2u);
  EXPECT_EQ(R.ViaLines[0], "\x01" "Recd 2:5020/9");
  // The trace data is fourteen digits of date and time followed directly by the address:
  // 20240305102030 and 2:5020/9 become the stamp and the system of a Via line.
  EXPECT_EQ(R.ViaLines[1], "\x01" "Via 2:5020/9 @20240305.102030 from jam area by Kalto");
  EXPECT_EQ(R.Body.View(), "Body\r");
  // Read names first, the same rules give the same names, and nothing else.
  tMessage Names;
  bool Whole = true;
  ASSERT_FALSE(B.ReadNames(Names, 1, &Whole));
  EXPECT_FALSE(Whole);
  EXPECT_EQ(Names.FromName, "Sender");
  EXPECT_EQ(Names.ToName, "Receiver");
  EXPECT_EQ(Names.Subject, "");
  EXPECT_FALSE(Names.TextCut);
  EXPECT_EQ(Names.AreaTag, "");
  EXPECT_EQ(Names.Kludges.Count(), 0u);
  EXPECT_EQ(Names.Body.View(), "");
}

TEST(JamBaseTest, DamagedFilesMakeReadFail) {
  struct tCase {
    const char* Name;
    std::function<void(const std::string& Base)> Damage;
    bool TextOnly = false;  // the header and subfields are whole: the names can be read
  };
  // Overwrites one 32-bit field in message 2's header, leaving messages 1 and 3 as controls.
  auto PatchHeader = [](const std::string& Base, std::size_t Field, std::uint32_t V) {
    std::string Jhr = GetFile(Base + ".jhr");
    // Message 2's header follows message 1's header and subfields.
    tJamMsgHeader H1;
    DecodeJamMsgHeader(reinterpret_cast<const std::uint8_t*>(Jhr.data() + kJamBaseHeaderSize), H1);
    const std::size_t Second = kJamBaseHeaderSize + kJamMsgHeaderSize + H1.SubfieldLen;
    LePut32(reinterpret_cast<std::uint8_t*>(Jhr.data() + Second + Field), V);
    PutFile(Base + ".jhr", Jhr);
  };
  const std::vector<tCase> Cases = {
      {"text beyond .jdt", [&](const std::string& B) { PatchHeader(B, kJamMhTextOffset, 0x7FFFFF00u); }, true},
      {"text length beyond .jdt", [&](const std::string& B) { PatchHeader(B, kJamMhTextLen, 0xFFFFFFF0u); }, true},
      {"subfields beyond .jhr", [&](const std::string& B) { PatchHeader(B, kJamMhSubfieldLen, 0x10000u); }},
      {"bad signature", [&](const std::string& B) { PatchHeader(B, kJamMhSignature, 0x12345678u); }},
      {"header offset beyond .jhr",
       [](const std::string& B) {
         std::string Jdx = GetFile(B + ".jdx");
         // Skipping one index record reaches message 2; its header offset then points past the end
         // of .jhr.
         LePut32(reinterpret_cast<std::uint8_t*>(Jdx.data() + kJamIndexSize + kJamIxHdrOffset), 0x00FFFFFFu);
         PutFile(B + ".jdx", Jdx);
       }},
      {"header cut short",
       [](const std::string& B) {
         std::string Jhr = GetFile(B + ".jhr");
         std::string Jdx = GetFile(B + ".jdx");
         LePut32(reinterpret_cast<std::uint8_t*>(Jdx.data() + kJamIndexSize + kJamIxHdrOffset),
                 static_cast<std::uint32_t>(Jhr.size() - 10));
         PutFile(B + ".jdx", Jdx);
       }},
      {"subfield overruns its block",
       [](const std::string& B) {
         std::string Jhr = GetFile(B + ".jhr");
         tJamMsgHeader H1;
         DecodeJamMsgHeader(reinterpret_cast<const std::uint8_t*>(Jhr.data() + kJamBaseHeaderSize), H1);
         const std::size_t Sub = kJamBaseHeaderSize + kJamMsgHeaderSize + H1.SubfieldLen + kJamMsgHeaderSize;
         // Sub is the start of message 2's first subfield and + 4 its data length, now far larger
         // than the block that holds it.
         LePut32(reinterpret_cast<std::uint8_t*>(Jhr.data() + Sub + 4), 0x7FFFFFFFu);
         PutFile(B + ".jhr", Jhr);
       }},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    tScratchDir Dir;
    const std::string Base = Dir / "b";
    {
      tJamBase B(CurrentEnv());
      ASSERT_FALSE(B.Create(Base, kMode));
      for (int I = 0; I < 3; ++I) {
        tMessage M = MakeMessage("TEST");
        ASSERT_FALSE(B.Write(M, I + 1));
      }
    }
    C.Damage(Base);
    tJamBase B(CurrentEnv());
    // Opening succeeds in each case: the damage belongs to one message and shows when that message
    // is read.
    ASSERT_FALSE(B.Open(Base, kMode));
    tMessage R;
    // Just the damaged message may fail; its neighbours on both sides must still be readable.
    EXPECT_TRUE(B.Read(R, 2));
    EXPECT_FALSE(B.Read(R, 1));
    EXPECT_FALSE(B.Read(R, 3));
    // Reading the names fails where they cannot be read; the text is not read.
    bool Whole = true;
    tMessage Names;
    // True means failure here too, so the names are expected to fail exactly in the cases where
    // the header or subfields are damaged.
    EXPECT_EQ(B.ReadNames(Names, 2, &Whole), !C.TextOnly);
    if (C.TextOnly) {
      // An impossible text length marks the text as cut; a wrong text offset does not.
      EXPECT_EQ(Names.TextCut, std::string(C.Name) == "text length beyond .jdt");
    }
    EXPECT_FALSE(B.ReadNames(R, 3, &Whole));
  }
  tScratchDir Dir;
  // Long enough for a base header but without the JAM signature, so the refusal comes from the
  // contents and not from a short file.
  PutFile(Dir / "x.jhr", std::string(1024, 'x'));
  PutFile(Dir / "x.jdt", "");
  PutFile(Dir / "x.jdx", "");
  tJamBase B(CurrentEnv());
  EXPECT_TRUE(B.Open(Dir / "x", kMode));  // not a JAM header
  EXPECT_EQ(B.Closed, kBaseFailed);
}

// The JAM side of the tests shared with Squish (shared_writer_tests.h).
struct tJamKind {
  using tBase = tJamBase;
  static constexpr const char* kLockedFile = ".jhr";
  static constexpr const char* kAppendedFile = ".jdt";  // the text goes first
  // A pointer to the member that carries a message's label, which lets the shared tests compare
  // labels without knowing that JAM uses the addressee.
  static constexpr tShortString tMessage::*kField = &tMessage::ToName;
  static constexpr const char* kPrefix = "To ";
  static constexpr bool kRenumbers = false;  // a deleted message keeps its number
  static tMessage Make(std::string_view Label) {
    // An empty label keeps the default addressee "All".
    return Label.empty() ? MakeMessage("TEST") : MakeMessage("TEST", Label);
  }
  static void SetLabel(tMessage& M, std::string_view Label) { M.SetToName(Label); }
  static void ExpectUnchanged(tJamBase&, const std::string& Base) {
    // The index must still hold a single record, meaning that nothing was appended to a base of
    // one message.
    EXPECT_EQ(GetFile(Base + ".jdx").size(), kJamIndexSize);
  }
  static bool AppendUnfinished(const std::string& Base, std::string_view Label) {
    // The header, text and index record are all written but the base header's count is not, as
    // when a writer stops before its last step.
    AppendRaw(Base, Subfield(kJamSfReceiverName, Label), "raw text\r");
    return true;
  }
  // Uncounted is passed on to the checker and stays 0 unless a test says otherwise.
  static void ExpectSound(const std::string& Base, int Uncounted = 0) { ExpectJamSound(Base, Uncounted); }
  static constexpr const char* kFiles[] = {".jhr", ".jdt", ".jdx"};
  // Five messages, 3 and 4 replies to 1: a delete of 3 takes the first reply
  // out of the chain, a delete of 4 a later one.
  static void Populate(tJamBase& B) {
    for (int I = 1; I <= 5; ++I) {
      // The labels run from "To 1" to "To 5", beginning with the text of kPrefix.
      tMessage M = MakeMessage("TEST", "To " + std::to_string(I));
      ASSERT_FALSE(B.Write(M, I));
    }
    B.LinkReply(1, 3);
    B.LinkReply(1, 4);
    // Confirms the chain 1 to 3 to 4 before a test starts to delete from it.
    ASSERT_EQ(B.GetReply1st(1), 3);
    ASSERT_EQ(B.GetReplyNext(3), 4);
  }
};

// Runs the whole shared suite with tJamKind as its type, under the prefix Jam.
INSTANTIATE_TYPED_TEST_SUITE_P(Jam, SharedWriterTest, tJamKind);

}  // namespace torv
