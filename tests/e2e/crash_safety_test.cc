// Crash-safe runs from outside: torv killed at many moments, stores that fail
// (read-only folder, full disk), a run that waited for the busy flag, a killed
// run's journal, leftovers and an interrupted in-place rewrite. After each, the
// files on disk agree with the fastecho.cfg on disk: every area it lists with a
// local base has its base at its path, and every AreaFix reply whose kills it
// does not record is still in the netmail folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/area_database.h"
#include "app/rewrite_record.h"
#include "app/run_journal.h"
#include "msgbase/base_files.h"
#include "fecfg/fastecho_config.h"
#include "msgbase/msg_base.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/big_tree.h"
#include "support/fecfg_builder.h"
#include "support/job_tree.h"
#include "support/read_back.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"
#include "support/share_holder.h"
#include "util/dates.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

class CrashSafetyTest : public ::testing::Test {
 protected:
  // The tree built once, and a fresh copy of it for every run.
  void MakeTree(int AreaCount, int ReplyCount) { Tree.Build(Template.Path(), AreaCount, ReplyCount); }
  std::string FreshCopy(const std::string& Name) {
    const std::string Dir = Work / Name;
    fs::copy(Template.Path(), Dir, fs::copy_options::recursive);
    return Dir;
  }
  tScratchDir Template, Work;
  tBigTree Tree;
};

TEST_F(CrashSafetyTest, KilledAtAnyMomentTheNextRunFindsFilesInLineWithTheConfig) {
  MakeTree(300, 20);
  // The whole run first: it must do real work in every job.
  {
    const std::string Dir = FreshCopy("whole");
    tRunResult R = RunTorv(tBigTree::NightlyArgs(), Dir);
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    tFastEchoConfig C;
    ASSERT_FALSE(C.Load(CurrentEnv(), Dir + "/cfg/fastecho.cfg"));
    EXPECT_EQ(C.AreaCount(), 300 - 80);
    EXPECT_EQ(C.AreaPath(C.FindArea(tBigTree::Tag(0))).str(), "new\\RU\\A000");
    EXPECT_EQ(C.AreaStorage(C.FindArea(tBigTree::Tag(10))), 7);
    ASSERT_TRUE(fs::exists(Template.Path() + "/old/a2/2.msg"));
    EXPECT_FALSE(fs::exists(Dir + "/old/a2/2.msg"));     // killed, erased
    EXPECT_FALSE(fs::exists(Dir + "/new/RU/A010.sqd"));  // unlinked, erased
    ExpectFilesAgreeWithConfig(Dir, Tree);
    EXPECT_EQ(ReadMessages("F" + Dir + "/netmail").size(), Tree.Letters.size());
    EXPECT_TRUE(Leftovers(Dir).empty());
  }
  // Then kills: after a line that shows where the run is, a little later.
  const char* const Marks[] = {"scanning netmail base...", ".area [", "renameing areas...", ".base of area [",
                               "unlinking area [", "storing ["};
  std::mt19937 Rng(20261224);
  std::uniform_int_distribution<int> DelayUs(0, 4000);
  int Trial = 0;
  for (int Round = 0; Round < 6; ++Round) {
    for (const char* Mark : Marks) {
      const int Delay = DelayUs(Rng);
      SCOPED_TRACE(std::string("killed after \"") + Mark + "\" and " + std::to_string(Delay) + " us");
      const std::string Dir = FreshCopy("kill" + std::to_string(Trial++));
      ASSERT_TRUE(KillTorvAfter(tBigTree::NightlyArgs(), Dir, Mark, Delay));
      // The next run repairs before its first job (/unlink without a tag does nothing).
      tRunResult Next = RunTorv({"/unlink"}, Dir);
      EXPECT_EQ(Next.ExitCode, 0) << Next.Output;
      ExpectFilesAgreeWithConfig(Dir, Tree);
      EXPECT_EQ(Leftovers(Dir), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(Dir + "/sem/febusy.0"));
      fs::remove_all(Dir);
    }
  }
}

TEST_F(CrashSafetyTest, AreaChoresKilledAtAnyMomentLeaveFilesInLineWithTheConfig) {
  MakeTree(300, 0);
  // /kill takes RU.A1xx, /echolist the areas the uplink's list no longer names
  // (RU.A2xx); /unlinklonely stores the first sights.
  std::string List;
  for (int I = 0; I < 100; ++I) List += tBigTree::Tag(I) + " carried\r\n";
  PutFile(Template.Path() + "/up.na", List);
  PutFile(Template.Path() + "/torv.ctl",
          ReadFileBytes(Template.Path() + "/torv.ctl") + "MaxKills 0\r\nEchoList 2:5020/10 up.na\r\n");
  const std::vector<std::string> Args = {"/unlinklonely", "/kill", "RU.A1*", "/echolist"};
  {
    const std::string Dir = FreshCopy("whole");
    tRunResult R = RunTorv(Args, Dir);
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    tFastEchoConfig C;
    ASSERT_FALSE(C.Load(CurrentEnv(), Dir + "/cfg/fastecho.cfg"));
    EXPECT_EQ(C.AreaCount(), 100);
    ExpectFilesAgreeWithConfig(Dir, Tree);
    EXPECT_TRUE(fs::exists(Dir + "/torv.dat.seen"));
    EXPECT_TRUE(Leftovers(Dir).empty());
  }
  const char* const Marks[] = {"killing areas [", ".area [", "checking areas against", "storing ["};
  std::mt19937 Rng(20270104);
  std::uniform_int_distribution<int> DelayUs(0, 4000);
  int Trial = 0;
  for (int Round = 0; Round < 4; ++Round) {
    for (const char* Mark : Marks) {
      const int Delay = DelayUs(Rng);
      SCOPED_TRACE(std::string("killed after \"") + Mark + "\" and " + std::to_string(Delay) + " us");
      const std::string Dir = FreshCopy("chores" + std::to_string(Trial++));
      ASSERT_TRUE(KillTorvAfter(Args, Dir, Mark, Delay));
      // The next run repairs before its first job, and finds the first
      // sights whole (a damaged file would end it with 253).
      tRunResult Next = RunTorv({"/unlinklonely"}, Dir);
      EXPECT_EQ(Next.ExitCode, 0) << Next.Output;
      ExpectFilesAgreeWithConfig(Dir, Tree);
      EXPECT_EQ(Leftovers(Dir), std::vector<std::string>{});
      EXPECT_FALSE(fs::exists(Dir + "/sem/febusy.0"));
      fs::remove_all(Dir);
    }
  }
}

TEST_F(CrashSafetyTest, StopRequestDuringRenameEndsSoonAndStoresWhatMoved) {
  MakeTree(1500, 0);
  const std::string Dir = FreshCopy("term");
  tChildProcess Child;
  ASSERT_TRUE(Child.Start(TorvBinary(), {"/rename"}, Dir));
  ASSERT_TRUE(Child.WaitForOutput(".base of area ["));
  const auto Sent = std::chrono::steady_clock::now();
  Child.SendSignal(SIGTERM);
  tRunResult R = Child.Wait();
  const auto Took = std::chrono::steady_clock::now() - Sent;
  EXPECT_EQ(R.ExitCode, 255) << R.Output;
  EXPECT_LT(Took, std::chrono::seconds(20));
  EXPECT_NE(R.Output.find("stop requested by signal [15]"), std::string::npos);
  ExpectFilesAgreeWithConfig(Dir, Tree);
  tFastEchoConfig C;
  ASSERT_FALSE(C.Load(CurrentEnv(), Dir + "/cfg/fastecho.cfg"));
  int Moved = 0;
  for (int A = 0; A < C.AreaCount(); ++A) Moved += C.AreaPath(A).view().substr(0, 4) == "new\\";
  EXPECT_GT(Moved, 0);
  EXPECT_LT(Moved, 1500) << "the job ran to its end";
  EXPECT_TRUE(Leftovers(Dir).empty());
}

// A mount for one test, undone at its end; Ok is false where mounting is not
// permitted (not root).
class tMount {
 public:
  // A tmpfs with TmpfsOptions at Dir, or (TmpfsOptions null) Dir bound
  // read-only onto itself.
  tMount(const std::string& Dir, const char* TmpfsOptions) : Dir(Dir) {
    if (TmpfsOptions != nullptr) {
      Ok = mount("tmpfs", Dir.c_str(), "tmpfs", 0, TmpfsOptions) == 0;
      return;
    }
    Ok = mount(Dir.c_str(), Dir.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (Ok && mount(nullptr, Dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      (void)umount2(Dir.c_str(), MNT_DETACH);
      Ok = false;
    }
  }
  ~tMount() {
    if (Ok) (void)umount2(Dir.c_str(), MNT_DETACH);
  }
  tMount(const tMount&) = delete;
  tMount& operator=(const tMount&) = delete;
  bool Ok = false;

 private:
  std::string Dir;
};

TEST_F(CrashSafetyTest, FailedStoreLeavesEveryFileAsTheOldConfigSays) {
  MakeTree(300, 20);
  const std::string Original = GetFile(Template / "cfg/fastecho.cfg");
  struct tCase {
    const char* Name;
    int How;  // 0 read-only folder, 1 full tmpfs, 2 file size limit
  };
  for (const tCase& C : {tCase{"read-only folder of fastecho.cfg", 0}, tCase{"full disk", 1},
                         tCase{"file size limit", 2}}) {
    SCOPED_TRACE(C.Name);
    const std::string Dir = FreshCopy("store" + std::to_string(C.How));
    std::unique_ptr<tMount> Mount;
    if (C.How == 0) {
      Mount = std::make_unique<tMount>(Dir + "/cfg", nullptr);
    } else if (C.How == 1) {
      // The file itself fits, and nothing more.
      const std::string Options = "size=" + std::to_string((Original.size() / 4096 + 1) * 4096);
      Mount = std::make_unique<tMount>(Dir + "/cfg", Options.c_str());
      if (Mount->Ok) PutFile(Dir + "/cfg/fastecho.cfg", Original);
    }
    if (Mount && !Mount->Ok) {
      std::printf("skipped: mounting needs root (%s)\n", C.Name);
      continue;
    }
    tRunResult R;
    if (C.How == 2) {
      // Nothing the run writes may grow past half of fastecho.cfg.
      const std::string Limit = std::to_string(Original.size() / 2 / 1024);
      std::vector<std::string> Args = {"-c", "trap '' XFSZ; ulimit -f " + Limit + "; exec \"$0\" \"$@\"",
                                       TorvBinary()};
      for (const std::string& A : tBigTree::NightlyArgs()) Args.push_back(A);
      R = RunProgram("/bin/bash", Args, Dir);
    } else {
      R = RunTorv(tBigTree::NightlyArgs(), Dir);
    }
    EXPECT_EQ(R.ExitCode, 254) << R.Output;
    EXPECT_NE(R.Output.find("cannot store [cfg/fastecho.cfg]"), std::string::npos) << R.Output;
    EXPECT_TRUE(GetFile(Dir + "/cfg/fastecho.cfg") == Original);
    ExpectFilesAgreeWithConfig(Dir, Tree);
    // Nothing of the run's: every base at its old path, every reply still there.
    for (int I = 0; I < Tree.Areas; ++I) {
      const std::string Path = Dir + "/old/a" + std::to_string(I);
      EXPECT_TRUE(BaseHasFiles(CurrentEnv(), "?FSJ"[tBigTree::StorageOf(I)] + Path)) << tBigTree::Tag(I);
    }
    EXPECT_EQ(ReadMessages("F" + Dir + "/netmail").size(), Tree.Replies.size() + Tree.Letters.size());
    EXPECT_FALSE(fs::exists(Dir + "/torv.dat.journal"));
    Mount.reset();
  }
}

// ---- smaller trees: the busy flag, the journal, leftovers, the in-place copy ----

class RunRepairTest : public tJobTreeTest {};

TEST_F(RunRepairTest, RunThatWaitedForTheBusyFlagStoresWhatTheHolderWrote) {
  struct tCase {
    const char* Name;
    int What;  // 0 one more area, 1 a file that does not load, 2 another busy flag
    int Code;
  };
  for (const tCase& C : {tCase{"one more area", 0, 0}, tCase{"a damaged file", 1, 254},
                         tCase{"another busy flag", 2, 254}}) {
    SCOPED_TRACE(C.Name);
    SetUp();
    Cfg.Areas[AreaIndex("RU.ODD")].Passive = true;
    Prepare();
    PutFile(File("sem/febusy.0"), "");
    auto Holder = std::make_unique<tShareHolder>(File("sem/febusy.0"), kAccessWrite + kDenyAll);
    ASSERT_TRUE(Holder->Holding());
    tChildProcess Child;
    ASSERT_TRUE(Child.Start(TorvBinary(), {"/killpassive"}, Dir.Path()));
    ASSERT_TRUE(Child.WaitForOutput("is held by another process, waiting..."));
    // What FastEcho does while it holds the flag: a new area.
    tFeCfgDesc Changed = Cfg;
    Changed.Areas.push_back({"RU.FRESH", 3, 0, false, "jam\\fresh", "Made by the tosser", 0, -1});
    if (C.What == 2) Changed.SemaphoreDir = "sem2\\";
    if (C.What == 1) {
      PutFile(File("fastecho.cfg"), "not a configuration");
    } else {
      WriteFeCfgFile(File("fastecho.cfg"), Changed);
    }
    const std::string Written = ReadFileBytes(File("fastecho.cfg"));
    Holder.reset();
    tRunResult R = Child.Wait();
    EXPECT_EQ(R.ExitCode, C.Code) << R.Output;
    if (C.What == 1) {
      EXPECT_NE(R.Output.find("cannot load [fastecho.cfg]"), std::string::npos) << R.Output;
    } else if (C.What == 2) {
      EXPECT_NE(R.Output.find("[fastecho.cfg] now names another busy flag [sem2\\febusy.0]"), std::string::npos)
          << R.Output;
    }
    if (C.What != 0) {
      EXPECT_TRUE(ReadFileBytes(File("fastecho.cfg")) == Written);
    } else {
      const std::vector<std::string> Names = AreaNames();
      EXPECT_NE(std::find(Names.begin(), Names.end(), "RU.FRESH"), Names.end());
      EXPECT_EQ(std::find(Names.begin(), Names.end(), "RU.ODD"), Names.end());  // the job's own change
      EXPECT_EQ(Names.size(), Changed.Areas.size() - 1);
    }
    EXPECT_FALSE(fs::exists(File("sem/febusy.0")));
  }
}

TEST_F(RunRepairTest, KilledRunsJournalIsRepairedByTheNextRun) {
  // fastecho.cfg as the killed run left it (not stored): the old paths.
  Prepare();
  MakeBase("J" + File("new/rujam"));    // RU.JAM: moved, not stored -> moved back
  MakeBase("S" + File("sq/rusq"));      // RU.SQ: old path and new path both hold a base
  MakeBase("S" + File("new/rusq"));
  MakeBase("F" + File("new/rumsg"));    // RU.MSG: moved, not stored
  MakeBase("S" + File("new/point"));    // RU.POINT: its move was cancelled
  MakeBase("J" + File("gone/x"));       // an area no longer in fastecho.cfg
  MakeBase("J" + File("jam/killed"));   // erase of a killed area's base
  MakeBase("J" + File("jam/nolink"));   // erase of a path an area uses again
  tKilledAreaList Killed;
  tNotifyLists Lists;
  Killed.Add("RU.KILLED", NowUnix(CurrentEnv()));
  PutFile(File("torv.dat"), EncodeDatabase(Killed, Lists));
  tRunJournal J;
  J.Moves = {{"RU.JAM", 'J', "jam\\rujam", "new\\rujam"},       {"RU.SQ", 'S', "sq\\rusq", "new\\rusq"},
             {"RU.MSG", 'F', "msg\\rumsg\\", "new\\rumsg"},     {"RU.POINT", 'S', "sq\\point", "new\\point", true},
             {"RU.GONE", 'J', "gone\\old", "gone\\x"},           {"RU.NET", 'J', "jam\\elsewhere", "new\\runet"}};
  J.Erases = {{"RU.KILLED", "Jjam\\killed"}, {"RU.NOLINK", "Jjam\\nolink"}};
  PutFile(File("torv.dat.journal"), EncodeJournal(J));
  tRunResult R = Run({"/unlink"});
  EXPECT_EQ(R.ExitCode, 253) << R.Output;  // the base found at both paths
  EXPECT_EQ(LogLevel("repairing what an interrupted run left, as [./torv.dat.journal] says..."), '!');
  EXPECT_EQ(LogLevel("!base of area [RU.JAM] moved back from [new\\rujam] to [jam\\rujam]"), '!');
  EXPECT_TRUE(fs::exists(File("jam/rujam.jhr")));
  EXPECT_FALSE(fs::exists(File("new/rujam.jhr")));
  EXPECT_EQ(LogLevel("!base of area [RU.SQ] found both at [sq\\rusq] and at [new\\rusq]; both are left as they are"),
            '!');
  EXPECT_TRUE(fs::exists(File("sq/rusq.sqd")));
  EXPECT_TRUE(fs::exists(File("new/rusq.sqd")));
  EXPECT_TRUE(fs::exists(File("msg/rumsg/2.msg")));
  EXPECT_FALSE(fs::exists(File("new/rumsg/2.msg")));
  EXPECT_TRUE(fs::exists(File("new/point.sqd")));  // cancelled: never moved by the run, left alone
  EXPECT_EQ(LogLevel("!journal entry of area [RU.GONE] left alone: the area is gone or has another base"), '!');
  EXPECT_EQ(LogLevel("!journal entry of area [RU.NET] left alone: the area is gone or has another base"), '!');
  EXPECT_TRUE(fs::exists(File("gone/x.jhr")));
  EXPECT_EQ(LogLevel("!erasing base [Jjam\\killed] of a killed area"), '!');
  EXPECT_FALSE(fs::exists(File("jam/killed.jhr")));
  EXPECT_EQ(LogLevel("base [Jjam\\nolink] is in use again, not erased"), '?');
  EXPECT_TRUE(fs::exists(File("jam/nolink.jhr")));
  // What is still unsettled stays for the next run, and only that.
  tRunJournal Left;
  Left.Moves = {J.Moves[1]};
  EXPECT_EQ(ReadFileBytes(File("torv.dat.journal")), EncodeJournal(Left));
  for (const char* Ext : {".sqd", ".sqi", ".sql"}) fs::remove(File(std::string("new/rusq") + Ext));
  R = Run({"/unlink"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_FALSE(fs::exists(File("torv.dat.journal")));
}

// An erase line is made only when the journal is whole and of this release,
// its area is killed and gone from fastecho.cfg, and its path lies in a
// folder of bases without going up one. Anything else is logged with its
// line, erases nothing, and leaves the journal as it is: every run ends with
// 253 until the sysop removes it.
TEST_F(RunRepairTest, JournalErasesOnlyKilledAreasBasesInFoldersOfBases) {
  const auto Erase = [](const std::string& Tag, const std::string& Spec) {
    tRunJournal J;
    J.Erases = {{Tag, Spec}};
    return EncodeJournal(J);
  };
  const std::string Good = Erase("RU.KILLED", "Jjam\\killed");
  const std::string Why = "!line 2 of journal [./torv.dat.journal]: base [";
  struct tCase {
    const char* Name;
    std::string Journal;
    std::string Logged;  // empty: the base is erased
  };
  const tCase Cases[] = {
      {"a killed area's base", Good, ""},
      {"the same in other letter case and separators", Erase("RU.KILLED", "J./JAM//Killed"), ""},
      {"a folder a stored move took a base from", [] {
         tRunJournal J;
         J.Moves = {{"RU.JAM", 'J', "elsewhere\\rujam", "jam\\rujam"}};
         J.Erases = {{"RU.KILLED", "Jelsewhere\\killed"}};
         return EncodeJournal(J);
       }(),
       ""},
      {"a folder a move not stored names", [] {
         tRunJournal J;
         J.Moves = {{"RU.JAM", 'J', "elsewhere\\rujam", "new\\rujam", true}};
         J.Erases = {{"RU.KILLED", "Jelsewhere\\killed"}};
         return EncodeJournal(J);
       }(),
       "!line 4 of journal [./torv.dat.journal]: base [Jelsewhere\\killed] not erased: its path lies in no folder that "
       "holds bases of [fastecho.cfg]"},
      {"a folder that holds no bases", Erase("RU.KILLED", "Jelsewhere\\killed"),
       Why + "Jelsewhere\\killed] not erased: its path lies in no folder that holds bases of [fastecho.cfg]"},
      {"a path going up", Erase("RU.KILLED", "Jjam\\..\\elsewhere\\killed"),
       Why + "Jjam\\..\\elsewhere\\killed] not erased: its path goes up a folder (\"..\")"},
      {"the netmail folder", Erase("RU.KILLED", "Fnetmail\\"),
       Why + "Fnetmail\\] not erased: it is the netmail base"},
      {"a damaged neighbour line", Good.substr(0, Good.rfind("end\t")) + "erase\tRU.KILLED\tJjam\\killed\n" +
                                       Good.substr(Good.rfind("end\t")),
       Why + "Jjam\\killed] not erased: the journal is damaged, so it erases nothing"},
      {"a journal cut short", Good.substr(0, Good.rfind("end\t")),
       Why + "Jjam\\killed] not erased: the journal is damaged, so it erases nothing"},
      {"a journal of another configuration", Erase("RU.ELSEWHERE", "Jjam\\killed"),
       Why + "Jjam\\killed] not erased: area [RU.ELSEWHERE] is not among the killed areas of [./torv.dat]"},
      {"a journal of the release before", "torv run journal 1\nmove\tRU.JAM\tJ\tjam\\rujam\tnew\\rujam\nerase\tJjam\\killed\n",
       "!line 3 of journal [./torv.dat.journal]: base [Jjam\\killed] not erased: a journal of an earlier release does not "
       "say whose base it is"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Prepare();
    fs::remove_all(File("new"));
    MakeBase("J" + File("jam/killed"));
    MakeBase("J" + File("elsewhere/killed"));
    MakeBase("F" + File("netmail"));
    MakeBase("J" + File("new/rujam"));  // a move of the journal of the release before
    tKilledAreaList Killed;
    tNotifyLists Lists;
    Killed.Add("RU.KILLED", NowUnix(CurrentEnv()));
    PutFile(File("torv.dat"), EncodeDatabase(Killed, Lists));
    PutFile(File("torv.dat.journal"), C.Journal);
    const std::size_t Netmail = ReadMessages("F" + File("netmail")).size();
    const tRunResult R = Run({"/checkkilled"});
    if (C.Logged.empty()) {
      EXPECT_EQ(R.ExitCode, 0) << R.Output;
      EXPECT_FALSE(fs::exists(File("jam/killed.jhr")) && fs::exists(File("elsewhere/killed.jhr")));
      EXPECT_FALSE(fs::exists(File("torv.dat.journal")));
      continue;
    }
    EXPECT_EQ(R.ExitCode, 253) << R.Output;
    EXPECT_EQ(LogLevel(C.Logged), '!') << R.Output;
    EXPECT_EQ(LogLevel("!journal [./torv.dat.journal] is left as it is: every run ends with 253 and /rename moves "
                       "nothing until it is removed"),
              '!');
    for (const char* Base : {"jam/killed", "elsewhere/killed"}) EXPECT_TRUE(fs::exists(File(Base + std::string(".jhr"))));
    EXPECT_EQ(ReadMessages("F" + File("netmail")).size(), Netmail);
    EXPECT_EQ(ReadFileBytes(File("torv.dat.journal")), C.Journal);
    // The moves of a journal of the release before are made all the same.
    EXPECT_EQ(fs::exists(File("jam/rujam.jhr")), C.Journal.rfind("torv run journal 1", 0) == 0);
    // Each run says so again, and the sysop's removal of the journal ends it.
    EXPECT_EQ(Run({"/checkkilled"}).ExitCode, 253);
    EXPECT_EQ(LogCount(C.Logged), 2);
    EXPECT_TRUE(fs::exists(File("jam/killed.jhr")));
    fs::remove(File("torv.dat.journal"));
    EXPECT_EQ(Run({"/checkkilled"}).ExitCode, 0);
  }
}

TEST_F(RunRepairTest, LeftoversOfKilledRunsAreRemovedOnlyWhenNobodyHoldsThem) {
  Prepare();
  MakeBase("F" + File("netmail"));
  const std::string Dead = "4100000";  // above any pid this system hands out
  const std::string Alive = std::to_string(getpid());
  struct tCase {
    std::string Name;
    std::string Logged;  // the name in the log line of its removal; empty: stays
  };
  const tCase Cases[] = {
      {".fastecho.cfg." + Dead + ".1.tmp", ".fastecho.cfg." + Dead + ".1.tmp"},
      {".torv.dat." + Dead + ".3.tmp", "./.torv.dat." + Dead + ".3.tmp"},
      {".torv.dat.journal." + Dead + ".1.tmp", "./.torv.dat.journal." + Dead + ".1.tmp"},
      {"netmail/7.msg.tmp", "netmail\\7.msg.tmp"},
      {".fastecho.cfg." + Alive + ".1.tmp", ""},  // its writer still runs
      {".fastecho.cfg.x.1.tmp", ""},               // not our naming
      {".other.cfg." + Dead + ".1.tmp", ""},
      {"netmail/7.msg.old.tmp", ""},
      {".torv.dat." + Dead + ".9.tmp", ""},  // held open
      {"netmail/8.msg.tmp", ""},              // newer than the run
      {"netmail/9.msg." + Dead + ".2.tmp", "netmail\\9.msg." + Dead + ".2.tmp"},
      {"netmail/9.MSG." + Dead + ".3.tmp", "netmail\\9.MSG." + Dead + ".3.tmp"},
      {"netmail/9.msg." + Alive + ".1.tmp", ""},  // its writer still runs
      {"netmail/9.msg.x.1.tmp", ""},
  };
  for (const tCase& C : Cases) PutFile(File(C.Name), "part");
  // A link at a temporary name is nobody's leftover (temporary files are made
  // exclusively): it stays, judged by its own age, and what it names too.
  PutFile(File("victim"), "precious");
  fs::create_symlink(File("victim"), File("netmail/10.msg.tmp"));
  fs::last_write_time(File("victim"), fs::file_time_type::clock::now() - std::chrono::hours(1));
  const auto Old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const tCase& C : Cases) {
    if (C.Name != "netmail/8.msg.tmp") fs::last_write_time(File(C.Name), Old);
  }
  fs::last_write_time(File("netmail/8.msg.tmp"), fs::file_time_type::clock::now() + std::chrono::hours(1));
  tShareHolder Holder(File(".torv.dat." + Dead + ".9.tmp"), O_RDONLY, tShareHolder::hwPlainOpen);
  ASSERT_TRUE(Holder.Holding());
  tRunResult R = Run({"/unlink"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_TRUE(fs::is_symlink(File("netmail/10.msg.tmp")));
  EXPECT_EQ(GetFile(File("victim")), "precious");
  for (const tCase& C : Cases) {
    EXPECT_EQ(fs::exists(File(C.Name)), C.Logged.empty()) << C.Name;
    if (!C.Logged.empty()) {
      EXPECT_EQ(LogLevel("removed [" + C.Logged + "], left by an interrupted run"), '?') << C.Name;
    }
  }
}

// A *.msg folder is swept only by a run with a job that opens it: the others
// need not list a folder of many thousands of netmails. A leftover waits.
TEST_F(RunRepairTest, MsgFolderLeftoversAreSweptByTheRunsThatOpenTheFolder) {
  const std::string Leftover = "7.msg.4100000.1.tmp";  // its writer is gone
  struct tCase {
    std::vector<std::string> Args;
    bool ScanFolder;     // ScanArea names the *.msg folder "scan"
    bool NetmailSwept;
    bool ScanSwept;
  };
  const tCase Cases[] = {
      {{"/killpassive"}, false, false, false},
      {{"/checkkilled", "/rename"}, false, false, false},
      {{"/notifyarea"}, false, false, false},
      {{"/scan"}, false, true, false},
      {{"/killpassive", "/notifylinks"}, false, true, false},
      {{"/UnLink", "RU.NOTHERE"}, false, true, false},
      {{"/link", "RU.NOTHERE"}, false, true, false},
      {{"/scan"}, true, false, true},
      {{"/killpassive"}, true, false, false},
      {{"/scan", "/notifylinks"}, true, true, true},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Args[0] + (C.Args.size() > 1 ? " " + C.Args[1] : "") + (C.ScanFolder ? " (ScanArea)" : ""));
    Prepare(C.ScanFolder ? "ScanArea Fscan\r\n" : "");
    const auto Old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* Folder : {"netmail", "scan"}) {
      fs::create_directories(File(Folder));
      PutFile(File(std::string(Folder) + "/" + Leftover), "part");
      fs::last_write_time(File(std::string(Folder) + "/" + Leftover), Old);
    }
    tRunResult R = Run(C.Args);
    EXPECT_EQ(fs::exists(File("netmail/" + Leftover)), !C.NetmailSwept) << R.Output;
    EXPECT_EQ(fs::exists(File("scan/" + Leftover)), !C.ScanSwept) << R.Output;
    if (C.NetmailSwept) {
      EXPECT_EQ(LogLevel("removed [netmail\\" + Leftover + "], left by an interrupted run"), '?');
    }
  }
}

TEST_F(RunRepairTest, InterruptedInPlaceRewriteIsRestoredFromTheCopy) {
  Prepare();
  const std::string Good = GetFile(File("fastecho.cfg"));
  // New records over the old file, the old tail still behind them.
  const std::string New = Good.substr(0, Good.size() / 2) + std::string(Good.size(), 'x');
  PutFile(File("fastecho.cfg"), New);
  PutFile(File("torv.dat.cfgcopy"), Good);
  PutFile(File("torv.dat.cfgnew"), EncodeRewriteRecord(New));
  tRunResult R = Run({"/unlink"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(LogLevel("!restoring [fastecho.cfg] from [./torv.dat.cfgcopy]: its rewrite in place was interrupted"),
            '!');
  EXPECT_EQ(GetFile(File("fastecho.cfg")), Good);
  EXPECT_FALSE(fs::exists(File("torv.dat.cfgcopy")));
}

// A copy of fastecho.cfg found at start-up is put back only over what its
// interrupted rewrite can have left, as the record of the new image (or, for
// a copy without one, the copy alone) tells; a file rewritten since stays,
// the copy with it, and the run ends with 254 saying which to remove.
TEST_F(RunRepairTest, CopyOfAnInterruptedRewriteIsRestoredOnlyOverWhatTheRewriteLeft) {
  Prepare();
  const std::string Old = GetFile(File("fastecho.cfg"));
  const std::string New = FeCfgWithoutAreas(Old, {AreaIndex("RU.NOLINK")});
  const std::string Other = FeCfgWithoutAreas(Old, {AreaIndex("RU.POINT")});  // FastEcho's own rewrite since
  ASSERT_LT(New.size(), Old.size());
  const struct {
    const char* Name;
    bool Record;
    std::string Now;
    bool Restored;
  } Cases[] = {
      {"half the new file over the old one", true, New.substr(0, New.size() / 2) + Old.substr(New.size() / 2), true},
      {"the new file", true, New, true},
      {"the new file cut short", true, New.substr(0, 100), true},
      {"a file rewritten since", true, Other, false},
      {"no record, the old file cut short", false, Old.substr(0, 100), true},
      {"no record, the old file", false, Old, true},
      {"no record, half new", false, New.substr(0, New.size() / 2) + Old.substr(New.size() / 2), false},
      {"no record, a whole file", false, Other, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Prepare();
    PutFile(File("fastecho.cfg"), C.Now);
    PutFile(File("torv.dat.cfgcopy"), Old);
    fs::remove(File("torv.dat.cfgnew"));
    if (C.Record) PutFile(File("torv.dat.cfgnew"), EncodeRewriteRecord(New));
    tRunResult R = Run({"/unlink"});
    if (C.Restored) {
      EXPECT_EQ(R.ExitCode, 0) << R.Output;
      EXPECT_TRUE(GetFile(File("fastecho.cfg")) == Old);
      EXPECT_FALSE(fs::exists(File("torv.dat.cfgcopy")));
      EXPECT_FALSE(fs::exists(File("torv.dat.cfgnew")));
    } else {
      EXPECT_EQ(R.ExitCode, 254) << R.Output;
      EXPECT_EQ(LogLevel("![fastecho.cfg] has changed since its rewrite in place was interrupted; neither it nor "
                         "[./torv.dat.cfgcopy] is touched"),
                '!')
          << R.Output;
      EXPECT_EQ(LogLevel("to keep [fastecho.cfg] as it is, remove [./torv.dat.cfgcopy]; to go back to the file "
                         "before the rewrite, put [./torv.dat.cfgcopy] in its place; then run again"),
                '!');
      EXPECT_TRUE(GetFile(File("fastecho.cfg")) == C.Now);
      EXPECT_TRUE(GetFile(File("torv.dat.cfgcopy")) == Old);
      EXPECT_EQ(fs::exists(File("torv.dat.cfgnew")), C.Record);
      EXPECT_FALSE(fs::exists(File("sem/febusy.0")));
    }
  }
}

TEST_F(RunRepairTest, InPlaceRewriteKeepsACopyOfTheOldFileUntilItIsDone) {
  Prepare();
  PutFile(File("torv.ctl"), "FastEchoConfig cfg/fastecho.cfg\r\nTorvDataBase ./torv.dat\r\nLogName torv.log\r\n"
                            "Log Debug\r\n");
  const std::string Old = GetFile(File("fastecho.cfg"));
  fs::create_directories(File("cfg"));
  std::string Stored;
  tRunResult R;
  {
    // A folder that takes no new file: a tmpfs with no inode to spare.
    tMount Mount(File("cfg"), "size=1m,nr_inodes=2");
    if (!Mount.Ok) GTEST_SKIP() << "mounting needs root";
    PutFile(File("cfg/fastecho.cfg"), Old);
    ASSERT_EQ(chmod(File("cfg/fastecho.cfg").c_str(), 0640), 0);
    R = Run({"/unlink", "RU.NOLINK"});  // kills the area: fastecho.cfg changes
    Stored = ReadFileBytes(File("cfg/fastecho.cfg"));
  }
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(LogLevel("rewriting [cfg/fastecho.cfg] in place, not atomically; the old file is kept in "
                     "[./torv.dat.cfgcopy]"),
            '!');
  EXPECT_EQ(LogLevel(".area [RU.NOLINK] removed;"), '!');
  EXPECT_EQ(Stored, FeCfgWithoutAreas(Old, {AreaIndex("RU.NOLINK")}));
  EXPECT_FALSE(fs::exists(File("torv.dat.cfgcopy")));
}

}  // namespace

}  // namespace torv
