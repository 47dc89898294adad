// JAM bases and packets exchanged with a real peer, Debian's crashmail tosser
// (built from its source package with unsigned char by tools/build-crashmail.sh):
// packets written here are tossed there, JAM echomail written here is exported
// there, and JAM bases made there are read and changed here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/index_hash.h"
#include "msgbase/jam_base.h"
#include "msgbase/msgdir_base.h"
#include "msgbase/pkt_base.h"
#include "platform/env.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

// Exercises JAM, packet and *.msg storage against the crashmail tosser, run as a separate process.
// The fixture builds the tosser, lays out a scratch system and writes its configuration. A test
// then either puts a packet in the inbound and tosses it, or writes a JAM base and scans it, and
// compares what the other side left on disk. Control changes hands through files, so a base or
// packet written here goes out of scope before the tosser starts and the results are opened afresh
// afterwards. When the tosser cannot be built the tests are skipped.
constexpr int kMode = kAccessReadWrite | kDenyNone;

// The crashmail built for these tests, or "" (with the reason in Why).
std::string BuildCrashmail(std::string& Why) {
  const char* Src = std::getenv("TORV_SOURCE_DIR");
  const char* Build = std::getenv("TORV_BUILD_DIR");
  if (!Src || !Build) {
    Why = "TORV_SOURCE_DIR and TORV_BUILD_DIR are not set";
    return {};
  }
  const std::string Out = std::string(Build) + "/crashmail-unsigned";
  // The script's output goes to a file beside the target directory, not inside it, so the
  // redirection does not depend on the script having made that directory. With a build directory
  // of /b it is /b/crashmail-unsigned.out, which the failure text below names.
  const std::string Cmd = "bash '" + std::string(Src) + "/tools/build-crashmail.sh' '" + Out + "' >'" + Out +
                          ".out' 2>&1";
  // A zero exit status is not enough: the binary must also be there, since its path is what the
  // caller runs.
  if (std::system(Cmd.c_str()) != 0 || !std::filesystem::exists(Out + "/crashmail")) {
    Why = "crashmail could not be built from Debian's source package (see " + Out + ".out)";
    return {};
  }
  return Out + "/crashmail";
}

// Built (or found in the cache) once per test run.
std::string UnsignedCrashmail(std::string& Why) {
  // Reason is declared before Path because Path's initializer writes into it. Both are static, so
  // a failed build is not tried again and later calls still get the stored reason.
  static std::string Reason;
  static const std::string Path = BuildCrashmail(Reason);
  Why = Reason;
  return Path;
}

// A crashmail system 2:5020/1 with one link, 2:5020/2, a *.msg netmail area and
// the JAM echo area TEST.ECHO exported to the link.
class CrashmailJamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string Why;
    Crashmail = UnsignedCrashmail(Why);
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the tests can use
    // Crashmail without checking it.
    if (Crashmail.empty()) GTEST_SKIP() << Why;
    for (const char* Sub : {"inb", "outb", "tmp", "pkt", "netmail", "bad", "jam"})
      std::filesystem::create_directories(D / Sub);
    // In these expressions / binds tighter than +, so each path is complete before the closing
    // quote is appended to it.
    PutFile(D / "crashmail.prefs",
            "SYSOP \"Sysop\"\nLOGFILE \"" + D / "crashmail.log" + "\"\nLOGLEVEL 6\nDUPEFILE \"" + D / "dupes" +
                "\" 200\nDUPEMODE IGNORE\nINBOUND \"" + D / "inb" + "\"\nOUTBOUND \"" + D / "outb" +
                "\"\nTEMPDIR \"" + D / "tmp" + "\"\nCREATEPKTDIR \"" + D / "tmp" + "\"\nPACKETDIR \"" + D / "pkt" +
                "\"\nSTATSFILE \"" + D / "stats" + "\"\nIMPORTSEENBY\nDEFAULTZONE 2\nAKA 2:5020/1\nNODE 2:5020/2 \"\" \"\"\n"
                "ROUTE \"*:*/*.*\" \"2:5020/2\" 2:5020/1\nNETMAIL \"NETMAIL\" 2:5020/1 MSG \"" + D / "netmail" +
                "\"\nAREA \"BAD\" 2:5020/1 MSG \"" + D / "bad" + "\"\nAREA \"TEST.ECHO\" 2:5020/1 JAM \"" + Echo() +
                "\"\nEXPORT 2:5020/2\n");
  }

  // The path has no extension. The JAM files are this name with .jhr, .jdx and the like added, and
  // the same string goes into the tosser's AREA line.
  std::string Echo() const { return D / "jam/test"; }

  void Run(const std::string& Args) {
    const std::string Cmd = "'" + Crashmail + "' SETTINGS '" + D / "crashmail.prefs" + "' " + Args + " >'" +
                            D / "console.txt" + "' 2>&1";
    // ASSERT_ macros need a function returning void, and they leave just this helper: the calling
    // test goes on with its next statement.
    ASSERT_EQ(std::system(Cmd.c_str()), 0) << Cmd << "\n" << GetFile(D / "console.txt");
  }

  // Writes Msgs into a packet from the link to this system and tosses it.
  void Toss(std::vector<tMessage>& Msgs, const std::string& Name) {
    {
      tPktBase P(CurrentEnv());
      P.SetBaseOrigAddr("2:5020/2");
      P.SetBaseDestAddr("2:5020/1");
      ASSERT_FALSE(P.Create(D / "inb/" + Name, kMode));
      // The packet and base calls return true on failure, hence ASSERT_FALSE around them. Writing
      // at Count + 1 appends.
      for (tMessage& M : Msgs) ASSERT_FALSE(P.Write(M, P.Count + 1));
    }
    Run("TOSS NOSECURITY");
    // The packet's disappearance from the inbound is the sign that the tosser took it; otherwise
    // its log is shown.
    ASSERT_FALSE(HostExists(D / "inb/" + Name)) << GetFile(D / "crashmail.log");
  }

  std::string Crashmail;
  tScratchDir D;
};

// Echomail from the link as another system would send it; the text holds
// code page 866 letters (bytes of 0x80 and more).
tMessage LinkEcho(const std::string& Subject) {
  tMessage M;
  M.SetOrigAddr(CurrentEnv(), "2:5020/2");
  M.SetDestAddr("2:5020/1");
  M.SetFromName("\x8F\xA5\xE2\xE0 Ivanov");
  M.SetToName("All");
  M.SetSubject(Subject);
  M.SetDate(tDateTime{2025, 11, 30, 23, 58, 2});
  M.AreaTag = "TEST.ECHO";
  M.Pid = "Link 1.0";
  // The literal is split because C is a hexadecimal digit: written in one piece, the escape would
  // run on into the C of CHRS.
  M.Kludges.Add("\x01" "CHRS: CP866 2");
  // TearLine holds what follows the three dashes, including the leading space. Origin likewise
  // keeps its trailing space, which separates it from the bracketed address.
  M.TearLine = " Link 1.0";
  M.HasTearLine = true;
  M.Origin = "Far away ";
  M.HasOrigin = true;
  M.Body.Write("\x8F\xE0\xA8\xA2\xA5\xE2, world\rsecond line\r");
  M.SeenBy.Add("5020/2");
  M.PathLines.Add("5020/2");
  return M;
}

std::vector<std::string> FilesIn(const std::string& Dir) {
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Dir))
    if (E.is_regular_file()) Names.push_back(E.path());
  return Names;
}

}  // namespace

// One packet carries both kinds of mail: the message with an area tag must land in the JAM base,
// the one without it in the *.msg directory.
TEST_F(CrashmailJamTest, PacketWrittenHereIsTossedIntoJamAndMsg) {
  std::vector<tMessage> In;
  In.push_back(LinkEcho("Hello there"));
  tMessage Net;
  // The point number 7 must survive the trip, as the check of OrigAddrText below shows.
  Net.SetOrigAddr(CurrentEnv(), "2:5020/2.7");
  Net.SetDestAddr("2:5020/1");
  Net.SetFromName("AreaFix");
  Net.SetToName("Sysop");
  Net.SetSubject("Your request");
  Net.SetDate(tDateTime{2025, 1, 2, 3, 4, 6});
  Net.AttrFlags[afPrivate] = Net.AttrFlags[afCrash] = true;
  Net.AttrFlags[afDirect] = true;
  Net.ReplyId = "2:5020/1 0badcafe";
  Net.TearLine = " AreaFix";
  Net.HasTearLine = true;
  Net.Body.Write("Area OLD.ECHO is not available.\r");
  In.push_back(Net);
  Toss(In, "0000abcd.pkt");

  tJamBase J(CurrentEnv());
  ASSERT_FALSE(J.Open(Echo(), kMode)) << GetFile(D / "crashmail.log");
  ASSERT_EQ(J.Count, 1);
  tMessage E;
  ASSERT_FALSE(J.Read(E, 1));
  const tMessage& S = In[0];
  EXPECT_EQ(E.FromName, S.FromName);
  EXPECT_EQ(E.ToName, "All");
  EXPECT_EQ(E.Subject, "Hello there");
  EXPECT_EQ(E.DateWritten, S.DateWritten);
  EXPECT_EQ(E.MsgId, S.MsgId);
  EXPECT_EQ(E.Pid, "Link 1.0");
  EXPECT_TRUE(E.Kludges.Contains("\x01" "CHRS: CP866 2"));
  EXPECT_EQ(E.OrigAddrText(), "2:5020/2");
  EXPECT_EQ(E.Body.View(), S.Body.View());
  EXPECT_EQ(E.TearLine, " Link 1.0");
  EXPECT_EQ(E.Origin, "Far away ");
  // The peer adds itself to SEEN-BY and PATH.
  ASSERT_EQ(E.SeenBy.Count(), 1u);
  // SEEN-BY is a sorted set in which a bare node number takes the net before it: 5020/1 and 5020/2
  // shorten to "5020/1 2".
  EXPECT_EQ(E.SeenBy[0], "5020/1 2");
  ASSERT_EQ(E.PathLines.Count(), 1u);
  // PATH keeps the order of travel instead, so the link's 2 comes before this system's 1.
  EXPECT_EQ(E.PathLines[0], "5020/2 1");
  EXPECT_FALSE(E.TestAttr(kAttrLocal));
  // The header CRCs crashmail wrote are the JAM CRCs of the texts.
  const std::string Jhr = GetFile(Echo() + ".jhr");
  tJamMsgHeader H;
  // The first message header starts right behind the fixed base header, so no index lookup is
  // needed for message 1.
  DecodeJamMsgHeader(reinterpret_cast<const std::uint8_t*>(Jhr.data() + kJamBaseHeaderSize), H);
  EXPECT_EQ(H.MsgIdCrc, JamCrc(S.MsgId));

  tMsgDirBase N(CurrentEnv());
  ASSERT_FALSE(N.Open(D / "netmail/*.msg", kMode));
  ASSERT_GE(N.Count, 1);
  tMessage R;
  // The last message is read, not number 1, because the tosser may keep its high-water mark in
  // 1.msg.
  ASSERT_FALSE(N.Read(R, N.Count));
  EXPECT_EQ(R.FromName, "AreaFix");
  EXPECT_EQ(R.ToName, "Sysop");
  EXPECT_EQ(R.Subject, "Your request");
  EXPECT_EQ(R.DateWritten, Net.DateWritten);
  EXPECT_EQ(R.OrigAddrText(), "2:5020/2.7");
  EXPECT_EQ(R.DestAddrText(), "2:5020/1");
  EXPECT_TRUE(R.TestAttr(kAttrPrivate));
  EXPECT_TRUE(R.TestAttr(kAttrCrash));
  EXPECT_TRUE(R.AttrFlags[afDirect]);
  EXPECT_EQ(R.MsgId, Net.MsgId);
  EXPECT_EQ(R.ReplyId, "2:5020/1 0badcafe");
  EXPECT_EQ(R.Body.View(), "Area OLD.ECHO is not available.\r");
  EXPECT_EQ(R.TearLine, " AreaFix");
}

TEST_F(CrashmailJamTest, EchomailWrittenHereIsExported) {
  {
    tJamBase J(CurrentEnv());
    ASSERT_FALSE(J.Create(Echo(), kMode));
    // Two messages are written so that the last one in the packet can be told from the first by
    // its subject.
    for (const char* Subject : {"first", "Announcement"}) {
      tMessage M;
      M.SetOrigAddr(CurrentEnv(), "2:5020/1");
      M.SetDestAddr("2:5020/1");
      M.SetFromName("Torvane Robot");
      M.SetToName("All");
      M.SetSubject(Subject);
      M.SetDate(tDateTime{2026, 12, 22, 10, 11, 12});
      M.AreaTag = "TEST.ECHO";
      M.AttrFlags[afLocal] = true;
      M.TearLine = " torv 0.7";
      M.HasTearLine = true;
      M.Origin = "Home ";
      M.HasOrigin = true;
      M.Body.Write("Areas killed:\r\x8F\xE0\xA8\xA2\xA5\xE2.ECHO\r");
      ASSERT_FALSE(J.Write(M, J.Count + 1));
    }
  }
  Run("SCAN");
  // The packet stays in the packet folder; the outbound holds a file list naming it.
  std::vector<std::string> Out = FilesIn(D / "pkt");
  ASSERT_EQ(Out.size(), 1u) << GetFile(D / "crashmail.log");
  tPktBase P(CurrentEnv());
  ASSERT_FALSE(P.Open(Out[0], kAccessRead | kDenyNone));
  // The packet goes from this system to the link, although the messages themselves were addressed
  // to 2:5020/1.
  EXPECT_EQ(P.BaseOrigAddr(), "2:5020/1");
  EXPECT_EQ(P.BaseDestAddr(), "2:5020/2");
  ASSERT_GE(P.Count, 1);
  tMessage R;
  ASSERT_FALSE(P.Read(R, P.Count));
  EXPECT_EQ(R.AreaTag, "TEST.ECHO");
  EXPECT_EQ(R.FromName, "Torvane Robot");
  EXPECT_EQ(R.ToName, "All");
  EXPECT_EQ(R.Subject, "Announcement");
  // The parentheses are needed: the preprocessor does not treat braces as grouping and would split
  // the macro's argument at the commas.
  EXPECT_EQ(R.DateWritten, (tDateTime{2026, 12, 22, 10, 11, 12}));
  EXPECT_EQ(R.Body.View(), "Areas killed:\r\x8F\xE0\xA8\xA2\xA5\xE2.ECHO\r");
  EXPECT_EQ(R.TearLine, " torv 0.7");
  EXPECT_EQ(R.Origin, "Home ");
  EXPECT_EQ(R.OrigAddrText(), "2:5020/1");

  // The peer marks what it exported as sent.
  tJamBase J(CurrentEnv());
  ASSERT_FALSE(J.Open(Echo(), kMode));
  tMessage Back;
  // Position 2 is the "Announcement" message written above.
  ASSERT_FALSE(J.Read(Back, 2));
  EXPECT_TRUE(Back.TestAttr(kAttrSent));
  EXPECT_TRUE(Back.TestAttr(kAttrLocal));
}

TEST_F(CrashmailJamTest, JamBaseMadeThereIsReadAndChangedHere) {
  std::vector<tMessage> In;
  for (const char* Subject : {"one", "two", "three"}) In.push_back(LinkEcho(Subject));
  Toss(In, "00000001.pkt");
  {
    tJamBase J(CurrentEnv());
    ASSERT_FALSE(J.Open(Echo(), kMode)) << GetFile(D / "crashmail.log");
    ASSERT_EQ(J.Count, 3);
    for (std::int32_t N = 1; N <= 3; ++N) {
      tMessage M;
      ASSERT_FALSE(J.Read(M, N));
      // Positions count from 1 and the vector from 0, so message 1 is compared with In[0]. The
      // bodies are all alike, which is why In[0] serves for each below.
      EXPECT_EQ(M.Subject, In[static_cast<std::size_t>(N - 1)].Subject);
      EXPECT_EQ(M.Body.View(), In[0].Body.View());
    }
    ASSERT_FALSE(J.Delete(2));
    tMessage M;
    EXPECT_TRUE(J.Read(M, 2));
    // Deleting 2 does not move the later messages: "three" is still number 3.
    ASSERT_FALSE(J.Read(M, 3));
    EXPECT_EQ(M.Subject, "three");
  }
  // The peer goes on with the changed base.
  std::vector<tMessage> More;
  More.push_back(LinkEcho("four"));
  Toss(More, "00000002.pkt");
  tJamBase J(CurrentEnv());
  ASSERT_FALSE(J.Open(Echo(), kMode));
  // The deleted number still counts: three old positions plus the new message make 4.
  ASSERT_EQ(J.Count, 4);
  tMessage M;
  EXPECT_TRUE(J.Read(M, 2));
  ASSERT_FALSE(J.Read(M, 1));
  EXPECT_EQ(M.Subject, "one");
  ASSERT_FALSE(J.Read(M, 4));
  EXPECT_EQ(M.Subject, "four");
  // Index records are 8 bytes, so message 2 has bytes 8 to 15. They must still be all FF after the
  // tosser has appended to the base.
  EXPECT_EQ(GetFile(Echo() + ".jdx").substr(8, 8), std::string(8, '\xFF'));
}

}  // namespace torv
