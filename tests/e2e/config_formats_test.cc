// The jobs on the configurations of other tossers: husky's fidoconfig (a main
// file and a file it includes) and crashmail.prefs. Each job runs the real
// binary on a tree of that format; the configuration files are compared byte
// for byte with what the job must leave (only the lines of the areas it
// changed differ), and the bases, netmail and log are checked as for
// fastecho.cfg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run_journal.h"
#include "areas/chosen_areas.h"
#include "msgbase/base_files.h"
#include "platform/env.h"
#include "support/fake_env.h"
#include "support/job_tree.h"
#include "support/read_back.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"
#include "util/dates.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

enum class tFormat { kFidoConfig, kCrashmail };

std::string FormatName(const ::testing::TestParamInfo<tFormat>& Info) {
  return Info.param == tFormat::kFidoConfig ? "FidoConfig" : "Crashmail";
}

std::string Replace(std::string Text, const std::string& Old, const std::string& New) {
  const std::size_t At = Text.find(Old);
  EXPECT_NE(At, std::string::npos) << Old;
  if (At != std::string::npos) Text.replace(At, Old.size(), New);
  return Text;
}

const char kMatch[] = "MatchStr \"Area ([^ ]+) is not|\\0\"\r\n";

// The system 2:5020/1 (Ivan Petrov) with uplink 2:5020/10 (AreaFix password
// UPPASS) and downlink 2:5020/20; areas RU.JAM (JAM), RU.MSG (*.msg), RU.DEAD
// and RU.DEAD2 (JAM, one in each file of a fidoconfig), RU.PASS
// (pass-through), RU.ONE (JAM, linked to the uplink alone), RU.PAUSED (JAM,
// paused at the uplink: fidoconfig only) and LOCAL.NEWS (a local JAM area the
// notices are posted to).
class ConfigFormatsTest : public tJobTreeTest, public ::testing::WithParamInterface<tFormat> {
 protected:
  void SetUp() override {
    tJobTreeTest::SetUp();
    D = Dir.Path();
    fs::create_directories(File("msgb/netmail"));
    fs::create_directories(File("msgb/rumsg"));
    fs::create_directories(File("tpl"));
    PutFile(File("tpl/notify.tpl"), "Hello, @dfname!\r\n@BeginArea\r\n  @AreaName\r\n@EndArea\r\n");
    PutFile(File("tpl/notifyarea.tpl"), "Hello, All!\r\n@BeginArea\r\n  @AreaName\r\n@EndArea\r\n");
    for (const char* Jam : {"rujam", "rudead", "rudead2", "ruone", "paused", "news"}) MakeBase("J" + D + "/msgb/" + Jam);
    MakeBase("F" + D + "/msgb/rumsg/");
    if (GetParam() == tFormat::kFidoConfig) {
      Main = "# fidoconfig of the test system\n"
             "Sysop Ivan Petrov\n"
             "Address 2:5020/1\n"
             "LockFile " + D + "/hpt.lock\n"
             "MsgBaseDir " + D + "/msgb\n"
             "DupeHistoryDir " + D + "/dupes\n"
             "EchoAreaDefaults -b Jam\n"
             "\n"
             "Link Uplink One\n"
             "Aka 2:5020/10\n"
             "AreafixPwd UPPASS\n"
             "\n"
             "Link Down One\n"
             "Aka 2:5020/20\n"
             "Password DOWN1\n"
             "\n"
             "NetmailArea NETMAIL " + D + "/msgb/netmail -b Msg\n"
             "EchoArea RU.DEAD " + D + "/msgb/rudead -b Jam -d \"Dead area\" 2:5020/10 2:5020/20\n"
             "LocalArea LOCAL.NEWS " + D + "/msgb/news -b Jam\n"
             "Include " + D + "/areas\n";
      Areas = "# echo areas\r\n"
              "EchoArea\tRU.JAM\t" + D + "/msgb/rujam -b Jam -d \"Jam area\" -dosfile 2:5020/10 -def 2:5020/20\r\n"
              "EchoArea RU.MSG " + D + "/msgb/rumsg -b Msg 2:5020/10 2:5020/20\r\n"
              "EchoArea RU.DEAD2 " + D + "/msgb/rudead2 -b Jam 2:5020/10 2:5020/20  # dropped too\r\n"
              "EchoArea RU.PASS passthrough 2:5020/10 2:5020/20\r\n"
              "EchoArea RU.ONE " + D + "/msgb/ruone -b Jam 2:5020/10\r\n"
              "EchoArea RU.PAUSED " + D + "/msgb/paused -b Jam -paused 2:5020/10\r\n";
      PutFile(File("areas"), Areas);
      PutFile(File("config"), Main);
      Ctl = "FidoConfig " + D + "/config\r\n";
    } else {
      Main = "; crashmail.prefs of the test system\n"
             "SYSOP \"Ivan Petrov\"\n"
             "AKA 2:5020/1\n"
             "NODE 2:5020/10 \"\" \"\"\n"
             "REMOTEAF \"AreaFix\" \"UPPASS\"\n"
             "REMOTESYSOP \"Uplink One\"\n"
             "NODE 2:5020/20 \"\" \"DOWN1\"\n"
             "REMOTESYSOP \"Down One\"\n"
             "NETMAIL \"NETMAIL\" 2:5020/1 MSG \"" + D + "/msgb/netmail\"\n"
             "AREA \"DEFAULT\" 2:5020/1 JAM \"" + D + "/msgb/%a\"\n"
             "AREA \"RU.JAM\" 2:5020/1 JAM \"" + D + "/msgb/rujam\"\n"
             "EXPORT %2:5020/10 2:5020/20\n"
             "DESCRIPTION \"Jam area\"\n"
             "AREA \"RU.MSG\" 2:5020/1 MSG \"" + D + "/msgb/rumsg\"\r\n"
             "EXPORT %2:5020/10 2:5020/20\r\n"
             "AREA \"RU.DEAD\" 2:5020/1 JAM \"" + D + "/msgb/rudead\"\n"
             "EXPORT %2:5020/10 2:5020/20\n"
             "DESCRIPTION \"Dead area\"\n"
             "; RU.DEAD2 is dropped too\n"
             "AREA \"RU.DEAD2\" 2:5020/1 JAM \"" + D + "/msgb/rudead2\"\n"
             "EXPORT %2:5020/10 2:5020/20\n"
             "AREA \"RU.PASS\" 2:5020/1\n"
             "EXPORT %2:5020/10 2:5020/20\n"
             "AREA \"RU.ONE\" 2:5020/1 JAM \"" + D + "/msgb/ruone\"\n"
             "EXPORT %2:5020/10\n"
             "LOCALAREA \"LOCAL.NEWS\" 2:5020/1 JAM \"" + D + "/msgb/news\"\n";
      PutFile(File("crashmail.prefs"), Main);
      Ctl = "CrashmailConfig " + D + "/crashmail.prefs\r\n";
    }
  }
  bool Fido() const { return GetParam() == tFormat::kFidoConfig; }
  std::string Netmail() const { return "F" + D + "/msgb/netmail/"; }
  std::string MainFile() const { return File(Fido() ? "config" : "crashmail.prefs"); }

  void WriteCtl(const std::string& Extra = "") {
    PutFile(File("torv.ctl"), Ctl +
                                  "TorvDataBase ./torv.dat\r\nLogName torv.log\r\nLog Debug\r\n"
                                  "FromName AreaFix\r\nFromAddr 2:5020/10\r\n"
                                  "NotifyTemplate tpl/notify.tpl\r\nNotifyAreaTemplate tpl/notifyarea.tpl\r\n"
                                  "NotifyArea LOCAL.NEWS\r\n" +
                                  kMatch + Extra);
  }
  // The areas of the configuration as torv's own model of the format reads it.
  std::vector<std::string> Tags() {
    auto C = NewAreaConfigOf(Fido() ? tConfigFormat::kFidoConfig : tConfigFormat::kCrashmail);
    EXPECT_FALSE(C->Load(CurrentEnv(), MainFile())) << C->ErrorText().str();
    std::vector<std::string> Out;
    for (tAreaHandle A : C->Areas()) Out.push_back(C->AreaTag(A).str());
    return Out;
  }
  bool HasArea(const std::string& Tag) {
    const std::vector<std::string> All = Tags();
    return std::find(All.begin(), All.end(), Tag) != All.end();
  }
  tTestNetmail Reply(const std::string& Body) {
    return {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", "Your request", Body, 0, ""};
  }
  // The configuration files' bytes, the main file first.
  std::vector<std::string> ConfigBytes() {
    std::vector<std::string> Out{GetFile(MainFile())};
    if (Fido()) Out.push_back(GetFile(File("areas")));
    return Out;
  }

  std::string D, Main, Areas, Ctl;
};

// The lines a fidoconfig or crashmail.prefs holds for area Tag in Text, with their line ends.
std::string LinesOf(const std::string& Text, const std::string& First, const std::string& Last) {
  const std::size_t B = Text.find(First);
  const std::size_t E = Text.find(Last, B);
  EXPECT_NE(B, std::string::npos) << First;
  EXPECT_NE(E, std::string::npos) << Last;
  return Text.substr(B, E + Last.size() - B);
}

TEST_P(ConfigFormatsTest, ScanKillsAreasOfEveryFileAndNotifiesTheDownlink) {
  WriteCtl("RemoveBase Yes\r\nKillScannedMsg Yes\r\n");
  PutNetmail(Netmail(), Reply("Area RU.DEAD is not available\rArea RU.DEAD2 is not available\r"
                                  "Area RU.NOSUCH is not available\r"));
  const tRunResult R = Run({"/scan", "/notifylinks", "/notifyarea"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  SCOPED_TRACE(ReadFileBytes(File("torv.log")));
  // Only the lines of the two areas are gone, from the files that hold them.
  if (Fido()) {
    const std::string DeadLine = "EchoArea RU.DEAD " + D + "/msgb/rudead -b Jam -d \"Dead area\" 2:5020/10 2:5020/20\n";
    const std::string Dead2Line = "EchoArea RU.DEAD2 " + D + "/msgb/rudead2 -b Jam 2:5020/10 2:5020/20  # dropped too\r\n";
    EXPECT_EQ(GetFile(File("config")), Replace(Main, DeadLine, ""));
    EXPECT_EQ(GetFile(File("areas")), Replace(Areas, Dead2Line, ""));
  } else {
    std::string Want = Replace(Main, LinesOf(Main, "AREA \"RU.DEAD\"", "DESCRIPTION \"Dead area\"\n"), "");
    Want = Replace(Want, LinesOf(Want, "AREA \"RU.DEAD2\"", "2:5020/20\n"), "");
    EXPECT_EQ(GetFile(MainFile()), Want);
  }
  EXPECT_FALSE(HasArea("RU.DEAD"));
  EXPECT_FALSE(HasArea("RU.DEAD2"));
  EXPECT_TRUE(HasArea("RU.JAM"));
  // Their bases erased once the configuration was stored; the reply deleted.
  EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/rudead"));
  EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/rudead2"));
  EXPECT_TRUE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/rujam"));
  // The downlink's notice names both; the announcement went to LOCAL.NEWS.
  const std::vector<tTestNetmail> Mail = ReadAll(Netmail());
  ASSERT_EQ(Mail.size(), 1u);
  EXPECT_EQ(Mail[0].ToAddr, "2:5020/20");
  EXPECT_NE(Mail[0].Body.find("RU.DEAD2"), std::string::npos) << Mail[0].Body;
  const std::vector<tTestNetmail> News = ReadAll("J" + D + "/msgb/news");
  ASSERT_EQ(News.size(), 2u);
  EXPECT_NE(News[1].Body.find("RU.DEAD"), std::string::npos);
  EXPECT_EQ(LogLevel(".area [RU.DEAD2] removed;"), '!');
  // Nothing of the store is left beside the files.
  for (const auto& E : fs::directory_iterator(D)) {
    EXPECT_NE(E.path().extension(), ".tmp") << E.path();
    EXPECT_NE(E.path().filename(), "torv.dat.cfgset");
  }
}

TEST_P(ConfigFormatsTest, DryRunChangesNoFile) {
  WriteCtl("RemoveBase Yes\r\nKillScannedMsg Yes\r\nRenameAreas " + D + "/new/@AreaName\r\n");
  PutNetmail(Netmail(), Reply("Area RU.DEAD is not available\r"));
  const std::vector<std::string> Before = ConfigBytes();
  const tRunResult R = Run({"/dryrun", "/scan", "/killpassive", "/rename", "/unlink", "RU.JAM", "/link", "RU.PASS"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(ConfigBytes(), Before);
  EXPECT_FALSE(fs::exists(File("new")));
  EXPECT_TRUE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/rudead"));
  EXPECT_EQ(ReadAll(Netmail()).size(), 1u);
}

TEST_P(ConfigFormatsTest, KillPassiveAndCheckKilled) {
  WriteCtl();
  tRunResult R = Run({"/killpassive"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  if (Fido()) {
    // fidoconfig's -paused area is what FastEcho calls passive.
    EXPECT_FALSE(HasArea("RU.PAUSED"));
    EXPECT_EQ(GetFile(File("areas")),
              Replace(Areas, "EchoArea RU.PAUSED " + D + "/msgb/paused -b Jam -paused 2:5020/10\r\n", ""));
    EXPECT_EQ(KilledTags(), std::vector<std::string>{"RU.PAUSED"});
    // The tosser makes it again from the uplink's echomail: /checkkilled removes it.
    PutFile(File("areas"), GetFile(File("areas")) + "EchoArea RU.PAUSED " + D + "/msgb/paused -b Jam 2:5020/10\n");
    R = Run({"/checkkilled"});
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    EXPECT_FALSE(HasArea("RU.PAUSED"));
    EXPECT_EQ(LogLevel(".killed area [RU.PAUSED] removed;"), '!');
  } else {
    EXPECT_EQ(GetFile(MainFile()), Main);
    EXPECT_EQ(LogCount(".[" + D + "/crashmail.prefs] is a crashmail.prefs, which has no passive areas: nothing to remove"),
              1);
  }
}

// The tosser's file named after a base: hpt's dupe file of a -dosfile area,
// crashmail's JAM highwater mark.
std::string SideOf(bool Fido, const std::string& D, const std::string& Base) {
  if (!Fido) return D + "/" + Base + ".cmhw";
  std::string Name = Base.substr(Base.rfind('/') + 1);
  for (char& C : Name) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return D + "/dupes/" + Name + ".dpd";
}

TEST_P(ConfigFormatsTest, RenameMovesBasesAndRewritesTheirLines) {
  fs::create_directories(File("dupes"));
  PutFile(SideOf(Fido(), D, "msgb/rujam"), "side file");
  WriteCtl("RenameAreas " + D + "/new/@AreaName\r\nExcludeArea ^LOCAL\\.\r\n");
  const tRunResult R = Run({"/rename"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_TRUE(BaseHasFiles(CurrentEnv(), "J" + D + "/new/RU.JAM"));
  EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/rujam"));
  EXPECT_TRUE(BaseHasFiles(CurrentEnv(), "F" + D + "/new/RU.MSG/"));
  // The tosser's file named after the base moved with it.
  EXPECT_FALSE(fs::exists(SideOf(Fido(), D, "msgb/rujam")));
  EXPECT_EQ(GetFile(SideOf(Fido(), D, "new/RU.JAM")), "side file");
  EXPECT_FALSE(fs::exists(File("new/NETMAIL"))) << "the netmail area is the tosser's, not an echo area";
  if (Fido()) {
    EXPECT_EQ(GetFile(File("areas")).find(D + "/msgb/rujam"), std::string::npos);
    EXPECT_NE(GetFile(File("areas")).find("EchoArea\tRU.JAM\t" + D + "/new/RU.JAM -b Jam -d \"Jam area\""),
              std::string::npos);
    EXPECT_EQ(GetFile(File("config")).find(D + "/msgb/rudead "), std::string::npos);
  } else {
    EXPECT_NE(GetFile(MainFile()).find("AREA \"RU.JAM\" 2:5020/1 JAM \"" + D + "/new/RU.JAM\"\n"), std::string::npos);
  }
}

// A run killed between a /rename's moves and its store: the next run puts the
// base and its side file where the stored configuration says, also a side
// file the killed run had not moved yet.
TEST_P(ConfigFormatsTest, TheRepairOfAKilledRenameMovesSideFilesToo) {
  for (const bool Stored : {false, true}) {
    SCOPED_TRACE(Stored ? "stored" : "not stored");
    SetUp();
    const std::string Old = D + "/msgb/rujam", New = D + "/new/RU.JAM";
    fs::create_directories(File("new"));
    fs::create_directories(File("dupes"));
    for (const char* Ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
      if (fs::exists(Old + Ext)) fs::rename(Old + Ext, New + Ext);
    }
    // Stored: the configuration names the new path, and the side file is still
    // at the old name; not stored: the side file had moved with the base.
    PutFile(SideOf(Fido(), D, Stored ? "msgb/rujam" : "new/RU.JAM"), "side file");
    if (Stored) {
      if (Fido()) {
        Areas = Replace(Areas, Old + " -b Jam", New + " -b Jam");
        PutFile(File("areas"), Areas);
      } else {
        Main = Replace(Main, "\"" + Old + "\"", "\"" + New + "\"");
        PutFile(MainFile(), Main);
      }
    }
    tRunJournal J;
    J.Moves = {{"RU.JAM", 'J', tShortString(Old), tShortString(New), false}};
    J.Moves[0].Sides = {{tShortString(SideOf(Fido(), D, "msgb/rujam")), tShortString(SideOf(Fido(), D, "new/RU.JAM"))}};
    PutFile(File("torv.dat.journal"), EncodeJournal(J));
    WriteCtl();
    const tRunResult R = Run({"/unlink"});
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    const std::string At = Stored ? "new/RU.JAM" : "msgb/rujam";
    const std::string Away = Stored ? "msgb/rujam" : "new/RU.JAM";
    EXPECT_TRUE(BaseHasFiles(CurrentEnv(), "J" + D + "/" + At));
    EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "J" + D + "/" + Away));
    EXPECT_EQ(GetFile(SideOf(Fido(), D, At)), "side file");
    EXPECT_FALSE(fs::exists(SideOf(Fido(), D, Away)));
    EXPECT_FALSE(fs::exists(File("torv.dat.journal")));
    fs::remove_all(File("new"));
    fs::remove(File("torv.dat"));
  }
}

TEST_P(ConfigFormatsTest, UnlinkAndLink) {
  WriteCtl();
  tRunResult R = Run({"/unlink", "RU.JAM", "/unlink", "RU.ONE", "/link", "RU.PASS"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  // RU.JAM has a downlink: it becomes pass-through. RU.ONE only the uplink: an
  // AreaFix request asks to drop it.
  auto C = NewAreaConfigOf(Fido() ? tConfigFormat::kFidoConfig : tConfigFormat::kCrashmail);
  ASSERT_FALSE(C->Load(CurrentEnv(), MainFile())) << C->ErrorText().str();
  EXPECT_TRUE(C->IsPassThrough(C->FindArea("RU.JAM")));
  EXPECT_FALSE(C->IsPassThrough(C->FindArea("RU.ONE")));
  const std::vector<tTestNetmail> Mail = ReadAll(Netmail());
  ASSERT_EQ(Mail.size(), 1u);
  EXPECT_EQ(Mail[0].ToAddr, "2:5020/10");
  EXPECT_EQ(Mail[0].Subject, "UPPASS");
  EXPECT_NE(Mail[0].Body.find("-RU.ONE"), std::string::npos);
  // RU.PASS gets a base of the defaults for new bases.
  const tAreaHandle Pass = C->FindArea("RU.PASS");
  ASSERT_FALSE(C->IsPassThrough(Pass));
  ASSERT_NE(C->AreaKind(Pass), nullptr);
  EXPECT_EQ(C->AreaKind(Pass)->Letter, 'J');
  EXPECT_EQ(C->AreaPath(Pass).str().rfind(D + "/msgb/", 0), 0u) << C->AreaPath(Pass).str();
  EXPECT_TRUE(BaseHasFiles(CurrentEnv(), "J" + C->AreaPath(Pass).str()));
}

// The area chores edit only the tosser's echo areas, in whichever file holds them.
TEST_P(ConfigFormatsTest, KillByMaskRemovesTheAreasOfEveryFileAndAsksTheUplinkOnce) {
  WriteCtl("RemoveBase Yes\r\n");
  const tRunResult R = Run({"/kill", "RU.DEAD*", "/kill", "NETMAIL"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  SCOPED_TRACE(ReadFileBytes(File("torv.log")));
  EXPECT_FALSE(HasArea("RU.DEAD"));
  EXPECT_FALSE(HasArea("RU.DEAD2"));
  EXPECT_TRUE(HasArea("RU.JAM"));
  if (Fido()) {
    EXPECT_EQ(GetFile(File("areas")),
              Replace(Areas, "EchoArea RU.DEAD2 " + D + "/msgb/rudead2 -b Jam 2:5020/10 2:5020/20  # dropped too\r\n", ""));
  }
  EXPECT_NE(GetFile(MainFile()).find("NETMAIL"), std::string::npos) << "the netmail area is the tosser's own";
  EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/rudead"));
  EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/rudead2"));
  const std::vector<tTestNetmail> Mail = ReadAll(Netmail());
  ASSERT_EQ(Mail.size(), 1u);
  EXPECT_EQ(Mail[0].ToAddr, "2:5020/10");
  EXPECT_EQ(Mail[0].Subject, "UPPASS");
  EXPECT_EQ(Mail[0].Body, "-RU.DEAD\r\n-RU.DEAD2\r");
}

// The other chores on each format: a list of tags, a pass-through only the
// uplink reads, idle areas and the uplink's echolist.
TEST_P(ConfigFormatsTest, ListLonelyIdleAndEcholistChores) {
  if (Fido()) {
    Areas += "EchoArea RU.LONELY passthrough 2:5020/10\n";
    PutFile(File("areas"), Areas);
  } else {
    Main += "AREA \"RU.LONELY\" 2:5020/1\nEXPORT %2:5020/10\n";
    PutFile(MainFile(), Main);
  }
  std::string Seen = "torv area first sight 1\r\n";
  for (const std::string& T : Tags()) Seen += std::to_string(NowUnix(CurrentEnv()) - 40 * 86400) + " " + T + "\r\n";
  PutFile(File("torv.dat.seen"), Seen);
  PutFile(File("kill.lst"), "; areas we drop by hand\nRU.MSG  Msg area\n\nRU.NOT.HERE\n");
  PutFile(File("up.na"), "RU.JAM Jam area\nRU.MSG\nRU.PASS\nRU.ONE\nRU.LONELY\n");
  WriteCtl("EchoList 2:5020/10 up.na\r\nRemoveBase Yes\r\n");
  const tRunResult R = Run({"/killlist", "kill.lst", "/unlinklonely", "/killidle", "30", "/echolist"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  // RU.MSG by the list, RU.LONELY as a pass-through nobody but the uplink
  // reads, RU.DEAD and RU.DEAD2 as missing from the uplink's list (and, in
  // fidoconfig, RU.PAUSED); no base is idle.
  std::vector<std::string> Want = {"RU.JAM", "RU.PASS", "RU.ONE", "LOCAL.NEWS"};
  std::vector<std::string> Got = Tags();
  std::sort(Want.begin(), Want.end());
  std::sort(Got.begin(), Got.end());
  EXPECT_EQ(Got, Want);
  EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "F" + D + "/msgb/rumsg/"));
  EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/rudead2"));
  EXPECT_EQ(LogCount("/killidle: 0 areas killed, 0 requests written"), 1) << ReadFileBytes(File("torv.log"));
  // The uplink is asked to drop the areas killed by hand; an echolist kill asks nothing.
  bool AskedLonely = false, AskedMsg = false;
  for (const tTestNetmail& M : ReadAll(Netmail())) {
    if (M.ToAddr != "2:5020/10") continue;
    EXPECT_EQ(M.Subject, "UPPASS");
    AskedLonely = AskedLonely || M.Body.find("-RU.LONELY") != std::string::npos;
    AskedMsg = AskedMsg || M.Body.find("-RU.MSG") != std::string::npos;
    EXPECT_EQ(M.Body.find("-RU.DEAD"), std::string::npos);
  }
  EXPECT_TRUE(AskedLonely);
  EXPECT_TRUE(AskedMsg);
}

// hpt and crashmail are busy while their flag exists, open or not: a flag the
// tosser made keeps the run out (255, nothing changed); one whose process is
// gone (a killed run's) is taken over, and the run's own is gone at its end.
TEST_P(ConfigFormatsTest, AFlagTheTosserMadeKeepsTheRunOut) {
  const std::string Flag = Fido() ? File("hpt.lock") : MainFile() + ".busy";
  WriteCtl();
  struct tCase {
    const char* Name;
    std::string Text;
    int Exit;
  };
  const tCase Cases[] = {
      {"a running tosser's", std::to_string(getppid()) + "\n", 255},
      {"an empty one, as crashmail's LOCK makes", "", 255},
      {"one of other words", "busy\n", 255},
      {"a gone process's", "2147483600\n", 0},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::vector<std::string> Before = ConfigBytes();
    PutFile(Flag, C.Text);
    tInstalledFakeEnv Env;  // its sleeps pass at once: the wait is a minute of its clock
    EXPECT_EQ(RunHere({"/killpassive"}), C.Exit);
    if (C.Exit == 255) {
      EXPECT_EQ(GetFile(Flag), C.Text) << "the tosser's flag stays as it was";
      EXPECT_EQ(ConfigBytes(), Before);
      EXPECT_EQ(LogLevel("busy flag [" + Flag + "] is held by another process!"), '!');
      fs::remove(Flag);
    } else {
      EXPECT_FALSE(fs::exists(Flag)) << "the run removes the flag it took over";
      EXPECT_EQ(LogLevel("busy flag [" + Flag + "] left by a process that is gone is taken over"), '?');
    }
  }
}

// A type 2 packet from 2:5020/10 to 2:5020/1 with one echomail for RU.JAM.
std::string EchoPacket() {
  std::string P;
  auto Put16 = [&P](unsigned V) {
    P.push_back(static_cast<char>(V & 0xFF));
    P.push_back(static_cast<char>(V >> 8));
  };
  for (unsigned V : {10u, 1u, 2027u, 0u, 4u, 12u, 0u, 0u, 0u, 2u, 5020u, 5020u}) Put16(V);
  P += std::string(10, '\0');
  Put16(2);
  Put16(2);
  P += std::string(20, '\0');
  for (unsigned V : {2u, 10u, 1u, 5020u, 5020u, 0u, 0u}) Put16(V);
  P += std::string("04 Jan 27  12:00:00") + '\0' + "All" + '\0' + "Far Sysop" + '\0' + "After the move" + '\0' +
       "AREA:RU.JAM\r\x01MSGID: 2:5020/10 12345678\rTossed into the moved base\r--- test\r"
       " * Origin: far (2:5020/10)\rSEEN-BY: 5020/10\r\x01PATH: 5020/10\r" + '\0';
  Put16(0);
  return P;
}

// crashmail reads the prefs /rename rewrote and tosses into the moved base.
TEST_P(ConfigFormatsTest, CrashmailTossesIntoTheBasesTheJobsMoved) {
  if (Fido()) GTEST_SKIP() << "hpt has no Debian package; fidoconfig's peer is husky's tparser (tests/areas)";
  const std::string Crashmail = "/usr/bin/crashmail";
  if (!fs::exists(Crashmail)) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  for (const char* Sub : {"cm/inb", "cm/outb", "cm/tmp", "cm/pkt", "msgb/bad"}) fs::create_directories(File(Sub));
  const std::string Cm = D + "/cm/";
  Main = "LOGFILE \"" + Cm + "crashmail.log\"\nLOGLEVEL 3\nDUPEFILE \"" + Cm + "dupes\" 200\nINBOUND \"" + Cm +
         "inb\"\nOUTBOUND \"" + Cm + "outb\"\nTEMPDIR \"" + Cm + "tmp\"\nCREATEPKTDIR \"" + Cm +
         "tmp\"\nPACKETDIR \"" + Cm + "pkt\"\nSTATSFILE \"" + Cm + "stats\"\nDEFAULTZONE 2\n" + Main +
         "AREA \"BAD\" 2:5020/1 MSG \"" + D + "/msgb/bad\"\n";
  PutFile(MainFile(), Main);
  WriteCtl("RenameAreas " + D + "/new/@AreaName\r\n");
  const tRunResult R = Run({"/rename"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  ASSERT_TRUE(BaseHasFiles(CurrentEnv(), "J" + D + "/new/RU.JAM"));
  PutFile(Cm + "inb/0000abcd.pkt", EchoPacket());
  const tRunResult Toss = RunProgram(Crashmail, {"SETTINGS", MainFile(), "TOSS", "NOSECURITY"}, D);
  ASSERT_EQ(Toss.ExitCode, 0) << Toss.Output << GetFile(Cm + "crashmail.log");
  const std::vector<tTestNetmail> Moved = ReadAll("J" + D + "/new/RU.JAM");
  ASSERT_EQ(Moved.size(), 2u) << GetFile(Cm + "crashmail.log");
  EXPECT_EQ(Moved[1].Subject, "After the move");
  EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/rujam")) << "crashmail made the old base again";
}

INSTANTIATE_TEST_SUITE_P(Formats, ConfigFormatsTest, ::testing::Values(tFormat::kFidoConfig, tFormat::kCrashmail),
                         FormatName);

// fidoconfig lines torv must not edit: built from a variable, or inside a
// conditional. The area stays, the run ends 253, the reply that named it stays.
class FidoConfigRefusalTest : public tJobTreeTest {
 protected:
  std::string Netmail() const { return "F" + Dir.Path() + "/msgb/netmail/"; }
};

TEST_F(FidoConfigRefusalTest, AnAreaBuiltFromAVariableIsLeftAndItsReplyKept) {
  const std::string D = Dir.Path();
  fs::create_directories(File("msgb/netmail"));
  MakeBase("J" + D + "/msgb/ruvar");
  MakeBase("J" + D + "/msgb/rudead");
  const std::string Config = "Address 2:5020/1\nSysop Ivan Petrov\nMsgBaseDir " + D +
                             "/msgb\nset BASES=" + D + "/msgb\n"
                             "Link Up\nAka 2:5020/10\nAreafixPwd UPPASS\n"
                             "NetmailArea NETMAIL " + D + "/msgb/netmail -b Msg\n"
                             "EchoArea RU.VAR [BASES]/ruvar -b Jam 2:5020/10\n"
                             "EchoArea RU.DEAD " + D + "/msgb/rudead -b Jam 2:5020/10\n";
  PutFile(File("config"), Config);
  PutFile(File("torv.ctl"), "FidoConfig " + D + "/config\r\nTorvDataBase ./torv.dat\r\nLogName torv.log\r\nLog Debug\r\n"
                            "FromName AreaFix\r\nFromAddr 2:5020/10\r\nKillScannedMsg Yes\r\nRemoveBase Yes\r\n" + kMatch);
  PutNetmail(Netmail(), {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", "r", "Area RU.VAR is not available\r", 0, ""});
  PutNetmail(Netmail(), {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", "r", "Area RU.DEAD is not available\r", 0, ""});
  const tRunResult R = RunTorv({"/scan"}, D);
  EXPECT_EQ(R.ExitCode, 253) << R.Output;
  EXPECT_EQ(GetFile(File("config")), Replace(Config, "EchoArea RU.DEAD " + D + "/msgb/rudead -b Jam 2:5020/10\n", ""));
  EXPECT_TRUE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/ruvar"));
  EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/rudead"));
  const std::vector<tTestNetmail> Left = ReadAll(Netmail());
  ASSERT_EQ(Left.size(), 1u);
  EXPECT_NE(Left[0].Body.find("RU.VAR"), std::string::npos);
  const std::string Log = ReadFileBytes(File("torv.log"));
  EXPECT_NE(Log.find("area [RU.VAR] is left as it is: [" + D + "/config] line 9 uses [BASES]"), std::string::npos) << Log;
  EXPECT_NE(Log.find("edit it by hand"), std::string::npos);
}

// The chores plan their kills; an area built from a variable is left out of
// the plan (and out of the request to the uplink), the others are killed, and
// a scan planned under MaxKills keeps the reply naming the area left.
TEST_F(FidoConfigRefusalTest, TheChoresLeaveAnAreaBuiltFromAVariable) {
  const std::string D = Dir.Path();
  struct tCase {
    std::vector<std::string> Args;
    bool Requests;  // the job asks the uplink to drop what it kills
  };
  const tCase Cases[] = {
      {{"/kill", "RU.*"}, true},
      {{"/killlist", "list"}, true},
      {{"/scan"}, false},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Args[0]);
    fs::remove_all(D);
    fs::create_directories(File("msgb/netmail"));
    MakeBase("J" + D + "/msgb/ruvar");
    MakeBase("J" + D + "/msgb/rudead");
    const std::string Config = "Address 2:5020/1\nSysop Ivan Petrov\nMsgBaseDir " + D + "/msgb\nset BASES=" + D +
                               "/msgb\n"
                               "Link Up\nAka 2:5020/10\nAreafixPwd UPPASS\n"
                               "NetmailArea NETMAIL " + D + "/msgb/netmail -b Msg\n"
                               "EchoArea RU.VAR [BASES]/ruvar -b Jam 2:5020/10\n"
                               "EchoArea RU.DEAD " + D + "/msgb/rudead -b Jam 2:5020/10\n";
    PutFile(File("config"), Config);
    PutFile(File("list"), "RU.VAR\nRU.DEAD\n");
    PutFile(File("torv.ctl"), "FidoConfig " + D + "/config\r\nTorvDataBase ./torv.dat\r\nLogName torv.log\r\n"
                              "Log Debug\r\nFromName AreaFix\r\nFromAddr 2:5020/10\r\nKillScannedMsg Yes\r\n"
                              "RemoveBase Yes\r\nMaxKills 5\r\n" + kMatch);
    if (!C.Requests) {
      PutNetmail(Netmail(), {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", "r",
                             "Area RU.VAR is not available\rArea RU.DEAD is not available\r", 0, ""});
    }
    const tRunResult R = RunTorv(C.Args, D);
    EXPECT_EQ(R.ExitCode, 253) << R.Output;
    const std::string Log = ReadFileBytes(File("torv.log"));
    EXPECT_EQ(GetFile(File("config")), Replace(Config, "EchoArea RU.DEAD " + D + "/msgb/rudead -b Jam 2:5020/10\n", ""))
        << Log;
    EXPECT_TRUE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/ruvar"));
    EXPECT_FALSE(BaseHasFiles(CurrentEnv(), "J" + D + "/msgb/rudead"));
    EXPECT_NE(Log.find("area [RU.VAR] is left as it is: [" + D + "/config] line 9 uses [BASES]"), std::string::npos)
        << Log;
    const std::vector<tTestNetmail> Mail = ReadAll(Netmail());
    ASSERT_EQ(Mail.size(), 1u);
    EXPECT_EQ(Mail[0].Body, C.Requests ? "-RU.DEAD\r" : "Area RU.VAR is not available\rArea RU.DEAD is not available\r");
  }
}

// A control file naming two configurations is refused before anything is done.
TEST_F(FidoConfigRefusalTest, TwoConfigurationsAreAMistakeOfTheControlFile) {
  PutFile(File("config"), "Address 2:5020/1\n");
  PutFile(File("torv.ctl"), "FidoConfig config\r\nCrashmailConfig crashmail.prefs\r\nTorvDataBase ./torv.dat\r\n");
  const tRunResult R = RunTorv({"/killpassive"}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 251) << R.Output;
  EXPECT_NE(R.Output.find("CrashmailConfig names a second configuration besides the FidoConfig of line 1"),
            std::string::npos)
      << R.Output;
  EXPECT_FALSE(fs::exists(File("torv.dat")));
}

}  // namespace

}  // namespace torv
