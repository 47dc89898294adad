// Netmail exchanged with a real peer, Debian's crashmail tosser: a message this
// base writes is exported by crashmail into a packet, and a packet crashmail
// tosses into a *.msg directory is read back by this base.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/msgdir_base.h"
#include "platform/env.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

// Passes netmail both ways between the *.msg base and an installed crashmail, found by walking
// PATH and two usual directories. Going out, a message is written into the netmail directory, the
// tosser scans it, and the resulting packet is taken apart byte by byte here. Coming in, a packet
// image is built by hand, tossed, and read back through the base. The packet helpers do not use
// the project's own packet class, so an error in that class cannot hide one in the base. The
// fixture must have written the configuration before the tosser runs, and tests are skipped when
// no executable is found.
std::string FindCrashmail() {
  const char* Path = getenv("PATH");
  // An unset PATH becomes an empty string, which leaves an empty first entry that the loop passes
  // over.
  std::string Dirs = std::string(Path ? Path : "") + ":/usr/bin:/usr/local/bin";
  for (std::size_t I = 0; I <= Dirs.size();) {
    std::size_t E = Dirs.find(':', I);
    if (E == std::string::npos) E = Dirs.size();
    std::string C = Dirs.substr(I, E - I) + "/crashmail";
    if (E > I && access(C.c_str(), X_OK) == 0) return C;
    I = E + 1;
  }
  return {};
}

// A crashmail system 2:5020/1 with one link, 2:5020/2, that all netmail is
// routed to, and a *.msg netmail area.
class CrashmailMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Crashmail = FindCrashmail();
    // The skip leaves SetUp before any configuration is written, and the test body does not run.
    if (Crashmail.empty()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
    for (const char* Sub : {"inb", "outb", "tmp", "pkt", "netmail", "bad"}) std::filesystem::create_directories(D / Sub);
    PutFile(D / "crashmail.prefs",
            "SYSOP \"Sysop\"\nLOGFILE \"" + D / "crashmail.log" + "\"\nLOGLEVEL 6\nDUPEFILE \"" + D / "dupes" +
                "\" 200\nDUPEMODE IGNORE\nINBOUND \"" + D / "inb" + "\"\nOUTBOUND \"" + D / "outb" +
                "\"\nTEMPDIR \"" + D / "tmp" + "\"\nCREATEPKTDIR \"" + D / "tmp" + "\"\nPACKETDIR \"" + D / "pkt" +
                "\"\nSTATSFILE \"" + D / "stats" + "\"\nDEFAULTZONE 2\nAKA 2:5020/1\nNODE 2:5020/2 \"\" \"\"\n"
                "ROUTE \"*:*/*.*\" \"2:5020/2\" 2:5020/1\nNETMAIL \"NETMAIL\" 2:5020/1 MSG \"" + D / "netmail" +
                "\"\nAREA \"BAD\" 2:5020/1 MSG \"" + D / "bad" + "\"\n");
  }

  // Runs crashmail with Args; its console output goes to a file shown on failure.
  void Run(const std::string& Args) {
    std::string Cmd = "'" + Crashmail + "' SETTINGS '" + D / "crashmail.prefs" + "' " + Args + " >'" +
                      D / "console.txt" + "' 2>&1";
    int Rc = std::system(Cmd.c_str());
    ASSERT_EQ(Rc, 0) << Cmd << "\n" << GetFile(D / "console.txt");
  }

  std::unique_ptr<tMsgDirBase> Netmail() {
    auto B = std::make_unique<tMsgDirBase>(CurrentEnv());
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. Each call opens the directory anew and so sees what the tosser changed.
    EXPECT_FALSE(B->Open(D / "netmail" + "/*.msg", 2));
    return B;
  }

  std::string Crashmail;
  tScratchDir D;
};

// Little-endian fields of a packet image.
unsigned Get16(const std::string& S, std::size_t Ofs) {
  // The casts to unsigned char matter where char is signed: 5020 is stored as 9C 13, and a
  // negative 9C would set all the high bits of the result.
  return static_cast<unsigned char>(S[Ofs]) | (static_cast<unsigned>(static_cast<unsigned char>(S[Ofs + 1])) << 8);
}
void Put16(std::string& S, unsigned V) {
  S.push_back(static_cast<char>(V & 0xFF));
  S.push_back(static_cast<char>(V >> 8));
}

// One packed message of a type 2 packet.
struct tPacked {
  unsigned OrigNode = 0, DestNode = 0, OrigNet = 0, DestNet = 0, Attr = 0;
  std::string Date, To, From, Subject, Text;
};

// The packed messages of a packet image (a message cut short ends the walk).
std::vector<tPacked> UnpackPacket(const std::string& P) {
  std::vector<tPacked> Out;
  // The packet header takes 58 bytes: twelve words (24), ten bytes of product code, revision and
  // password, two zone words (4) and 20 more bytes.
  std::size_t I = 58;
  // Reads a field up to its NUL and steps past it. Max bounds a field whose NUL is missing or too
  // far off; the date's 20 is 19 characters and the NUL.
  auto CString = [&P, &I](std::size_t Max) {
    std::size_t E = P.find('\0', I);
    if (E == std::string::npos || E - I > Max) E = std::min(P.size(), I + Max);
    std::string S = P.substr(I, E - I);
    I = E + 1;
    return S;
  };
  // The size is tested first so that Get16 stays inside the image. A packed message starts with
  // the word 2; the zero word that closes a packet ends the walk.
  while (I + 2 + 14 + 20 <= P.size() && Get16(P, I) == 2) {
    tPacked M;
    M.OrigNode = Get16(P, I + 2);
    M.DestNode = Get16(P, I + 4);
    M.OrigNet = Get16(P, I + 6);
    M.DestNet = Get16(P, I + 8);
    M.Attr = Get16(P, I + 10);
    // Seven words are skipped: the type, the five fields read above, and the cost, which is not
    // kept.
    I += 14;
    M.Date = CString(20);
    M.To = CString(36);
    M.From = CString(36);
    M.Subject = CString(72);
    M.Text = CString(P.size());
    Out.push_back(M);
  }
  return Out;
}

std::string PacketImage(const tPacked& M) {
  std::string P;
  // Words 3 to 8 are the creation time with the month counted from 0, so 1986, 0, 1, 2, 34, 56 is
  // 1 January 1986, 02:34:56. The later 2 is the packet type.
  for (unsigned V : {M.OrigNode, M.DestNode, 1986u, 0u, 1u, 2u, 34u, 56u, 0u, 2u, M.OrigNet, M.DestNet}) Put16(P, V);
  P += std::string(2, '\0') + std::string(8, '\0');  // product code, revision; password
  Put16(P, 2);  // zones
  Put16(P, 2);
  P += std::string(20, '\0');
  // The packed message begins here, with its own type word.
  Put16(P, 2);
  for (unsigned V : {M.OrigNode, M.DestNode, M.OrigNet, M.DestNet, M.Attr, 0u}) Put16(P, V);
  // The terminators are added as characters; a "\0" literal would be taken as an empty string and
  // add nothing.
  P += M.Date + '\0' + M.To + '\0' + M.From + '\0' + M.Subject + '\0' + M.Text + '\0';
  Put16(P, 0);
  return P;
}

std::vector<std::string> FilesIn(const std::string& Dir) {
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Dir)) {
    if (E.is_regular_file()) Names.push_back(E.path());
  }
  return Names;
}

TEST_F(CrashmailMsgTest, NetmailWrittenHereIsExported) {
  // crashmail takes 1.msg for its high-water mark and never exports it; the
  // first message written into the empty directory is 2.msg.
  auto Base = Netmail();
  tMessage M;
  M.SetOrigAddr(CurrentEnv(), "2:5020/1.3");
  M.SetDestAddr("2:5020/2.4");
  M.SetFromName("Torvane Robot");
  M.SetToName("AreaFix");
  M.SetDate({2026, 12, 22, 10, 11, 12});
  M.SetSubject("secret");
  M.AttrFlags[afLocal] = M.AttrFlags[afPrivate] = true;
  M.AttrFlags[afDirect] = M.AttrFlags[afImmediate] = true;
  M.TearLine = " torv 0.7";
  M.HasTearLine = true;
  M.Origin = "Home ";
  M.HasOrigin = true;
  M.Body.Assign("-OLD.ECHO\r\nanother line\r\n");
  ASSERT_FALSE(Base->Write(M, Base->Count + 1));
  // One message was written, yet Count is 2, because numbering in the empty directory starts at
  // 2.msg.
  ASSERT_EQ(Base->Count, 2);
  const std::string MsgId = M.MsgId.str();

  Run("SCAN");
  std::vector<std::string> Out = FilesIn(D / "outb");
  ASSERT_EQ(Out.size(), 1u) << GetFile(D / "crashmail.log");
  std::vector<tPacked> Msgs = UnpackPacket(GetFile(Out[0]));
  ASSERT_EQ(Msgs.size(), 1u);
  const tPacked& P = Msgs[0];
  EXPECT_EQ(P.From, "Torvane Robot");
  EXPECT_EQ(P.To, "AreaFix");
  EXPECT_EQ(P.Subject, "secret");
  EXPECT_EQ(P.Date, "22 Dec 26  10:11:12");
  EXPECT_EQ(P.OrigNet, 5020u);
  EXPECT_EQ(P.OrigNode, 1u);
  EXPECT_EQ(P.DestNet, 5020u);
  EXPECT_EQ(P.DestNode, 2u);
  EXPECT_EQ(P.Attr & kAttrPrivate, kAttrPrivate);
  // The lines are searched for one by one, so their order in the text is not tested. INTL names
  // the destination first and has no points; those travel as FMPT 3 and TOPT 4.
  for (std::string Line : std::vector<std::string>{"\x01INTL 2:5020/2 2:5020/1\r", "\x01" "FMPT 3\r", "\x01TOPT 4\r",
                           "\x01MSGID: " + MsgId + "\r", "\x01" "FLAGS DIR IMM\r", "-OLD.ECHO\r", "another line\r",
                           "--- torv 0.7\r", " * Origin: Home (2:5020/1.3)\r"}) {
    EXPECT_NE(P.Text.find(Line), std::string::npos) << Line << " in " << P.Text;
  }

  // The peer marks what it exported as sent; that reads back here.
  tMessage Back;
  // A fresh base is opened for this read, so the result comes from the file as the tosser left it.
  ASSERT_FALSE(Netmail()->Read(Back, 2));
  EXPECT_TRUE(Back.TestAttr(kAttrSent));
  EXPECT_EQ(Back.MsgId, MsgId);
}

TEST_F(CrashmailMsgTest, NetmailTossedThereIsReadBack) {
  tPacked In;
  In.OrigNode = 2, In.DestNode = 1, In.OrigNet = 5020, In.DestNet = 5020;
  // Private and crash travel as header bits, while direct is given by the FLAGS line in the text.
  In.Attr = kAttrPrivate | kAttrCrash;
  In.Date = "01 Jan 86  02:34:56";
  In.To = "Sysop";
  In.From = "AreaFix";
  In.Subject = "Your request";
  // FMPT 7 supplies the point of the sender's address. There is no TOPT line, so the destination
  // is expected without a point.
  In.Text =
      "\x01INTL 2:5020/1 2:5020/2\r\x01" "FMPT 7\r\x01MSGID: 2:5020/2.7 1234abcd\r\x01REPLY: 2:5020/1 0badcafe\r"
      "\x01" "FLAGS DIR\r\x01PID: AreaFix 1\r\x01" "CHRS: LATIN-1 2\rArea OLD.ECHO is not available.\r"
      "Second line\r--- AreaFix\r * Origin: Far away (2:5020/2.7)\r";
  PutFile(D / "inb/0000abcd.pkt", PacketImage(In));

  Run("TOSS NOSECURITY");
  auto Base = Netmail();
  ASSERT_GE(Base->Count, 1) << GetFile(D / "crashmail.log");
  tMessage M;
  ASSERT_FALSE(Base->Read(M, Base->Count));
  EXPECT_EQ(M.FromName, "AreaFix");
  EXPECT_EQ(M.ToName, "Sysop");
  EXPECT_EQ(M.Subject, "Your request");
  // The two-digit year 86 must be read as 1986.
  EXPECT_EQ(M.DateWritten, (tDateTime{1986, 1, 1, 2, 34, 56}));
  EXPECT_EQ(M.OrigAddrText(), "2:5020/2.7");
  EXPECT_EQ(M.DestAddrText(), "2:5020/1");
  EXPECT_TRUE(M.TestAttr(kAttrPrivate));
  EXPECT_TRUE(M.TestAttr(kAttrCrash));
  EXPECT_EQ(M.Flags, "DIR");
  EXPECT_EQ(M.MsgId, "2:5020/2.7 1234abcd");
  EXPECT_EQ(M.ReplyId, "2:5020/1 0badcafe");
  EXPECT_EQ(M.Pid, "AreaFix 1");
  EXPECT_TRUE(M.Kludges.Contains("\x01" "CHRS: LATIN-1 2"));
  // Control lines, tear line and origin have been moved to fields of their own; what remains is
  // the two lines of text.
  EXPECT_EQ(M.Body.View(), "Area OLD.ECHO is not available.\rSecond line\r");
  EXPECT_EQ(M.TearLine, " AreaFix");
  EXPECT_EQ(M.Origin, "Far away ");
}

}  // namespace

}  // namespace torv
