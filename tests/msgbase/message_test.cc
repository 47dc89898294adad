// tMessage: address texts, MSGID and INTL building, FLAGS words both ways.
#include "msgbase/message.h"
#include "platform/env.h"

#include <gtest/gtest.h>

namespace torv {

namespace {

// True when S is Prefix followed by exactly eight lower-case hexadecimal digits.
bool IsPrefixAndSerial(std::string_view S, std::string_view Prefix) {
  // The length test comes first, so exactly eight characters are left for the loop to check. A
  // longer or shorter serial fails here.
  if (S.size() != Prefix.size() + 8 || S.substr(0, Prefix.size()) != Prefix) return false;
  for (char C : S.substr(Prefix.size())) {
    if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'))) return false;
  }
  return true;
}

TEST(MessageTest, OrigThenDestAddressBuildMsgIdAndIntl) {
  tMessage M;
  M.SetOrigAddr(CurrentEnv(), "1:2/3.4");
  // The prefix ends in a space, the separator between address and serial in MSGID.
  EXPECT_TRUE(IsPrefixAndSerial(M.MsgId, "1:2/3.4 ")) << M.MsgId.str();
  // With no destination set yet, its part is empty and the separating space leads the text. The
  // point 4 is left out of INTL.
  EXPECT_EQ(M.Intl, " 1:2/3");
  EXPECT_EQ(M.OrigAddrText(), "1:2/3.4");
  M.SetDestAddr("1:2/5");
  EXPECT_EQ(M.Intl, "1:2/5 1:2/3");
  EXPECT_EQ(M.DestAddrText(), "1:2/5");
  // A second origin keeps the destination part. INTL names no domain; MSGID keeps it.
  M.SetOrigAddr(CurrentEnv(), "2:5020/9@fidonet");
  EXPECT_EQ(M.Intl, "1:2/5 2:5020/9");
  EXPECT_TRUE(IsPrefixAndSerial(M.MsgId, "2:5020/9@fidonet ")) << M.MsgId.str();
  EXPECT_EQ(M.Orig.Domain, "");  // positional: "fidonet" is the point word
  // Writing the zero point out fills the point position, so the word after it lands in Domain.
  // INTL comes out the same either way.
  M.SetOrigAddr(CurrentEnv(), "2:5020/9.0@fidonet");
  EXPECT_EQ(M.Intl, "1:2/5 2:5020/9");
  EXPECT_EQ(M.Orig.Domain, "fidonet");
  M.SetDestAddr("1:2/6@othernet");
  EXPECT_EQ(M.Intl, "1:2/6 2:5020/9");
}

TEST(MessageTest, AddressTexts) {
  tMessage M;
  // A fresh message has 65535 in each address number, so an unset address cannot be mistaken for
  // one made of zeros.
  EXPECT_EQ(M.OrigAddrText(), "65535:65535/65535.65535");
  struct {
    const char* In;
    const char* Stripped;
  } Cases[] = {
      {"1:2/3.0", "1:2/3"}, {"1:2/3.4", "1:2/3.4"}, {"1:2/3", "1:2/3"}, {"2:5020/1.0@fidonet", "2:5020/1"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.In);
    EXPECT_EQ(StripZeroPoint(C.In), C.Stripped);
  }
  // A word that is not a number reads as 0 and does not stop the parse: the point and domain after
  // it are still taken.
  tFtnAddress A = ParseFtnAddress("1:2/x.7@net");
  EXPECT_EQ(A.Zone, 1);
  EXPECT_EQ(A.Node, 0);
  EXPECT_EQ(A.Point, 7);
  EXPECT_EQ(A.Domain, "net");
}

TEST(MessageTest, ResetRestoresTheEmptyMessage) {
  tMessage M;
  M.SetFromName("a");
  M.SetOrigAddr(CurrentEnv(), "1:2/3");
  M.Body.WriteText("x", "\r\n");
  M.Kludges.Add("\x01X");
  M.HasOrigin = true;
  M.Attr = 5;
  M.Replies[65] = 9;
  M.Reset();
  EXPECT_TRUE(M.FromName.empty());
  EXPECT_TRUE(M.MsgId.empty());
  EXPECT_EQ(M.Body.Size(), 0u);
  EXPECT_TRUE(M.Kludges.Empty());
  EXPECT_FALSE(M.HasOrigin);
  EXPECT_EQ(M.Attr, 0u);
  EXPECT_EQ(M.Replies[65], 0u);
  EXPECT_EQ(M.Orig.Zone, NoValue);
  EXPECT_EQ(M.State, kStateNew);
}

TEST(MessageTest, FlagsDecode) {
  struct {
    const char* Flags;
    std::uint32_t Attr;
    const char* NewFlags;
    const char* Other;
  } Cases[] = {
      {"dir imm xyz pvt", kAttrPrivate, "DIR IMM", "XYZ"},
      {"CFM A/S K/S HLD", kAttrKillSent | kAttrHold, "A/S CFM", ""},
      {"DUM LOK", 0, "LOK", ""},
      {"PVPVT T ZZZ", kAttrPrivate, "", "ZZZ"},  // deleting PVT joins another PVT
      {"", 0, "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Flags);
    tMessage M;
    M.Flags = C.Flags;
    // Decoding moves words out of Flags: those with an Attr bit go to Attr, unknown ones to
    // OtherFlags in upper case. Known words without a bit stay, in a fixed order, so "CFM A/S"
    // becomes "A/S CFM".
    M.SyncFlags(true);
    EXPECT_EQ(M.Attr, C.Attr);
    EXPECT_EQ(M.Flags, C.NewFlags);
    EXPECT_EQ(M.OtherFlags, C.Other);
    for (std::size_t I = 0; I < afArchiveSent; ++I) EXPECT_EQ(M.AttrFlags[I], (M.Attr & AttrBitOf(I)) != 0) << I;
  }
  tMessage M;
  M.Flags = "dir imm";
  M.SyncFlags(true);
  // DIR and IMM have no Attr bit, so their state shows in AttrFlags, not in Attr.
  EXPECT_TRUE(M.AttrFlags[afDirect]);
  EXPECT_TRUE(M.AttrFlags[afImmediate]);
  EXPECT_FALSE(M.AttrFlags[afHubRouting]);
}

TEST(MessageTest, FlagsEncodeSetsAndClearsAttrBits) {
  tMessage M;
  M.Attr = kAttrSent | 0x0400;  // 0x0400 has no flag and stays
  M.AttrFlags[afPrivate] = true;
  M.AttrFlags[afLocal] = true;
  M.AttrFlags[afDeleted] = true;
  M.AttrFlags[afCrash] = false;
  M.AttrFlags[afZoneGate] = true;
  M.AttrFlags[afConfirmReceipt] = true;
  M.OtherFlags = "XYZ";
  M.SyncFlags(false);
  // kAttrSent goes because its entry in AttrFlags is not set: encoding clears bits as well as
  // setting them.
  EXPECT_EQ(M.Attr, kAttrPrivate | kAttrLocal | kAttrDeleted | 0x0400u);
  // Words that have an Attr bit are not written to Flags, and XYZ stays out of it too.
  EXPECT_EQ(M.Flags, "ZON CFM");
}

TEST(MessageTest, NewSerialIsEightHexDigits) {
  // An empty prefix makes the helper test the whole string.
  tShortString S = NewSerial(CurrentEnv());
  EXPECT_TRUE(IsPrefixAndSerial(S, "")) << S.str();
}

}  // namespace

}  // namespace torv
