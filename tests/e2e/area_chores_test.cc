// The area chores from outside: /kill, /killlist, /unlinklonely, /killidle
// and /echolist on the job tree (fastecho.cfg, the database, the first-sight
// file, the bases and the AreaFix requests read back), MaxKills, the
// filters, dry runs and the arguments a run refuses before it starts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "msgbase/message.h"
#include "msgbase/msg_base.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "support/job_tree.h"
#include "util/dates.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRequestAttr = kAttrPrivate | kAttrKillSent | kAttrLocal;
constexpr std::int64_t kDay = 86400;

// The request to Dest (password Password) with one "-TAG" line per tag, read
// back (the lines end with CR LF as written, the last with its CR alone).
tTestNetmail Drop(const std::string& Dest, const std::string& Password, const std::vector<std::string>& Tags) {
  std::string Body;
  for (const std::string& T : Tags) Body += "-" + T + "\r\n";
  if (!Body.empty()) Body.pop_back();
  return {"Ivan Petrov", "2:5020/1", "AreaFix", Dest, Password, Body, kRequestAttr, " TORV v0.7"};
}

// Every folder and file of the tree with its bytes and modification time,
// the log left out.
std::map<std::string, std::string> TreeState(const std::string& Root) {
  std::map<std::string, std::string> State;
  for (const auto& E : fs::recursive_directory_iterator(Root)) {
    const std::string Rel = fs::relative(E.path(), Root).string();
    if (Rel == "torv.log") continue;
    if (E.is_directory()) {
      State[Rel] = "(folder)";
      continue;
    }
    struct stat St {};
    EXPECT_EQ(stat(E.path().c_str(), &St), 0);
    State[Rel] = ReadFileBytes(E.path()) + "\n(modified " + std::to_string(St.st_mtim.tv_sec) + "." +
                 std::to_string(St.st_mtim.tv_nsec) + ")";
  }
  return State;
}

class AreaChoresTest : public tJobTreeModelTest {
 protected:
  // A fresh tree for the next case of a table.
  void Fresh() {
    SetUp();
    fs::remove_all(File("netmail"));
    fs::remove(File("torv.dat.seen"));
  }
  std::vector<std::string> Sorted(std::vector<std::string> V) {
    std::sort(V.begin(), V.end());
    return V;
  }
  // The netmail the run wrote, by destination address.
  std::map<std::string, tTestNetmail> Requests() {
    std::map<std::string, tTestNetmail> By;
    if (!fs::exists(File("netmail"))) return By;
    for (const tTestNetmail& M : ReadAll(NetmailSpec())) {
      EXPECT_EQ(By.count(M.ToAddr), 0u) << "two requests to " << M.ToAddr;
      By[M.ToAddr] = M;
    }
    return By;
  }
  void ExpectRequests(const std::vector<tTestNetmail>& Want) {
    std::map<std::string, tTestNetmail> Got = Requests();
    EXPECT_EQ(Got.size(), Want.size());
    for (const tTestNetmail& W : Want) {
      SCOPED_TRACE("request to " + W.ToAddr);
      ASSERT_EQ(Got.count(W.ToAddr), 1u);
      const tTestNetmail& G = Got[W.ToAddr];
      EXPECT_EQ(G.From, W.From);
      EXPECT_EQ(G.FromAddr, W.FromAddr);
      EXPECT_EQ(G.To, W.To);
      EXPECT_EQ(G.Subject, W.Subject);
      EXPECT_EQ(G.Body, W.Body);
      EXPECT_EQ(G.Attr, W.Attr);
      EXPECT_EQ(G.TearLine, W.TearLine);
    }
  }
  std::vector<std::string> Without(std::vector<std::string> Tags) {
    std::vector<std::string> Left;
    for (const tFeAreaDesc& A : Cfg.Areas) {
      if (std::find(Tags.begin(), Tags.end(), A.Name) == Tags.end()) Left.push_back(A.Name);
    }
    return Left;
  }
  // A first-sight file in which every area of Cfg was first seen DaysAgo days ago.
  void SeenLongAgo(int DaysAgo, const std::vector<std::string>& Except = {}) {
    std::string Text = "torv area first sight 1\r\n";
    for (const tFeAreaDesc& A : Cfg.Areas) {
      if (std::find(Except.begin(), Except.end(), A.Name) != Except.end()) continue;
      Text += std::to_string(NowUnix(CurrentEnv()) - DaysAgo * kDay) + " " + A.Name + "\r\n";
    }
    PutFile(File("torv.dat.seen"), Text);
  }
  // A message in base Spec (type letter and host path) that arrived DaysAgo days ago.
  void PutOld(const std::string& Spec, int DaysAgo) {
    std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
    ASSERT_TRUE(Base) << Spec;
    tMessage M;
    M.SetFromName("Some One");
    M.SetToName("All");
    M.SetSubject("old");
    const tDateTime When = UnixToDateTime(static_cast<std::int32_t>(NowUnix(CurrentEnv()) - DaysAgo * kDay));
    M.SetDate(When);
    M.DateArrived = When;
    M.Body.Write("Hello\r");
    ASSERT_FALSE(Base->Write(M, Base->Count + 1));
  }
};

TEST_P(AreaChoresTest, KillByMaskAsksEachUplinkOnceForAllItsAreas) {
  struct tCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Ctl;
    std::vector<std::string> Killed;
    std::vector<tTestNetmail> Sent;
    std::string Totals;
  } const Cases[] = {
      {"a plain tag in small letters",
       {"/kill", "ru.sq"},
       "FromAddr 2:5020/10\r\nFromAddr 2:5020/11\r\n",
       {"RU.SQ"},
       {Drop("2:5020/10", "UPPASS", {"RU.SQ"})},
       "/kill: 1 area killed, 1 request written"},
      {"a mask: an area of two uplinks asks both",
       {"/KILL", "RU.M*"},
       "FromAddr 2:5020/10\r\nFromAddr 2:5020/11\r\n",
       {"RU.MSG"},
       {Drop("2:5020/10", "UPPASS", {"RU.MSG"}), Drop("2:5020/11", "UP2PASS", {"RU.MSG"})},
       "/kill: 1 area killed, 2 requests written"},
      {"every area but the excluded, the other groups' and the netmail ones",
       {"/kill", "*"},
       "FromAddr 2:5020/10\r\nFromAddr 2:5020/11\r\nMaxKills 0\r\nExcludeArea ^RU\\.JAM$\r\nExcludeGroups C\r\n",
       {"RU.SQ", "RU.MSG", "RU.PASS", "RU.ODD", "RU.NOLINK", "RU.POINT", "RU.HUDDEF"},
       {Drop("2:5020/10", "UPPASS", {"RU.SQ", "RU.MSG", "RU.PASS"}), Drop("2:5020/11", "UP2PASS", {"RU.MSG"})},
       "/kill: 7 areas killed, 2 requests written"},
      {"neither the NotifyArea nor the ScanArea's area",
       {"/kill", "RU.?Q*", "/kill", "RU.JAM"},
       "FromAddr 2:5020/10\r\nNotifyArea ru.sq\r\nScanArea Jjam\\rujam\r\n",
       {},
       {},
       "/kill: 0 areas killed, 0 requests written"},
      {"a mask that matches nothing", {"/kill", "FIDO.*"}, "", {}, {}, "/kill: 0 areas killed, 0 requests written"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    Prepare(C.Ctl);
    tRunResult R = Run(C.Args);
    EXPECT_EQ(R.ExitCode, 0) << R.Output;
    EXPECT_EQ(AreaNames(), Without(C.Killed));
    EXPECT_EQ(KilledTags(), Sorted(C.Killed));
    ExpectRequests(C.Sent);
    EXPECT_GE(LogCount(C.Totals), 1) << R.Output;
  }
  // The downlinks and the announcement hear of what a mask killed.
  EXPECT_TRUE(Notices().empty());
  Fresh();
  Prepare("FromAddr 2:5020/10\r\n");
  ASSERT_EQ(Run({"/kill", "RU.JAM"}).ExitCode, 0);
  EXPECT_EQ(Notices(), (tNoticeMap{{"2:5020/1@fidonet", {"RU.JAM"}}, {"2:5020/20", {"RU.JAM"}},
                                   {"2:5020/30.5", {"RU.JAM"}}}));
}

TEST_P(AreaChoresTest, MaxKillsRefusesTheWholeJobAndTheRunEndsIncomplete) {
  // The second job plans four kills; with MaxKills 2 it makes none and names
  // every one.
  Prepare("FromAddr 2:5020/10\r\nMaxKills 2\r\n");
  tRunResult R = Run({"/kill", "RU.MSG", "/kill", "RU.*O*"});
  EXPECT_EQ(R.ExitCode, 253) << R.Output;
  EXPECT_EQ(AreaNames(), Without({"RU.MSG"}));  // the first job was within the limit
  for (const char* Tag : {"RU.ODD", "RU.NOLINK", "RU.POINT", "RU.NODEF"}) {
    EXPECT_EQ(LogLevel("!/kill would kill area [" + std::string(Tag) + "]"), '!') << Tag;
  }
  EXPECT_EQ(LogLevel("!/kill kills none of 4 areas: that takes the run past MaxKills 2 (1 killed already); raise "
                     "MaxKills (0: no limit) or kill fewer at a time"),
            '!');
  EXPECT_EQ(LogCount("/kill: 0 areas killed, 0 requests written"), 1) << R.Output;
  ExpectRequests({Drop("2:5020/10", "UPPASS", {"RU.MSG"})});
  // The default limit is 20 kills a run, over all the chores.
  for (int I = 0; I < 30; ++I) Cfg.Areas.push_back({"FIDO.X" + std::to_string(I), 7, 0, false, "", "", 0, -1});
  Prepare();
  R = Run({"/kill", "FIDO.X1*", "/kill", "FIDO.X2*"});
  EXPECT_EQ(R.ExitCode, 253) << R.Output;
  EXPECT_EQ(AreaNames().size(), Cfg.Areas.size() - 11);  // X1, X10..X19; then X2* would make 22
  EXPECT_EQ(LogCount("!/kill would kill area [FIDO.X2]"), 1);
}

TEST_P(AreaChoresTest, ScanUnderMaxKillsIsRefusedWholeAndKeepsEveryReply) {
  const std::string Ctl = "FromAddr 2:5020/10\r\nMatchStr \"^Area ([^ ]+) is gone|\\0\"\r\nKillScannedMsg Yes\r\n";
  for (const bool Limited : {true, false}) {
    SCOPED_TRACE(Limited ? "MaxKills 2" : "no MaxKills line: /scan is not counted");
    Fresh();
    Prepare(Ctl + (Limited ? "MaxKills 2\r\n" : ""));
    fs::remove_all(File("netmail"));
    PutNetmail(NetmailSpec(), {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", "reply",
                               "Area RU.JAM is gone\rArea RU.SQ is gone\rArea RU.MSG is gone\r", 0, ""});
    tRunResult R = Run({"/scan"});
    EXPECT_EQ(R.ExitCode, Limited ? 253 : 0) << R.Output;
    EXPECT_EQ(AreaNames(), Limited ? Without({}) : Without({"RU.JAM", "RU.SQ", "RU.MSG"}));
    EXPECT_EQ(ReadAll(NetmailSpec()).size(), Limited ? 1u : 0u);
  }
  // Within the limit the planned scan kills as the scan always did.
  Fresh();
  Prepare(Ctl + "MaxKills 3\r\n");
  fs::remove_all(File("netmail"));
  PutNetmail(NetmailSpec(), {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", "reply",
                             "Area RU.JAM is gone\rArea RU.SQ is gone\rArea RU.JAM is gone\rArea RU.NONE is gone\r", 0,
                             ""});
  tRunResult R = Run({"/scan"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(AreaNames(), Without({"RU.JAM", "RU.SQ"}));
  EXPECT_EQ(LogCount(".area [RU.JAM] not found;"), 1);
  EXPECT_EQ(LogCount(".area [RU.NONE] not found;"), 1);
  EXPECT_EQ(ReadAll(NetmailSpec()).size(), 0u);
}

TEST_P(AreaChoresTest, KillListKillsTheListedTagsAndLogsTheOthers) {
  PutFile(File("kill.lst"),
          "; areas to go\r\n# and more comments\r\n\r\nRU.SQ     Squish area\r\nru.pass\r\nRU.GONE  not here\r\n");
  Prepare("FromAddr 2:5020/10\r\n");
  tRunResult R = Run({"/killlist", "kill.lst"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(AreaNames(), Without({"RU.SQ", "RU.PASS"}));
  EXPECT_EQ(LogLevel(".area [RU.GONE] not found;"), '?');
  ExpectRequests({Drop("2:5020/10", "UPPASS", {"RU.SQ", "ru.pass"})});
  EXPECT_EQ(LogCount("/killlist: 2 areas killed, 1 request written"), 1);
  // A list that cannot be read kills nothing, and says so.
  Prepare("FromAddr 2:5020/10\r\n");
  R = Run({"/killlist", "none.lst"});
  EXPECT_EQ(R.ExitCode, 253) << R.Output;
  EXPECT_EQ(AreaNames(), Without({}));
  EXPECT_EQ(LogLevel("!cannot read the list of areas: [none.lst] does not exist; no area is killed"), '!');
}

TEST_P(AreaChoresTest, UnlinkLonelyDropsPassThroughAreasWithoutDownlinksAfterTheirGrace) {
  Cfg.Nodes[0].Links.push_back("RU.LONELY");
  Cfg.Nodes[0].Links.push_back("RU.FRESH");
  Cfg.Areas.push_back({"RU.LONELY", 7, 1, false, "", "Only the uplink", 0, -1});
  Cfg.Areas.push_back({"RU.FRESH", 7, 1, false, "", "Just created", 0, -1});
  Prepare("FromAddr 2:5020/10\r\nLonelyDays 5\r\n");
  SeenLongAgo(6, {"RU.FRESH"});
  tRunResult R = Run({"/unlinklonely"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  // RU.PASS has a downlink; RU.FRESH is first seen now; RU.NODEF and RU.HUDDEF have no link.
  EXPECT_EQ(AreaNames(), Without({"RU.LONELY", "RU.NODEF", "RU.HUDDEF"}));
  ExpectRequests({Drop("2:5020/10", "UPPASS", {"RU.LONELY"})});
  EXPECT_EQ(LogLevel(".area [RU.NODEF] has no link;"), '?');
  EXPECT_EQ(LogCount("/unlinklonely: 3 areas killed, 1 request written"), 1);
  // The first sights are kept for the areas still configured, RU.FRESH's from now.
  const std::string Seen = ReadFileBytes(File("torv.dat.seen"));
  EXPECT_NE(Seen.find(" RU.FRESH\r\n"), std::string::npos);
  EXPECT_EQ(Seen.find(" RU.LONELY\r\n"), std::string::npos);
  // The next run leaves RU.FRESH its grace.
  Cfg.Areas.erase(Cfg.Areas.begin() + AreaIndex("RU.LONELY"));
  Cfg.Nodes[0].Links.erase(std::find(Cfg.Nodes[0].Links.begin(), Cfg.Nodes[0].Links.end(), "RU.LONELY"));
  WriteFeCfgFile(File("fastecho.cfg"), Cfg);
  R = Run({"/unlinklonely"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  const std::vector<std::string> Left = AreaNames();
  EXPECT_NE(std::find(Left.begin(), Left.end(), std::string("RU.FRESH")), Left.end());
}

TEST_P(AreaChoresTest, KillIdleJudgesTheNewestArrivalAndTheFirstSight) {
  Prepare("FromAddr 2:5020/10\r\nFromAddr 2:5020/11\r\n");
  ASSERT_NO_FATAL_FAILURE(PutOld("J" + File("jam/rujam"), 40));  // idle
  ASSERT_NO_FATAL_FAILURE(PutOld("S" + File("sq/rusq"), 40));
  ASSERT_NO_FATAL_FAILURE(PutOld("S" + File("sq/rusq"), 2));  // a new one beside an old one
  ASSERT_NO_FATAL_FAILURE(MakeBase("F" + File("msg/rumsg")));  // arrived now
  SeenLongAgo(100, {"RU.NOLINK"});
  tRunResult R = Run({"/killidle", "30"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  // RU.POINT has no base: it counts from its first sight. RU.NOLINK, as
  // empty, is first seen now; RU.NET is no echomail, RU.PASS has no base.
  EXPECT_EQ(AreaNames(), Without({"RU.JAM", "RU.POINT"}));
  ExpectRequests({Drop("2:5020/10", "UPPASS", {"RU.JAM"})});
  EXPECT_EQ(LogCount("/killidle: 2 areas killed, 1 request written"), 1);
  EXPECT_EQ(LogLevel(".area [RU.NET] is'nt echomail;"), '?');
  // DAYS that are no positive number, or none: nothing is done at all.
  for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
           {"/killidle", "0"}, {"/killidle", "-3"}, {"/killidle", "x"}, {"/unlink", "RU.SQ", "/killidle"},
           {"/kill"}, {"/killlist"}}) {
    SCOPED_TRACE(Args.back());
    Prepare("FromAddr 2:5020/10\r\n");
    fs::remove_all(File("netmail"));
    R = Run(Args);
    EXPECT_EQ(R.ExitCode, 200) << R.Output;
    EXPECT_NE(R.Output.find("wrong key [" + Args[Args.size() > 2 ? 2 : 0]), std::string::npos) << R.Output;
    EXPECT_FALSE(fs::exists(File("netmail")));
    EXPECT_FALSE(fs::exists(File("torv.dat")));
  }
}

TEST_P(AreaChoresTest, EchoListKillsWhatNoListOfTheAreasUplinksNames) {
  const std::string Ctl = "FromAddr 2:5020/10\r\nFromAddr 2:5020/11\r\nEchoList 2:5020/10 up1.na\r\n";
  struct tCase {
    const char* Name;
    std::string Ctl;
    std::string Up1, Up2;  // list texts; "(none)" for no file
    int Up1Age;            // days since up1.na was changed
    std::vector<std::string> Killed;
    int Code;
  } const Cases[] = {
      // RU.MSG is also carried by 2:5020/11, which has no list: it stays.
      {"one uplink's list", Ctl, "RU.JAM  Jam\r\nru.sq\r\n", "(none)", 0, {"RU.PASS"}, 0},
      {"an area of two uplinks named by neither",
       Ctl + "EchoList 2:5020/11 up2.na\r\n",
       "RU.JAM\r\nRU.SQ\r\n",
       "RU.OTHER\r\n",
       0,
       {"RU.MSG", "RU.PASS"},
       0},
      {"named by the second list", Ctl + "EchoList 2:5020/11 up2.na\r\n", "RU.JAM\r\nRU.SQ\r\n", "RU.MSG\r\n", 0,
       {"RU.PASS"}, 0},
      {"a missing list", Ctl, "(none)", "(none)", 0, {}, 253},
      {"an empty list", Ctl, "; nothing\r\n", "(none)", 0, {}, 253},
      {"an old list", Ctl, "RU.JAM\r\n", "(none)", 31, {}, 253},
      {"an old list within EchoListMaxAge", Ctl + "EchoListMaxAge 40\r\n", "RU.JAM\r\nRU.SQ\r\n", "(none)", 31,
       {"RU.PASS"}, 0},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Fresh();
    fs::remove(File("up1.na"));
    fs::remove(File("up2.na"));
    Prepare(C.Ctl);
    if (C.Up1 != "(none)") PutFile(File("up1.na"), C.Up1);
    if (C.Up2 != "(none)") PutFile(File("up2.na"), C.Up2);
    if (C.Up1Age > 0) {
      tFileTimes T;
      T.AccessSec = T.ModifySec = WallClockNs(CurrentEnv()) / 1000000000 - C.Up1Age * kDay;
      ASSERT_FALSE(SetFileTimes(CurrentEnv(), File("up1.na"), T));
    }
    tRunResult R = Run({"/echolist"});
    EXPECT_EQ(R.ExitCode, C.Code) << R.Output;
    EXPECT_EQ(AreaNames(), Without(C.Killed));
    EXPECT_EQ(KilledTags(), Sorted(C.Killed));
    ExpectRequests({});  // the uplink answered already
    EXPECT_EQ(Notices().count("2:5020/20"), C.Killed.empty() ? 0u : 1u);
  }
  // An EchoList of an address that is no uplink is a mistake of torv.ctl.
  Prepare("FromAddr 2:5020/10\r\nEchoList 2:5020/20 down.na\r\n");
  tRunResult R = Run({"/echolist"});
  EXPECT_EQ(R.ExitCode, 251) << R.Output;
  EXPECT_NE(R.Output.find("EchoList names [2:5020/20], which is no FromAddr"), std::string::npos) << R.Output;
}

TEST_P(AreaChoresTest, DryRunOfEveryChoreChangesNothing) {
  Prepare("FromAddr 2:5020/10\r\nMaxKills 0\r\nRemoveBase Yes\r\nEchoList 2:5020/10 up1.na\r\n");
  PutFile(File("up1.na"), "RU.JAM\r\n");
  ASSERT_NO_FATAL_FAILURE(PutOld("J" + File("jam/rujam"), 40));
  SeenLongAgo(100);
  const std::map<std::string, std::string> Before = TreeState(Dir.Path());
  tRunResult R = Run({"/dryrun", "/killidle", "30", "/unlinklonely", "/echolist", "/kill", "RU.*"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(TreeState(Dir.Path()), Before);
  EXPECT_NE(R.Output.find("-RU.JAM"), std::string::npos) << R.Output;  // the request is shown
  // RU.JAM's message is old, RU.SQ, RU.MSG, RU.NOLINK and RU.POINT have none.
  EXPECT_EQ(LogCount("/killidle: 5 areas killed, 1 request written"), 1) << R.Output;
}

TEST_P(AreaChoresTest, CheckKilledRemovesAHandKilledAreaFastEchoMadeAgain) {
  Prepare("FromAddr 2:5020/10\r\nDenyCreateTime 3600\r\n");
  ASSERT_EQ(Run({"/kill", "RU.SQ"}).ExitCode, 0);
  EXPECT_EQ(AreaNames(), Without({"RU.SQ"}));
  WriteFeCfgFile(File("fastecho.cfg"), Cfg);  // FastEcho created it from the uplink's feed
  tRunResult R = Run({"/checkkilled"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(AreaNames(), Without({"RU.SQ"}));
  EXPECT_EQ(LogLevel(".killed area [RU.SQ] removed;"), '!');
}

TEST_P(AreaChoresTest, DamagedFirstSightFileIsLeftAndKillsNothing) {
  Prepare("FromAddr 2:5020/10\r\n");
  PutFile(File("torv.dat.seen"), "torv area first sight 1\r\n12x RU.JAM\r\n");
  tRunResult R = Run({"/unlinklonely", "/killidle", "1"});
  EXPECT_EQ(R.ExitCode, 253) << R.Output;
  EXPECT_EQ(AreaNames(), Without({}));
  EXPECT_EQ(ReadFileBytes(File("torv.dat.seen")), "torv area first sight 1\r\n12x RU.JAM\r\n");
  EXPECT_EQ(LogCount("/unlinklonely: 0 areas killed, 0 requests written"), 1);
}

INSTANTIATE_TEST_SUITE_P(Models, AreaChoresTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

// Runs of the real torv beside other programs: a shell feeding its standard
// input, crashmail answering its requests.
class AreaChoresPeerTest : public tJobTreeTest {};

TEST_F(AreaChoresPeerTest, KillListReadsStandardInput) {
  Prepare("FromAddr 2:5020/10\r\n");
  tRunResult R = RunProgram("/bin/sh", {"-c", "printf 'RU.SQ Squish\\n; no\\nRU.POINT\\n' | '" + TorvBinary() + "' /killlist -"},
                            Dir.Path());
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  std::vector<std::string> Left;
  for (const tFeAreaDesc& A : Cfg.Areas) {
    if (A.Name != "RU.SQ" && A.Name != "RU.POINT") Left.push_back(A.Name);
  }
  EXPECT_EQ(AreaNames(), Left);
  EXPECT_EQ(LogCount("/killlist: 2 areas killed, 1 request written"), 1) << R.Output;
}

}  // namespace

}  // namespace torv

namespace torv {

namespace {

// The requests of /kill reach a real AreaFix robot, Debian's crashmail, as the
// uplink 2:5020/10: a crashmail of this system packs the netmail, the
// uplink's crashmail tosses the packet, obeys every "-TAG" line (its areas no
// longer export to 2:5020/1) and answers.
TEST_F(AreaChoresPeerTest, CrashmailsAreaFixDropsEveryAreaOfTheRequest) {
  std::string Crashmail;
  for (const char* C : {"/usr/bin/crashmail", "/usr/local/bin/crashmail"}) {
    if (access(C, X_OK) == 0) Crashmail = C;
  }
  if (Crashmail.empty()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  Prepare("FromAddr 2:5020/10\r\nMaxKills 0\r\n");
  tRunResult R = Run({"/kill", "RU.*"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;

  // crashmail.prefs of a system: its settings, folders under Root, and Extra.
  auto Prefs = [](const std::string& Root, const std::string& Aka, const std::string& Netmail,
                  const std::string& Extra) {
    for (const char* Sub : {"inb", "outb", "tmp", "pkt", "bad", "net"}) fs::create_directories(Root + Sub);
    PutFile(Root + "crashmail.prefs",
            "SYSOP \"Sysop\"\nLOGFILE \"" + Root + "crashmail.log\"\nLOGLEVEL 6\nDUPEFILE \"" + Root +
                "dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + Root + "inb\"\nOUTBOUND \"" + Root + "outb\"\nTEMPDIR \"" +
                Root + "tmp\"\nCREATEPKTDIR \"" + Root + "tmp\"\nPACKETDIR \"" + Root + "pkt\"\nSTATSFILE \"" + Root +
                "stats\"\nDEFAULTZONE 2\nAKA " + Aka + "\n" + Extra + "NETMAIL \"NETMAIL\" " + Aka + " MSG \"" +
                Netmail + "\"\nAREA \"BAD\" " + Aka + " MSG \"" + Root + "bad\"\n");
  };
  auto Crash = [&](const std::string& Root, const std::string& Args) {
    const std::string Cmd = "'" + Crashmail + "' SETTINGS '" + Root + "crashmail.prefs' " + Args + " >'" + Root +
                            "console.txt' 2>&1";
    return std::system(Cmd.c_str());
  };
  const std::string Here = Dir / "cm/", Up = Dir / "up/";
  Prefs(Here, "2:5020/1", Dir / "netmail",
        "NODE 2:5020/10 \"\" \"\" PACKNETMAIL\nROUTE \"*:*/*.*\" \"2:5020/10\" 2:5020/1\n");
  std::string Areas;
  for (const char* Tag : {"RU.JAM", "RU.SQ", "RU.MSG", "RU.PASS", "RU.KEPT"}) {
    Areas += "AREA \"" + std::string(Tag) + "\" 2:5020/10 MSG \"" + Up + Tag + "\"\nEXPORT 2:5020/1\n";
  }
  Prefs(Up, "2:5020/10", Up + "net",
        "AREAFIXNAME \"AreaFix\"\nNODE 2:5020/1 \"\" \"\" PACKNETMAIL\nAREAFIXINFO \"UPPASS\" \"\" \"\" \"\"\n"
        "ROUTE \"*:*/*.*\" \"2:5020/1\" 2:5020/10\n" + Areas);
  ASSERT_EQ(Crash(Here, "SCAN"), 0) << ReadFileBytes(Here + "console.txt");
  int Packets = 0;
  // Without a packer the packet stays in PACKETDIR, named by a .flo file.
  for (const auto& E : fs::directory_iterator(Here + "pkt")) {
    if (E.path().extension() != ".pkt") continue;
    fs::copy_file(E.path(), Up + "inb/" + std::to_string(++Packets) + "0000000.pkt");
  }
  ASSERT_EQ(Packets, 1) << ReadFileBytes(Here + "crashmail.log");
  ASSERT_EQ(Crash(Up, "TOSS NOSECURITY"), 0) << ReadFileBytes(Up + "console.txt");
  // The uplink's areas RU.JAM, RU.SQ, RU.MSG, RU.PASS no longer go to 2:5020/1; RU.KEPT still does.
  const std::string After = ReadFileBytes(Up + "crashmail.prefs");
  const std::string Log = ReadFileBytes(Up + "crashmail.log");
  for (const char* Tag : {"RU.JAM", "RU.SQ", "RU.MSG", "RU.PASS", "RU.KEPT"}) {
    SCOPED_TRACE(Tag);
    const std::size_t At = After.find("AREA \"" + std::string(Tag) + "\"");
    ASSERT_NE(At, std::string::npos) << After;
    const std::size_t Next = After.find("AREA ", At + 1);
    const std::string Block = After.substr(At, Next == std::string::npos ? std::string::npos : Next - At);
    EXPECT_EQ(Block.find("2:5020/1\n") != std::string::npos || Block.find("2:5020/1 ") != std::string::npos,
              std::string(Tag) == "RU.KEPT")
        << Block << "\n" << Log;
  }
}

}  // namespace

}  // namespace torv
