// /scan from outside: AreaFix replies in a temporary FidoNet tree, the real
// binary, and what it leaves in fastecho.cfg, the database, the bases and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/job_tree.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

const char* const kMatch = "MatchStr \"Area ([^ ]+) is not|\\0\"\r\n";

tTestNetmail Reply(const std::string& Body, const std::string& Subject = "Your request") {
  return {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", Subject, Body, 0, ""};
}

class ScanTest : public tJobTreeTest {};

TEST_F(ScanTest, ReplyKillsItsAreasOnceAndQueuesNoticesForDownlinks) {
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

TEST_F(ScanTest, HeaderFilters) {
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

TEST_F(ScanTest, BodyLinesPatternOrderAndStopScanAfter) {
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

TEST_F(ScanTest, KillScannedMsgModesOnEveryBaseKind) {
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

TEST_F(ScanTest, KillAreaRefusals) {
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

TEST_F(ScanTest, RemoveBaseDeletesOnlyTheFilesOfLocalBases) {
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

TEST_F(ScanTest, ScanBaseThatCannotBeOpenedAbortsTheRun) {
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
TEST_F(ScanTest, ScannedMessagesAreDeletedOnceAndOnlyAfterTheStore) {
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

}  // namespace

}  // namespace torv
