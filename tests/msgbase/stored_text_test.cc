// The stored text form: head and tail passes, completion after a read, date
// texts, and composing the text again.
#include "msgbase/stored_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/env.h"
#include "support/fake_env.h"

namespace torv {

namespace {

// True when S is Prefix followed by exactly eight lower-case hexadecimal digits.
bool IsPrefixAndSerial(std::string_view S, std::string_view Prefix) {
  // The length is tested first. It fixes the serial at eight digits and keeps the substr below in
  // range, since substr throws when its start lies beyond the end.
  if (S.size() != Prefix.size() + 8 || S.substr(0, Prefix.size()) != Prefix) return false;
  for (char C : S.substr(Prefix.size())) {
    if (!((C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'))) return false;
  }
  return true;
}

// SplitText works on M.Body in place: the lines it recognizes move to their own fields and the
// rest stays as the body. Addresses and dates are completed by Normalize, which the tests call
// separately.
void Split(tMessage& M, std::string_view Text) {
  M.Body.Assign(Text);
  SplitText(M);
}

TEST(StoredTextTest, FiveLineNetmail) {
  tMessage M;
  Split(M, "\x01MSGID: 1:2/3 12345678\r\x01INTL 1:2/4 1:2/3\rHello\r--- x\r * Origin: Node (1:2/3)\r");
  M.Normalize(CurrentEnv());
  EXPECT_EQ(M.Body.View(), "Hello\r");
  // Only the three dashes are cut off, so the space after them stays in TearLine. In the same way
  // Origin keeps the space in front of the bracket.
  EXPECT_EQ(M.TearLine, " x");
  EXPECT_TRUE(M.HasTearLine);
  EXPECT_EQ(M.Origin, "Node ");
  EXPECT_TRUE(M.HasOrigin);
  // INTL gives the destination first, so 1:2/3, its second address, is the origin.
  EXPECT_EQ(M.OrigAddrText(), "1:2/3");
  EXPECT_EQ(M.Orig.Point, 0);
  EXPECT_EQ(M.DestAddrText(), "1:2/4");
  EXPECT_EQ(M.Dest.Point, 0);
  EXPECT_EQ(M.MsgId, "1:2/3 12345678");
}

// Net and node are set as if from a message header and the text has no kludges. Normalize must
// supply the zones before it builds the MSGID and INTL, as both contain the full address.
TEST(StoredTextTest, HeaderOnlyAddressesGetZoneTwoAndAFreshMsgId) {
  tMessage M;
  M.Orig.Net = 5020;
  M.Orig.Node = 1;
  M.Dest.Net = 5020;
  M.Dest.Node = 2;
  Split(M, "Hi\r");
  M.Normalize(CurrentEnv());
  EXPECT_EQ(M.Orig.Zone, 2);
  EXPECT_EQ(M.Dest.Zone, 2);
  EXPECT_EQ(M.Orig.Point, 0);
  EXPECT_EQ(M.Dest.Point, 0);
  // Only the form of the serial is checked, not its value.
  EXPECT_TRUE(IsPrefixAndSerial(M.MsgId, "2:5020/1 ")) << M.MsgId.str();
  EXPECT_EQ(M.Intl, "2:5020/2 2:5020/1 ");
  EXPECT_FALSE(M.HasOrigin);
  EXPECT_EQ(M.Body.View(), "Hi\r");
}

// The cases show which source wins when several name an address. Where the text names no
// destination, it takes the origin's address and domain without the point: 2:5020/1.7@fidonet
// gives 2:5020/1 in fidonet.
TEST(StoredTextTest, AddressSources) {
  struct {
    const char* Name;
    const char* Text;
    const char* Orig;
    const char* Dest;
    const char* OrigDomain;
    const char* DestDomain;
  } Cases[] = {
      {"points from FMPT and TOPT", "\x01INTL 1:2/4 1:2/3\r\x01" "FMPT 5\r\x01TOPT 6\rx\r", "1:2/3.5", "1:2/4.6", "", ""},
      {"point and domain from MSGID", "\x01MSGID: 2:5020/1.7@fidonet abc\rx\r", "2:5020/1.7", "2:5020/1", "fidonet",
       "fidonet"},
      {"destination from REPLY", "\x01MSGID: 2:5020/1 a\r\x01REPLY: 3:4/5@other b\rx\r", "2:5020/1", "3:4/5", "",
       "other"},
      {"origin line fills the origin", "x\r--- \r * Origin: Far away (FidoNet 7:8/9.3)\r", "7:8/9", "7:8/9", "", ""},
      {"INTL wins over MSGID", "\x01INTL 1:2/4 1:2/3\r\x01MSGID: 9:9/9 a\rx\r", "1:2/3", "1:2/4", "", ""},
      // The tear line at the top is found by the head pass; the blank line at
      // the end must not hide the origin line from the tail pass.
      {"origin line above a blank last line", "---\rhello\r * Origin: o (1:2/3)\r\r", "1:2/3", "1:2/3", "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    tMessage M;
    Split(M, C.Text);
    M.Normalize(CurrentEnv());
    EXPECT_EQ(M.OrigAddrText(), C.Orig);
    EXPECT_EQ(M.DestAddrText(), C.Dest);
    EXPECT_EQ(M.Orig.Domain, C.OrigDomain);
    EXPECT_EQ(M.Dest.Domain, C.DestDomain);
  }
}

TEST(StoredTextTest, DateTexts) {
  // The clock is set because a date that cannot be read becomes the current time, as the case
  // "yesterday" shows.
  const tLocalTime Fixed{2026, 12, 22, 14, 15, 16, 0};
  tFakeEnv Env;
  Env.SetLocalNow(Fixed);
  // The numeric form is day, month, year, so 05-03-04 is 5 March 2004. Of the two-digit years, 86
  // means 1986 but 79 means 2079, and missing seconds become 0.
  struct {
    const char* Text;
    tDateTime Want;
  } Cases[] = {
      {"01 Jan 86  02:34:56", {1986, 1, 1, 2, 34, 56}},
      {"01 Jan 86 02:34:56", {1986, 1, 1, 2, 34, 56}},
      {"Mon  1 Jan 86 02:34", {1986, 1, 1, 2, 34, 0}},
      {"05-03-04 10:20:30", {2004, 3, 5, 10, 20, 30}},
      {"22 dec 79  23:59:59", {2079, 12, 22, 23, 59, 59}},
      {"yesterday", {2026, 12, 22, 14, 15, 16}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    tMessage M;
    M.DateText = C.Text;
    Split(M, "x\r");
    M.Normalize(Env);
    EXPECT_EQ(M.DateWritten, C.Want);
    // Normalize also rewrites the text in the standard form, so one space or two before the time,
    // or a leading weekday, makes no difference afterwards.
    EXPECT_EQ(M.DateText, FtsDateText(C.Want));
  }
}

TEST(StoredTextTest, TailLinesKeepMessageOrderAndViaIsDeduplicated) {
  tMessage M;
  Split(M,
        "AREA text\r--- t\r * Origin: o (2:5020/1)\rSEEN-BY: 5020/1\rSEEN-BY: 5020/1\rSEEN-BY: 5020/2\r"
        "\x01PATH: 5020/1\r\x01PATH: 5020/1\r\x01Via 2:5020/1 @x\r\x01Recd y\r\x01Via 2:5020/1 @x\r\x01" "Forwarded z\r");
  EXPECT_EQ(M.Body.View(), "AREA text\r");
  // Equal SEEN-BY and PATH lines are all kept, unlike Via lines. Their stored text begins after
  // the keyword, while a Via line keeps its \x01 and keyword.
  ASSERT_EQ(M.SeenBy.Count(), 3u);
  EXPECT_EQ(M.SeenBy[2], "5020/2");
  ASSERT_EQ(M.PathLines.Count(), 2u);
  // Read bottom-up, the later of two equal Via lines is the one kept.
  ASSERT_EQ(M.ViaLines.Count(), 3u);
  EXPECT_EQ(M.ViaLines[0], "\x01Recd y");
  EXPECT_EQ(M.ViaLines[1], "\x01Via 2:5020/1 @x");
  EXPECT_EQ(M.ViaLines[2], "\x01" "Forwarded z");
}

TEST(StoredTextTest, SplitEdgeCases) {
  struct {
    const char* Name;
    // Text and Body are std::string with explicit lengths where NULs occur, as a C string would
    // end at the first one. In the long case 6 bytes of hello, 13 of SEEN-BY, 3 of NULs and 6 of
    // tear line make 28.
    std::string Text;
    std::string Body;
  } Cases[] = {
      {"CR LF keeps only the CR", "Text\r\nMore\r\n--- x\r\n", "Text\r\nMore\r"},
      {"blank lines at the end go, those before the tear line stay", "Text\r\r--- \r * Origin: o (1:2/3)\r\r\r",
       "Text\r\r"},
      {"trailing NULs are dropped", std::string("Hi\r\0\0\0", 6), "Hi\r"},
      {"no trailer leaves the text as it is", "Hi\r\nthere\r\n", "Hi\r\nthere\r\n"},
      {"blank lines above the kludges stay", "\r\x01MSGID: 1:2/3 a\rHi\r", "\rHi\r"},
      {"a kludge after the text stays in it", "Hi\r\x01" "FOO\rBye\r", "Hi\r\x01" "FOO\rBye\r"},
      {"LF CR pairs", "\x01PID: p\n\rHi\n\r--- x\n\r", "Hi\n"},
      {"a message of only trailer lines", "--- x\r * Origin: o (1:2/3)\r", ""},
      {"a blank line above the tear line does not end the tail", "hello\rSEEN-BY: 1/2\r\r--- x\r", "hello\r\r"},
      {"a line of NULs counts as blank", std::string("hello\rSEEN-BY: 1/2\r\0\0\r--- x\r", 28),
       std::string("hello\r\0\0\r", 9)},
      {"blank lines between tail lines stay", "hi\r\n--- x\r\n\r\n * Origin: o (1:2/3)\r\n\r\n", "hi\r\n\r"},
      {"the head pass's tear line keeps blank lines at the end", "---\rhello\r * Origin: o (1:2/3)\r\r",
       "hello\r\r"},
  };
  // When a trailer is cut off, the body ends with the first character of its last line ending: CR
  // LF leaves CR, LF CR leaves LF. Without a trailer nothing is cut. Blank lines between trailer
  // lines fall to the body, so "hi" gains one CR.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    tMessage M;
    Split(M, C.Text);
    EXPECT_EQ(M.Body.View(), C.Body);
  }
}

TEST(StoredTextTest, LongLinesAreCutAndOtherKludgesCollected) {
  tMessage M;
  std::string Long = "\x01X" + std::string(300, 'a');
  Split(M, Long + "\r\x01Y\r\x01Y\r" + std::string(400, 'b') + "\r");
  ASSERT_EQ(M.Kludges.Count(), 2u);
  // The kludge has 302 characters, \x01, X and 300 letters, and is cut to 255. The second \x01Y is
  // dropped as a repeat, which leaves two entries.
  EXPECT_EQ(M.Kludges[0].size(), 255u);
  EXPECT_EQ(M.Kludges[1], "\x01Y");
  // The 400 letters and their CR.
  EXPECT_EQ(M.Body.Size(), 401u);  // a body line keeps its whole length
}

// SplitHead reads the text passed to it, not M.Body, and stops at the first line that is no head
// line. The tear line lies behind "text" and so is never reached.
TEST(StoredTextTest, HeadOnlyPassLeavesBodyAlone) {
  tMessage M;
  M.Body.Assign("old");
  SplitHead(M, "\x01MSGID: 1:2/3 a\r\x01TID: t\rtext\r--- x\r");
  EXPECT_EQ(M.MsgId, "1:2/3 a");
  EXPECT_EQ(M.Tid, "t");
  EXPECT_FALSE(M.HasTearLine);
  EXPECT_EQ(M.Body.View(), "old");
}

// One line of each kind that ComposeText can write, with points on both addresses so that FMPT and
// TOPT appear. The two tests below rely on these exact values.
tMessage FullNetmail() {
  tMessage M;
  M.Orig.Zone = 2, M.Orig.Net = 5020, M.Orig.Node = 1, M.Orig.Point = 3;
  M.Dest.Zone = 2, M.Dest.Net = 5020, M.Dest.Node = 2, M.Dest.Point = 4;
  M.Intl = "2:5020/2 2:5020/1";
  M.MsgId = "2:5020/1.3 0badcafe";
  M.ReplyId = "2:5020/2 12345678";
  M.Flags = "DIR";
  M.Pid = "torv";
  M.Tid = "tid";
  M.Kludges.Add("\x01" "CHRS: CP866 2");
  M.Body.Assign("Line 1\rLine 2\r");
  M.TearLine = " torv";
  M.HasTearLine = true;
  M.Origin = "Home ";
  M.HasOrigin = true;
  M.SeenBy.Add("5020/1 2");
  M.PathLines.Add("5020/1");
  M.ViaLines.Add("\x01Via 2:5020/1 x");
  return M;
}

TEST(StoredTextTest, ComposeWritesEveryLineInOrder) {
  tMessage M = FullNetmail();
  EXPECT_EQ(ComposeText(M),
            "\x01" "FMPT 3\r\x01TOPT 4\r\x01INTL 2:5020/2 2:5020/1\r\x01MSGID: 2:5020/1.3 0badcafe\r"
            "\x01REPLY: 2:5020/2 12345678\r\x01" "FLAGS DIR\r\x01PID: torv\r\x01TID: tid\r\x01" "CHRS: CP866 2\r"
            "Line 1\rLine 2\r--- torv\r * Origin: Home (2:5020/1.3)\rSEEN-BY: 5020/1 2\r\x01PATH: 5020/1\r"
            "\x01Via 2:5020/1 x\r");
  // The second argument selects the parts to write. The address in the origin line is built from
  // Orig, point included, because the Origin field holds only the text.
  EXPECT_EQ(ComposeText(M, cpBody | cpTearOrigin), "Line 1\rLine 2\r--- torv\r * Origin: Home (2:5020/1.3)\r");

  // Echomail: no FMPT, TOPT or INTL; an empty origin text is written for an area.
  M.AreaTag = "TEST.ECHO";
  M.Origin.clear();
  M.HasTearLine = false;
  // Seven characters are \x01 and "MSGID:", so the text starting with them proves that FMPT, TOPT
  // and INTL were left out.
  EXPECT_EQ(ComposeText(M, cpKludges).substr(0, 7), "\x01MSGID:");
  // HasOrigin is still true from FullNetmail, so the line is written even though its text is
  // empty.
  EXPECT_EQ(ComposeText(M, cpTearOrigin), " * Origin: (2:5020/1.3)\r");
}

// Splitting must undo composing. Normalize is needed before the comparison because the addresses
// and points are put together from INTL, FMPT and TOPT.
TEST(StoredTextTest, ComposedTextSplitsBackIntoTheSameFields) {
  tMessage Out = FullNetmail();
  tMessage In;
  Split(In, ComposeText(Out));
  In.Normalize(CurrentEnv());
  EXPECT_EQ(In.Intl, Out.Intl);
  EXPECT_EQ(In.MsgId, Out.MsgId);
  EXPECT_EQ(In.ReplyId, Out.ReplyId);
  EXPECT_EQ(In.Flags, Out.Flags);
  EXPECT_EQ(In.Pid, Out.Pid);
  EXPECT_EQ(In.Tid, Out.Tid);
  EXPECT_EQ(In.OrigAddrText(), Out.OrigAddrText());
  EXPECT_EQ(In.DestAddrText(), Out.DestAddrText());
  EXPECT_EQ(In.Body.View(), Out.Body.View());
  EXPECT_EQ(In.TearLine, Out.TearLine);
  EXPECT_EQ(In.Origin, Out.Origin);
  // Only CHRS may end up here. A second entry would mean that a kludge with its own field was not
  // recognized.
  ASSERT_EQ(In.Kludges.Count(), 1u);
  EXPECT_EQ(In.Kludges[0], Out.Kludges[0]);
  EXPECT_EQ(In.SeenBy[0], Out.SeenBy[0]);
  EXPECT_EQ(In.PathLines[0], Out.PathLines[0]);
  EXPECT_EQ(In.ViaLines[0], Out.ViaLines[0]);
}

}  // namespace

}  // namespace torv
