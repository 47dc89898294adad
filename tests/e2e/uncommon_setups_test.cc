// Well-formed but uncommon setups from outside: /rename on areas whose base
// it cannot move, an area database another writer left, the AreaFix requests
// sent from an AKA with a domain or for a link whose AKA names none, and a tree
// whose folders differ in letter case from what fastecho.cfg names.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "support/job_tree.h"
#include "support/share_holder.h"
#include "util/dates.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

// Pieces of an area database image.
std::string Int32(std::int32_t V) {
  std::string S;
  // Low byte first, and the cast to unsigned keeps the shift of a negative value well defined:
  // 5734 is 0x1666 and gives 66 16 00 00, -1 gives four FF bytes.
  for (int I = 0; I < 4; ++I) S.push_back(static_cast<char>((static_cast<std::uint32_t>(V) >> (8 * I)) & 0xFF));
  return S;
}
// One length byte, then the text without a terminator: "RU.A" becomes 04 and four letters. Text
// over 255 bytes would not fit the length.
std::string Str(std::string_view S) { return std::string(1, static_cast<char>(S.size())) + std::string(S); }
std::string ListHead(int Count, int Limit, int Delta) { return Int32(Count) + Int32(Limit) + Int32(Delta); }
const std::string kEnd(1, '\0');  // the Duplicates byte that closes a list

// One run of torv with what it finds and what it must leave. An empty Change, Database or Stored
// skips its step.
struct tCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string Ctl;
  std::function<void(tFeCfgDesc&)> Change;
  std::string Database;                             // torv.dat before the run; "" for none
  std::vector<std::pair<std::string, char>> Lines;  // log lines and their level marks, 0 for none
  std::vector<std::string> Netmail;                 // texts the netmail written must hold
  std::string Stored;                               // torv.dat after the run; "" when not checked
};

class UncommonSetupsTest : public tJobTreeModelTest {
 protected:
  // The bytes of every *.msg file in the netmail directory.
  std::string NetmailBytes() {
    // Files are joined in directory order, which is not fixed, so the result is fit for searching
    // but not for comparing as a whole.
    std::string All;
    if (!fs::exists(File("netmail"))) return All;
    for (const auto& E : fs::directory_iterator(File("netmail"))) {
      if (E.path().extension() == ".msg") All += ReadFileBytes(E.path().string());
    }
    return All;
  }
};

TEST_P(UncommonSetupsTest, RunsLogAndWriteWhatPeersExpect) {
  const std::int32_t Now = NowUnix(CurrentEnv());
  const std::string AreaA = Int32(5734) + Str("RU.A") + Int32(Now);
  const std::string AreaB = Int32(5734) + Str("RU.B") + Int32(Now);
  const std::string Notices = Int32(5735) + ListHead(1, 16, 16) + Int32(5736) + Str("RU.C") + Str("Desc") +
                              Int32(Now) + kEnd + Str("2:5020/20");
  const std::string Request = "\x01INTL 2:5020/10 2:5020/1\r";
  const std::string FromMainAka = "\x01MSGID: 2:5020/1@fidonet ";
  auto NoAkaForUplink = [](tFeCfgDesc& D) { D.Nodes[0].Aka = 5; };
  const tCase Cases[] = {
      {"/rename logs the areas whose base it cannot move; pass-through stays silent",
       {"/rename"},
       "RenameAreas @GroupPath\\@AreaPath\r\nExcludeArea ^RU\\.(JAM|SQ|MSG|NET|NOLINK|POINT)$\r\n",
       [](tFeCfgDesc& D) { D.Areas.push_back({"RU.HUD", 0, 0, false, "", "Hudson area", 0, -1}); },
       "",
       {{".renameing base from [] to [jam\\RU\\HUD]...", '.'},
        {"!cannot rename base of area [RU.HUD]", '!'},
        {".renameing base from [odd\\dir] to [jam\\RU\\ODD]...", '.'},
        {"!cannot rename base of area [RU.ODD]", '!'},
        {".renameing base from [pass\\dir] to [sq\\RU\\PASS]...", 0},
        {"!cannot rename base of area [RU.PASS]", 0},
        {"no need to store [fastecho.cfg] because it have no changes.", '!'}},
       {},
       ""},
      {"an AKA with a domain gives INTL without it",
       {"/unlink", "RU.SQ"},
       "",
       nullptr,
       "",
       {{".area [RU.SQ] unlinked from [2:5020/10];", '?'}},
       {Request, FromMainAka},
       ""},
      {"/unlink for a link whose AKA names no address asks from the main AKA",
       {"/unlink", "RU.SQ"},
       "",
       NoAkaForUplink,
       "",
       {{".area [RU.SQ] unlinked from [2:5020/10];", '?'}},
       {Request, FromMainAka},
       ""},
      {"/link for a link whose AKA names no address asks from the main AKA",
       {"/link", "RU.NEW"},
       "FromAddr 2:5020/10\r\n",
       NoAkaForUplink,
       "",
       {{".area [RU.NEW] requested from [2:5020/10];", '!'}},
       {Request, FromMainAka},
       ""},
      {"a database with absent items and odd list heads is read and stored in the usual form",
       {"/rename"},
       "",
       nullptr,
       "toRV" + ListHead(3, 2, 0) + AreaA + Int32(0) + AreaB + kEnd + ListHead(2, 16, -1) + Int32(0) + Notices +
           kEnd,
       {{"invalid database [./torv.dat]. you must remove it!", 0}},
       {},
       "toRV" + ListHead(2, 16, 16) + AreaA + AreaB + kEnd + ListHead(1, 16, 16) + Notices + kEnd},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetUp();
    if (C.Change) C.Change(Cfg);
    Prepare(C.Ctl);
    fs::remove_all(File("netmail"));
    if (!C.Database.empty()) PutFile(File("torv.dat"), C.Database);
    const tRunResult R = Run(C.Args);
    EXPECT_EQ(R.ExitCode, 0) << R.Output;
    for (const auto& [Text, Level] : C.Lines) EXPECT_EQ(LogLevel(Text), Level) << Text << "\n" << R.Output;
    const std::string Netmail = NetmailBytes();
    for (const std::string& Text : C.Netmail) {
      EXPECT_NE(Netmail.find(Text), std::string::npos) << Text << " in " << Netmail;
    }
    if (!C.Stored.empty()) {
      EXPECT_EQ(ReadFileBytes(File("torv.dat")), C.Stored);
    }
  }
}

std::string Upper(std::string S) {
  std::transform(S.begin(), S.end(), S.begin(), [](unsigned char C) { return std::toupper(C); });
  return S;
}

// Every busy flag left anywhere in the tree, whatever its letter case.
std::vector<std::string> BusyFlagsLeft(const std::string& Root) {
  std::vector<std::string> Left;
  for (const auto& E : fs::recursive_directory_iterator(Root)) {
    if (Upper(E.path().filename().string()) == "FEBUSY.0") Left.push_back(E.path().string());
  }
  return Left;
}

// FastEcho writes its paths in capitals; the folders on disk are in small
// letters (netmail, bases, semaphore folder). Every kind of run takes the
// flag in the folder that is there and removes it again: a dry run, a real
// run of several jobs, a run stopped by SIGTERM while it holds the flag, and
// the run that finishes the stopped job.
TEST_P(UncommonSetupsTest, BusyFlagIsRemovedWhereEveryFolderDiffersInCaseFromFastEchoCfg) {
  Cfg.NetmailPath = Upper(Cfg.NetmailPath);
  Cfg.SemaphoreDir = Upper(Cfg.SemaphoreDir);
  for (tFeBlockDesc& B : Cfg.Blocks) {
    for (tFeGroupDesc& G : B.Groups) G.Path = Upper(G.Path);
  }
  for (tFeAreaDesc& A : Cfg.Areas) A.Path = Upper(A.Path);
  Cfg.Areas[AreaIndex("RU.POINT")].Passive = true;
  Prepare(std::string("FromAddr 2:5020/10\r\nRemoveBase Yes\r\nMatchStr \"Area ([^ ]+) is not|\\0\"\r\n") +
          "NotifyTemplate links.tpl\r\nNotifyAreaTemplate area.tpl\r\nNotifyArea RU.NOLINK\r\n");
  PutFile(File("links.tpl"), "Hi @dfname,\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
  PutFile(File("area.tpl"), "Killed:\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
  MakeBase("J" + File("jam/rujam"));
  MakeBase("J" + File("jam/nolink"));
  PutNetmail(NetmailSpec(), {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", "Your request",
                             "Area RU.JAM is not available\r", 0, ""});
  const std::vector<std::string> None;
  ASSERT_EQ(fs::exists(File("SEM")), false);  // a file system that ignores case cannot show the fault

  const std::string Before = ReadFileBytes(File("fastecho.cfg"));
  tRunResult R = Run({"/dryrun", "/scan", "/killpassive"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_NE(R.Output.find("would erase base [JJAM\\RUJAM]"), std::string::npos) << R.Output;
  EXPECT_EQ(BusyFlagsLeft(Dir.Path()), None) << "after the dry run";
  EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")), Before);

  R = Run({"/scan", "/killpassive", "/notifylinks", "/unlink", "RU.SQ"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(BusyFlagsLeft(Dir.Path()), None) << "after the jobs";
  const std::vector<std::string> Areas = AreaNames();
  EXPECT_EQ(std::count(Areas.begin(), Areas.end(), "RU.JAM"), 0);
  EXPECT_EQ(std::count(Areas.begin(), Areas.end(), "RU.POINT"), 0);
  EXPECT_FALSE(fs::exists(File("jam/rujam.jhr")));
  EXPECT_EQ(LogLevel(".area [RU.SQ] unlinked from [2:5020/10];"), '?');
  // The reply, a notice for each downlink of RU.JAM and the request for RU.SQ.
  EXPECT_EQ(ReadAll(NetmailSpec()).size(), 4u);
  EXPECT_EQ(Notices(), (tNoticeMap{{"2:5020/1@fidonet", {"RU.JAM"}}}));
  EXPECT_FALSE(fs::exists(File("NETMAIL")));
  EXPECT_FALSE(fs::exists(File("JAM")));

  for (bool Stop : {true, false}) {
    SCOPED_TRACE(Stop ? "stopped while it holds the flag" : "run again");
    auto Holder = std::make_unique<tShareHolder>(File("jam/nolink.jhr"), kAccessReadWrite + kDenyAll);
    ASSERT_TRUE(Holder->Holding());
    tChildProcess Torv;
    ASSERT_TRUE(Torv.Start(TorvBinary(), {"/notifyarea"}, Dir.Path()));
    if (Stop) {
      ASSERT_TRUE(Torv.WaitForOutput("area [RU.NOLINK] locked waiting..."));
      EXPECT_EQ(BusyFlagsLeft(Dir.Path()), (std::vector<std::string>{File("sem/febusy.0")}));
      Torv.SendSignal(SIGTERM);
    } else {
      Holder.reset();
    }
    R = Torv.Wait();
    Holder.reset();
    EXPECT_EQ(R.ExitCode, Stop ? 255 : 0) << R.Output;
    EXPECT_EQ(BusyFlagsLeft(Dir.Path()), None);
    EXPECT_EQ(ReadAll("J" + File("jam/nolink")).size(), Stop ? 1u : 2u);
    EXPECT_EQ(Notices().count("2:5020/1@fidonet"), Stop ? 1u : 0u);
  }
}

// torv started by a bare name from the PATH where /proc is not mounted (a
// chroot, a bare container) cannot tell its own folder; it says so rather
// than silently looking in the current folder. Needs a mount namespace of its
// own (root), else skipped.
TEST_P(UncommonSetupsTest, WithoutProcTorvSaysItsFolderIsUnknown) {
#if defined(TORV_SANITIZE)
  GTEST_SKIP() << "the sanitizers' run-time reads /proc itself and fails without it";
#endif
  const std::string Trouble = "the folder of torv is unknown: /proc/self/exe cannot be read (is /proc mounted?)";
  for (bool Ctl : {false, true}) {
    SCOPED_TRACE(Ctl ? "torv.ctl in the current folder" : "no torv.ctl");
    SetUp();
    Prepare();
    if (!Ctl) fs::remove(File("torv.ctl"));
    const tRunResult R = RunProgram(
        "/usr/bin/unshare", {"-m", "/bin/sh", "-c", "umount -l /proc && echo unmounted && PATH='" + BuildDir() + "' exec torv /rename"},
        Dir.Path());
    if (R.Output.rfind("unmounted\n", 0) != 0) GTEST_SKIP() << "no mount namespace of our own: " << R.Output;
    if (Ctl) {
      EXPECT_EQ(R.ExitCode, 0) << R.Output;
      EXPECT_EQ(LogLevel(Trouble + "; files beside torv are looked for in the current folder"), '!') << R.Output;
    } else {
      EXPECT_EQ(R.ExitCode, 255) << R.Output;
      EXPECT_NE(R.Output.find("configuration file [torv.ctl] is NOT found\r\n" + Trouble + "\r\n"), std::string::npos)
          << R.Output;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, UncommonSetupsTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
