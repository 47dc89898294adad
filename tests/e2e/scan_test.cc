// /scan from outside: AreaFix replies in a temporary FidoNet tree, the real
// binary, and what it leaves in fastecho.cfg, the database, the bases and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/jam_format.h"
#include "msgbase/msg_base.h"
#include "msgbase/pkt_base.h"
#include "platform/env.h"
#include "support/fake_env.h"
#include "support/job_tree.h"
#include "util/le_codec.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

// The part after the bar says which text is the area tag: \0 stands for the first group, not for
// the whole match. "Area RU.JAM is not available" thus gives RU.JAM.
const char* const kMatch = "MatchStr \"Area ([^ ]+) is not|\\0\"\r\n";

// The defaults are a reply from 2:5020/10 to 2:5020/1, and a test changes only the field it is
// about. Lines of Body end in \r alone, as FidoNet message text has them.
tTestNetmail Reply(const std::string& Body, const std::string& Subject = "Your request") {
  return {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", Subject, Body, 0, ""};
}

class ScanTest : public tJobTreeModelTest {};

TEST_P(ScanTest, ReplyKillsItsAreasOnceAndQueuesNoticesForDownlinks) {
  Prepare(std::string("FromAddr 2:5020/10.0\r\nFromAddr 2:5020/11\r\nRemoveBase Yes\r\n") + kMatch);
  MakeBase("J" + File("jam/rujam"));
  MakeBase("S" + File("sq/rusq"));
  // RU.JAM has an uplink and two downlinks; RU.SQ only the uplink.
  PutNetmail(NetmailSpec(), Reply("Hello\r\rArea RU.JAM is not available\rArea Ru.Sq is not available\r"
                                  "Area RU.JAM is not available\r"));
  const std::string Before = ReadFileBytes(File("fastecho.cfg"));
  tRunResult R = Run({"/scan"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;

  EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")), FeCfgWithoutAreas(Before, {0, 1}));
  EXPECT_EQ(Notices(), (tNoticeMap{{"2:5020/1@fidonet", {"RU.JAM", "RU.SQ"}},
                                   {"2:5020/20", {"RU.JAM"}},
                                   {"2:5020/30.5", {"RU.JAM"}}}));
  EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.JAM", "Ru.Sq"}));  // as the reply wrote them
  EXPECT_EQ(LogLevel("scanning netmail base..."), '!');
  EXPECT_EQ(LogLevel("valid msg #2: AreaFix (2:5020/10) -> Ivan Petrov (2:5020/1)"), '.');
  EXPECT_EQ(LogLevel(".area [RU.JAM] removed;"), '!');
  EXPECT_EQ(LogLevel(".area [Ru.Sq] removed;"), '!');
  EXPECT_EQ(LogLevel(".area [RU.JAM] not found;"), '?');
  EXPECT_EQ(LogCount("WARNING: no FromAddr set, replies from any address are obeyed!"), 0);
  EXPECT_EQ(LogLevel("done!"), '!');
  for (const char* Gone : {"jam/rujam.jhr", "jam/rujam.jdt", "jam/rujam.jdx", "sq/rusq.sqd", "sq/rusq.sqi"}) {
    EXPECT_FALSE(fs::exists(File(Gone))) << Gone;
  }
  EXPECT_EQ(ReadAll(NetmailSpec()).size(), 1u);  // KillScannedMsg No keeps the reply
}

TEST_P(ScanTest, HeaderFilters) {
  struct tCase {
    const char* Ctl;
    tTestNetmail Msg;
    bool Valid;
  };
  const std::string Body = "Area RU.MSG is not available\r";
  tTestNetmail FromPoint = Reply(Body);
  FromPoint.FromAddr = "2:5020/10.3";
  const tCase Cases[] = {
      {"", Reply(Body), true},
      {"FromName areafix\r\n", Reply(Body), true},
      {"FromName robot\r\n", Reply(Body), false},
      {"FromAddr 2:5020/10.0\r\n", Reply(Body), true},
      {"FromAddr 2:5020/11\r\n", Reply(Body), false},
      {"FromAddr 2:5020/10\r\n", FromPoint, false},
      {"FromAddr 2:5020/10.3\r\n", FromPoint, true},
      {"ToName ivan petrov\r\n", Reply(Body), true},
      {"ToName Sysop\r\n", Reply(Body), false},
      {"ToAddr 2:5020/1.0\r\n", Reply(Body), true},
      {"ToAddr 2:5020/1.1\r\n", Reply(Body), false},
      {"Subject your REQUEST\r\n", Reply(Body), true},
      {"FromName AreaFix\r\nSubject other\r\n", Reply(Body), false},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Ctl);
    Prepare(std::string(C.Ctl) + kMatch);
    fs::remove_all(File("netmail"));
    PutNetmail(NetmailSpec(), C.Msg);
    tRunResult R = Run({"/scan"});
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    const std::vector<std::string> Names = AreaNames();
    EXPECT_EQ(std::find(Names.begin(), Names.end(), "RU.MSG") == Names.end(), C.Valid);
    EXPECT_EQ(LogLevel("valid msg #2: AreaFix (" + C.Msg.FromAddr + ") -> Ivan Petrov (2:5020/1)") == '.', C.Valid);
    const bool Uplinks = std::string(C.Ctl).find("FromAddr") != std::string::npos;
    EXPECT_EQ(LogLevel("WARNING: no FromAddr set, replies from any address are obeyed!"), Uplinks ? 0 : '!');
  }
}

TEST_P(ScanTest, BodyLinesPatternOrderAndStopScanAfter) {
  Prepare(
      "FromAddr 2:5020/10\r\n"
      "MatchStr ^(a+)+b|\\0\r\n"  // gives up on a line starting with many a's
      "MatchStr \"Area ([^ ]+) is not|\\0\"\r\n"
      "MatchStr \"Unknown: ([^ ]+)|\\0\"\r\n"
      "StopScanAfter stop HERE\r\n");
  const std::string As(40, 'a');
  PutNetmail(NetmailSpec(), Reply(As + "! Area RU.JAM is not available\r"
                                       "\r"
                                       "AREA RU.SQ is not here, Unknown: RU.MSG\r"
                                       "Unknown: RU.POINT\r" +
                                  As + "! b\r"
                                       "Please Stop here: Area RU.NOLINK is not available\r"
                                       "Area RU.PASS is not available\r"));
  // A stop text ends only its own message.
  PutNetmail(NetmailSpec(), Reply("Area RU.NOLINK is not available\r"));
  tRunResult R = Run({"/scan"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.JAM", "RU.NOLINK", "RU.POINT", "RU.SQ"}));
  EXPECT_EQ(AreaNames(),
            (std::vector<std::string>{"RU.MSG", "RU.PASS", "RU.NET", "RU.ODD", "RU.NODEF", "RU.HUDDEF"}));
  EXPECT_EQ(LogCount("pattern [^(a+)+b] gave up on a line of msg #2; such lines count as not matching"), 1);
  EXPECT_EQ(LogLevel("pattern [^(a+)+b] gave up on a line of msg #2; such lines count as not matching"), '!');
}

// A pattern that gave up on three lines of a message, or whose costly lines
// took as much work, is not tried on the rest of it (one log line says so);
// the other patterns are, and so is the pattern on the next message.
TEST_P(ScanTest, PatternThatGaveUpThreeTimesIsSkippedForTheRestOfTheMessage) {
  Prepare(
      "FromAddr 2:5020/10\r\n"
      "MatchStr \"^(a+)+ (RU[^ ]+)$|\\1\"\r\n"  // gives up on a line of many a's and no blank
      "MatchStr \"Area ([^ ]+) is not|\\0\"\r\n");
  const std::string GivesUp = std::string(40, 'a') + "!\r";
  PutNetmail(NetmailSpec(), Reply(GivesUp + GivesUp + "aa RU.NOLINK\r" + GivesUp +
                                  "aa RU.SQ\r"
                                  "Area RU.JAM is not available\r" +
                                  GivesUp));
  PutNetmail(NetmailSpec(), Reply(GivesUp + "aa RU.POINT\r"));
  // Lines it decides, each after some hundred thousand steps, add up the same.
  std::string Costly;
  for (int I = 0; I < 30; ++I) Costly += std::string(16, 'a') + "!\r";
  PutNetmail(NetmailSpec(), Reply(Costly + "aa RU.PASS\rArea RU.MSG is not available\r"));
  tRunResult R = Run({"/scan"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.JAM", "RU.MSG", "RU.NOLINK", "RU.POINT"}));
  EXPECT_EQ(LogCount("pattern [^(a+)+ (RU[^ ]+)$] took the work of 3 give-ups on lines of msg #4; the rest of that "
                     "message is not matched against it"),
            1);
  const std::string Skipped =
      "pattern [^(a+)+ (RU[^ ]+)$] gave up on 3 lines of msg #2; the rest of that message is not matched against it";
  EXPECT_EQ(LogCount(Skipped), 1);
  EXPECT_EQ(LogLevel(Skipped), '!');
  EXPECT_EQ(LogCount("pattern [^(a+)+ (RU[^ ]+)$] gave up on a line of msg #2; such lines count as not matching"), 1);
  EXPECT_EQ(LogCount("pattern [^(a+)+ (RU[^ ]+)$] gave up on 3 lines of msg #3; the rest of that message is not "
                     "matched against it"),
            0);
}

TEST_P(ScanTest, KillScannedMsgModesOnEveryBaseKind) {
  struct tCase {
    const char* Kind;
    const char* Mode;
    std::vector<std::string> Left;  // subjects of the messages left
  };
  const tCase Cases[] = {
      {"F", "No", {"one", "two", "three", "four"}},
      {"F", "Valid", {"three"}},
      {"F", "Yes", {}},
      {"S", "No", {"one", "two", "three", "four"}},
      {"S", "Valid", {"three"}},
      {"S", "Yes", {}},  // deleting renumbers a Squish base: no message may be skipped
      {"J", "Valid", {"three"}},
      {"J", "Yes", {}},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Kind) + " " + C.Mode);
    Prepare(std::string("FromAddr 2:5020/10\r\nKillScannedMsg ") + C.Mode + "\r\nScanArea " + C.Kind +
            "scan\\base\r\n" + kMatch);
    fs::remove_all(File("scan"));
    const std::string Spec = C.Kind + File("scan/base");
    PutNetmail(Spec, Reply("Area RU.JAM is not available\r", "one"));
    PutNetmail(Spec, Reply("Nothing for you\r", "two"));
    tTestNetmail Stranger = Reply("Area RU.SQ is not available\r", "three");
    Stranger.FromAddr = "2:5020/99";
    PutNetmail(Spec, Stranger);
    PutNetmail(Spec, Reply("Area RU.MSG is not available\r", "four"));
    tRunResult R = Run({"/scan"});
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    std::vector<std::string> Left;
    for (const tTestNetmail& M : ReadAll(Spec)) Left.push_back(M.Subject);
    EXPECT_EQ(Left, C.Left);
    EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.JAM", "RU.MSG"}));
  }
}

TEST_P(ScanTest, KillAreaRefusals) {
  struct tCase {
    const char* Ctl;
    const char* Tag;
    std::vector<std::pair<std::string, char>> Lines;
    bool Removed;
  };
  const tCase Cases[] = {
      {"", "RU.NET", {{".area [RU.NET] is'nt echomail;", '?'}}, false},
      {"EchoMailOnly No\r\n", "RU.NET", {{"WARNING: area [RU.NET] is'nt echomail;", '!'}}, true},
      {"EchoMailOnly No\r\nExcludeArea NET$\r\n", "RU.NET",
       {{"WARNING: area [RU.NET] is'nt echomail;", '!'}, {"!area [RU.NET]: access denied;", '?'}}, false},
      {"ExcludeArea ^ru\\.jam$\r\n", "RU.JAM", {{"!area [RU.JAM]: access denied;", '?'}}, false},
      {"IncludeGroups B\r\n", "RU.JAM", {{"!area [RU.JAM]: access denied;", '?'}}, false},
      {"ExcludeGroups A\r\n", "RU.JAM", {{"!area [RU.JAM]: access denied;", '?'}}, false},
      {"IncludeGroups B\r\n", "RU.SQ", {{".area [RU.SQ] removed;", '!'}}, true},
      {"", "RU.NONE", {{".area [RU.NONE] not found;", '?'}}, false},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Ctl) + C.Tag);
    Prepare(std::string(C.Ctl) + kMatch);
    fs::remove_all(File("netmail"));
    PutNetmail(NetmailSpec(), Reply("Area " + std::string(C.Tag) + " is not available\r"));
    const std::string Before = ReadFileBytes(File("fastecho.cfg"));
    tRunResult R = Run({"/scan"});
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    for (const auto& [Text, Level] : C.Lines) EXPECT_EQ(LogLevel(Text), Level) << Text;
    if (C.Removed) {
      EXPECT_EQ(KilledTags(), std::vector<std::string>{C.Tag});
    } else {
      EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")), Before);
      EXPECT_TRUE(KilledTags().empty());
      EXPECT_TRUE(Notices().empty());
    }
  }
}

TEST_P(ScanTest, RemoveBaseDeletesOnlyTheFilesOfLocalBases) {
  const std::vector<std::string> Kept = {"msg/rumsg/lastread", "msg/rumsg/notes.txt", "pass/dir/2.msg",
                                         "odd/dir/2.msg"};
  const std::vector<std::string> Base = {"msg/rumsg/2.msg", "msg/rumsg/3.msg", "sq/rusq.sqd", "sq/rusq.sqi",
                                         "sq/rusq.sql", "jam/rujam.jhr", "jam/rujam.jdt", "jam/rujam.jdx"};
  for (bool Remove : {true, false}) {
    SCOPED_TRACE(Remove ? "RemoveBase Yes" : "RemoveBase No");
    Prepare(std::string("RemoveBase ") + (Remove ? "Yes" : "No") + "\r\n" + kMatch);
    fs::remove_all(File("netmail"));
    MakeBase("F" + File("msg/rumsg"));
    MakeBase("F" + File("msg/rumsg"));
    PutFile(File("msg/rumsg/lastread"), "x");
    PutFile(File("msg/rumsg/notes.txt"), "x");
    MakeBase("S" + File("sq/rusq"));
    MakeBase("J" + File("jam/rujam"));
    // A pass-through area and one of an unknown storage code have no files
    // named by their paths, whatever lies there.
    MakeBase("F" + File("pass/dir"));
    MakeBase("F" + File("odd/dir"));
    PutNetmail(NetmailSpec(), Reply("Area RU.MSG is not available\rArea RU.SQ is not available\r"
                                    "Area RU.JAM is not available\rArea RU.PASS is not available\r"
                                    "Area RU.ODD is not available\r"));
    tRunResult R = Run({"/scan"});
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    EXPECT_EQ(AreaNames(), (std::vector<std::string>{"RU.NET", "RU.NOLINK", "RU.POINT", "RU.NODEF", "RU.HUDDEF"}));
    for (const std::string& F : Base) EXPECT_EQ(fs::exists(File(F)), !Remove) << F;
    for (const std::string& F : Kept) EXPECT_TRUE(fs::exists(File(F))) << F;
  }
}

TEST_P(ScanTest, ScanBaseThatCannotBeOpenedAbortsTheRun) {
  Prepare(std::string("ScanArea Xnothing.txt\r\n") + kMatch);
  const std::string Before = ReadFileBytes(File("fastecho.cfg"));
  tRunResult R = Run({"/scan"});
  EXPECT_EQ(R.ExitCode, 255) << R.Output;
  EXPECT_EQ(LogLevel("unable to open scan base [Xnothing.txt]!"), '!');
  EXPECT_EQ(LogLevel("... aborted!"), '!');
  EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")), Before);
}

}  // namespace

namespace {

// Scanned messages go only after fastecho.cfg is stored, and a second /scan of
// the run reads none of those queued for deleting: each reply is obeyed and
// deleted once, and a run that does not store deletes nothing.
TEST_P(ScanTest, ScannedMessagesAreDeletedOnceAndOnlyAfterTheStore) {
  for (const char* Kind : {"F", "S", "J"}) {
    SCOPED_TRACE(Kind);
    SetUp();
    const std::string Base = Kind + File(Kind[0] == 'F' ? "scan" : "scan/base");
    Prepare(std::string("FromAddr 2:5020/10\r\nKillScannedMsg Valid\r\nScanArea ") + Base + "\r\n" + kMatch);
    PutNetmail(Base, Reply("Area RU.JAM is not available\r", "one"));
    PutNetmail(Base, Reply("Area RU.SQ is not available\r", "two"));
    tRunResult R = Run({"/scan", "/scan", "/wrongkey"});  // aborted: fastecho.cfg is not stored
    EXPECT_EQ(R.ExitCode, 200) << R.Output;
    EXPECT_EQ(ReadAll(Base).size(), 2u);
    EXPECT_EQ(LogCount(".area [RU.JAM] not found;"), 0);
    fs::remove(File("torv.log"));
    R = Run({"/scan", "/scan"});
    EXPECT_EQ(R.ExitCode, 0) << R.Output;
    EXPECT_EQ(LogCount(".area [RU.JAM] removed;"), 1);
    EXPECT_EQ(LogCount(".area [RU.JAM] not found;"), 0);
    EXPECT_TRUE(ReadAll(Base).empty());
  }
}

// Writes M as the next message of Spec without a MSGID, as crashmail's
// AreaFix robot writes its replies.
void PutWithoutMsgId(const std::string& Spec, const tTestNetmail& M) {
  std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
  ASSERT_TRUE(Base) << "cannot open " << Spec;
  tMessage Msg;
  Msg.SetOrigAddr(CurrentEnv(), M.FromAddr);
  Msg.SetDestAddr(M.ToAddr);
  Msg.MsgId.clear();
  Msg.SetFromName(M.From);
  Msg.SetToName(M.To);
  Msg.SetDate({2026, 12, 22, 10, 11, 12});
  Msg.SetSubject(M.Subject);
  Msg.Body.Assign(M.Body);
  ASSERT_FALSE(Base->Write(Msg, Base->Count + 1)) << "cannot write to " << Spec;
}

// The header of the last message of the JAM base at Host (no extension) and
// its subfields, in the order stored.
struct tJamTail {
  std::string Jhr;
  std::size_t Offset = 0;
  std::vector<std::pair<std::uint32_t, std::string>> Subfields;  // id and the whole subfield
};
tJamTail LastJamMessage(const std::string& Host) {
  tJamTail T;
  T.Jhr = GetFile(Host + ".jhr");
  const std::string Jdx = GetFile(Host + ".jdx");
  tJamIndexRecord R;
  DecodeJamIndex(reinterpret_cast<const std::uint8_t*>(Jdx.data() + Jdx.size() - kJamIndexSize), R);
  T.Offset = R.HdrOffset;
  tJamMsgHeader H;
  DecodeJamMsgHeader(reinterpret_cast<const std::uint8_t*>(T.Jhr.data() + T.Offset), H);
  std::size_t Pos = T.Offset + kJamMsgHeaderSize;
  const std::size_t End = Pos + H.SubfieldLen;
  while (Pos + kJamSubfieldHeaderSize <= End) {
    tJamSubfieldHeader S;
    DecodeJamSubfieldHeader(reinterpret_cast<const std::uint8_t*>(T.Jhr.data() + Pos), S);
    T.Subfields.push_back({S.Id, T.Jhr.substr(Pos, kJamSubfieldHeaderSize + S.DataLen)});
    Pos += kJamSubfieldHeaderSize + S.DataLen;
  }
  return T;
}

// Moves the MSGID subfield of the last message of the JAM base at Host to the
// front, as jamnntpd stores it: before the origin address.
void PutMsgIdFirst(const std::string& Host) {
  tJamTail T = LastJamMessage(Host);
  std::string Block;
  for (const auto& [Id, Bytes] : T.Subfields) {
    Block = Id == kJamSfMsgId ? Bytes + Block : Block + Bytes;
  }
  ASSERT_EQ(T.Subfields.front().first, kJamSfOAddress);
  T.Jhr.replace(T.Offset + kJamMsgHeaderSize, Block.size(), Block);
  PutFile(Host + ".jhr", T.Jhr);
  ASSERT_EQ(LastJamMessage(Host).Subfields.front().first, kJamSfMsgId);
}

// crashmail's robot writes replies without a MSGID, jamnntpd puts the MSGID
// before the origin address: reading either gives the message a MSGID with a
// new serial each time. KillScannedMsg deletes them all the same, in JAM and
// in a packet.
TEST_P(ScanTest, KillScannedMsgDeletesRepliesWhoseMsgidIsMadeAtEachRead) {
  for (const char* Kind : {"J", "P"}) {
    SCOPED_TRACE(Kind);
    SetUp();
    const bool Jam = Kind[0] == 'J';
    const std::string Host = File(Jam ? "scan/base" : "scan/in.pkt");
    const std::string Spec = Kind + Host;
    const std::string Scan = Kind + std::string(Jam ? "scan\\base" : "scan\\in.pkt");  // as torv.ctl names it
    Prepare("FromAddr 2:5020/10\r\nKillScannedMsg Yes\r\nScanArea " + Scan + "\r\n" + kMatch);
    ASSERT_NO_FATAL_FAILURE(PutWithoutMsgId(Spec, Reply("Area RU.JAM is not available\r", "no msgid")));
    PutNetmail(Spec, Reply("Area RU.SQ is not available\r", Jam ? "msgid first" : "msgid"));
    if (Jam) {
      ASSERT_NO_FATAL_FAILURE(PutMsgIdFirst(Host));
    }
    ASSERT_NO_FATAL_FAILURE(PutWithoutMsgId(Spec, Reply("Thanks\r", "a letter")));
    // Each read of them makes a new MSGID.
    ASSERT_NE(ReadMessages(Spec).at(0).MsgId, ReadMessages(Spec).at(0).MsgId);
    if (Jam) {
      ASSERT_NE(ReadMessages(Spec).at(1).MsgId, ReadMessages(Spec).at(1).MsgId);
    }
    tRunResult R = Run({"/scan"});
    EXPECT_EQ(R.ExitCode, 0) << R.Output;
    EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.JAM", "RU.SQ"}));
    EXPECT_TRUE(ReadAll(Spec).empty());
    for (int N = 1; N <= 3; ++N) {
      EXPECT_EQ(LogCount("msg #" + std::to_string(N) + " of [" + Scan + "] changed since it was scanned, not deleted"),
                0);
    }
  }
}

// A packet of about 200 MiB scanned under an address-space limit far below
// its size: it is walked, read and cut through small blocks. Every reply is
// scanned and deleted under KillScannedMsg Yes except the one longer than
// 16 MiB, which stays byte for byte with the packet header (the kill its tail
// asks for is not lost). (The sanitizers reserve terabytes of address space,
// so they cannot run it.)
TEST_P(ScanTest, LargePacketIsScannedAndCutInLittleMemory) {
#ifdef TORV_SANITIZE
  GTEST_SKIP() << "an address-space limit leaves no room for the sanitizers' shadow memory";
#else
  constexpr int kLimitMiB = 40;  // the program's own mappings, and about 32 MiB of work
  // A few long replies, and many short ones: each scanned message is queued
  // for deleting, and the queue must stay small too.
  const struct {
    int Fillers;
    std::size_t HelpBytes;
  } Cases[] = {{10000, 20000}, {100000, 2000}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Fillers);
    Prepare("FromAddr 2:5020/10\r\nKillScannedMsg Yes\r\nScanArea Pscan\\in.pkt\r\n" + std::string(kMatch));
    const std::string Host = File("scan/in.pkt");
    std::string Help;
    while (Help.size() < C.HelpBytes) Help += "Send %HELP to AreaFix for the list of commands of this robot.\r";
    std::string Long;
    while (Long.size() < (std::size_t{20} << 20)) Long += std::string(999, 'x') + "\r";
    PutNetmail("P" + Host, Reply("Area RU.JAM is not available\r"));
    PutNetmail("P" + Host, Reply(Help, "Help"));
    PutNetmail("P" + Host, Reply(Long + "Area RU.MSG is not available\r", "Long"));
    PutNetmail("P" + Host, Reply("Area RU.SQ is not available\r"));
    // The packet again, with the help reply Fillers times.
    std::vector<std::string> Msgs;
    {
      tPktBase B(CurrentEnv());
      ASSERT_FALSE(B.Open(Host, kAccessRead));
      ASSERT_EQ(B.Count, 4);
      const std::string Bytes = ReadFileBytes(Host);
      for (std::size_t I = 1; I < B.MsgEnds.size(); ++I) {
        const auto From = static_cast<std::size_t>(B.MsgEnds[I - 1] + 1);
        Msgs.push_back(Bytes.substr(From, static_cast<std::size_t>(B.MsgEnds[I]) + 1 - From));
      }
      Msgs.insert(Msgs.begin(), Bytes.substr(0, kPktHeaderSize));
    }
    {
      std::ofstream Out(Host, std::ios::binary | std::ios::trunc);
      Out << Msgs[0] << Msgs[1];
      for (int I = 0; I < C.Fillers; ++I) Out << Msgs[2];
      Out << Msgs[3] << Msgs[4] << std::string(2, '\0');
    }
    ASSERT_GT(fs::file_size(Host), std::uintmax_t{200} << 20);
    const std::vector<std::string> Args = {
        "-c", "ulimit -v " + std::to_string(kLimitMiB * 1024) + " && exec \"$0\" \"$@\"", TorvBinary(), "/scan"};
    const tRunResult R = RunProgram("/bin/sh", Args, Dir.Path(), {}, 120000);
    ASSERT_FALSE(R.TimedOut);
    EXPECT_EQ(R.ExitCode, 0) << R.Output.substr(0, 2000);
    EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.JAM", "RU.SQ"}));
    const std::string Kept = "msg #" + std::to_string(C.Fillers + 2) + " is longer than 16 MiB: ";
    EXPECT_EQ(LogCount(Kept + "the rest of its text was not scanned; it is kept"), 1);
    EXPECT_EQ(LogCount("valid msg #" + std::to_string(C.Fillers + 3) + ": AreaFix (2:5020/10) -> Ivan Petrov (2:5020/1)"),
              1);
    EXPECT_TRUE(ReadFileBytes(Host) == Msgs[0] + Msgs[3] + std::string(2, '\0'));
    EXPECT_FALSE(HostExists(Host + ".torv-tmp"));
    fs::remove(Host);
  }
#endif
}

// An environment that, when the run opens the file whose path ends in Main
// for writing (to delete what it scanned), first changes From to To in it, as
// another program editing the message would.
class tEditingEnv : public tFakeEnv {
 public:
  tEditingEnv(std::string Main, std::string From, std::string To)
      : Main(std::move(Main)), From(std::move(From)), To(std::move(To)) {}
  bool Open(const std::string& Path, tOpenFlags Flags, unsigned Mode, int* Fd) override {
    const bool IsMain = Path.size() >= Main.size() && Path.compare(Path.size() - Main.size(), Main.size(), Main) == 0;
    if (!Edited && (Flags & kOpenAccessMask) != ofRead && IsMain) {
      Edited = true;
      std::string Bytes = GetFile(Path);
      const std::size_t At = Bytes.find(From);
      if (At != std::string::npos) Bytes.replace(At, From.size(), To);
      PutFile(Path, Bytes);
    }
    return tFakeEnv::Open(Path, Flags, Mode, Fd);
  }
  bool Edited = false;

 private:
  const std::string Main, From, To;
};

// A message another program changed after the scan read it stays; the others go.
TEST_P(ScanTest, KillScannedMsgKeepsAMessageChangedSinceTheScan) {
  for (const char* Kind : {"J", "P"}) {
    SCOPED_TRACE(Kind);
    SetUp();
    const bool Jam = Kind[0] == 'J';
    const std::string Host = File(Jam ? "scan/base" : "scan/in.pkt");
    const std::string Spec = Kind + Host;
    const std::string Scan = Kind + std::string(Jam ? "scan\\base" : "scan\\in.pkt");  // as torv.ctl names it
    Prepare("FromAddr 2:5020/10\r\nKillScannedMsg Yes\r\nScanArea " + Scan + "\r\n" + kMatch);
    ASSERT_NO_FATAL_FAILURE(PutWithoutMsgId(Spec, Reply("Area RU.JAM is not available\r", "First reply")));
    ASSERT_NO_FATAL_FAILURE(PutWithoutMsgId(Spec, Reply("Area RU.SQ is not available\r", "Second reply")));
    // The subject is a subfield in .jhr, a field of the packed message.
    tEditingEnv Env(Jam ? "scan/base.jhr" : "scan/in.pkt", "First reply", "First REPLY");
    {
      tScopedEnv Scope(Env);
      EXPECT_EQ(RunHere({"/scan"}), 0);
    }
    EXPECT_TRUE(Env.Edited);
    const std::vector<tTestNetmail> Left = ReadAll(Spec);
    ASSERT_EQ(Left.size(), 1u);
    EXPECT_EQ(Left[0].Subject, "First REPLY");
    EXPECT_EQ(LogLevel("msg #1 of [" + Scan + "] changed since it was scanned, not deleted"), '?');
    EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.JAM", "RU.SQ"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, ScanTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
