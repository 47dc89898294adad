// torv run end to end on a FastEcho tree: /killpassive and /checkkilled with
// their filters, what is stored and what is left alone, every exit code of the
// run sequence, and the busy flag against another holder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <cstdlib>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/area_database.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/job_tree.h"
#include "support/share_holder.h"
#include "util/dates.h"

namespace torv {

namespace {

// The job tree with the sample configuration of the store tests in place of
// its own (semaphores in sem, which a run finds missing).
class AreaJobsTest : public tJobTreeModelTest {
 public:
  using tJobTreeTest::File;

 protected:
  // Runs the base SetUp first, since this replaces part of what that prepares. Cfg is only the
  // copy in memory here, so a test that wants another configuration changes it before Prepare, or
  // writes it out itself with WriteFeCfgFile.
  void SetUp() override {
    tJobTreeTest::SetUp();
    std::filesystem::remove_all(File("sem"));
    Cfg = FeCfgSample();
    Cfg.SemaphoreDir = "sem";
    Cfg.NetmailPath = "netmail\\";
  }
  // Writes torv.dat with the given tags as killed just now and with empty notify lists, so that
  // /checkkilled has a list to work from without an earlier /killpassive.
  void PutKilled(const std::vector<std::string>& Tags) {
    tKilledAreaList K;
    tNotifyLists N;
    for (const std::string& T : Tags) K.Add(T, NowUnix(CurrentEnv()));
    PutFile(File("torv.dat"), EncodeDatabase(K, N));
  }
  // Matches a whole line only, because the line end on both sides is part of the search. Text that
  // merely begins or ends with Line does not count, nor does a line that nothing precedes in the
  // output.
  static bool Has(const tRunResult& R, const std::string& Line) {
    return R.Output.find("\r\n" + Line + "\r\n") != std::string::npos;
  }
};

TEST_P(AreaJobsTest, EveryExtensionBlockSurvivesAStore) {
  Cfg = FeCfgEveryBlock();
  Cfg.SemaphoreDir = "sem";
  Prepare();
  const std::string Before = ReadFileBytes(File("fastecho.cfg"));
  tRunResult R = Run({"/killpassive"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  // The expected file is cut out of the bytes read before the run, not encoded anew from Cfg, so a
  // block that the store drops, moves or alters shows up as a difference.
  EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")), FeCfgWithoutAreas(Before, {3, 4}));
}

TEST_P(AreaJobsTest, KillPassiveRemovesAdjacentPassiveAreasAndRecordsThem) {
  Prepare("CreateFlag flags\\fe.now\r\n");
  // Taken before the run starts, so that the kill time can be bracketed between this and the clock
  // after the run.
  const std::int32_t Start = NowUnix(CurrentEnv());
  tRunResult R = Run({"/KillPassive"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  std::size_t First = R.Output.find("\r\n.passive area [RU.PASSIVE] removed;\r\n");
  std::size_t Second = R.Output.find("\r\n.passive area [RU.OLD] removed;\r\n");
  EXPECT_NE(First, std::string::npos) << R.Output;
  // This check is needed besides the order check below: npos is the largest value, so a missing
  // second line would still pass as coming later.
  EXPECT_NE(Second, std::string::npos);
  EXPECT_LT(First, Second);
  EXPECT_TRUE(Has(R, "storing [fastecho.cfg]... ")) << R.Output;
  EXPECT_TRUE(Has(R, "done!"));
  EXPECT_EQ(AreaNames(), (std::vector<std::string>{"RU.TEST", "RU.SQUISH", "RU.MSG"}));
  // The database gives the tags sorted, while the messages above come with RU.PASSIVE first. K[0]
  // below is therefore RU.OLD.
  EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.OLD", "RU.PASSIVE"}));
  tKilledAreaList K;
  tNotifyLists N;
  ASSERT_EQ(DecodeDatabase(ReadFileBytes(File("torv.dat")), K, N), tDatabaseRead::drOk);
  EXPECT_GE(K[0].KillTime, Start);
  EXPECT_LE(K[0].KillTime, NowUnix(CurrentEnv()));
  EXPECT_FALSE(std::filesystem::exists(File("sem/febusy.0")));
  // Neither the flag nor its folder is put there by the test, so the run made both after storing
  // the changed configuration.
  EXPECT_TRUE(std::filesystem::exists(File("flags/fe.now")));
  EXPECT_NE(ReadFileBytes(File("torv.log")).find(" TORV .passive area [RU.OLD] removed;\r\n"), std::string::npos);
}

TEST_P(AreaJobsTest, GroupAndAreaFilters) {
  // RU.PASSIVE is in group A, RU.OLD in group 1; both are passive.
  struct tCase {
    const char* Ctl;
    std::vector<std::string> Killed;
  };
  // Killed is in the sorted order of KilledTags. "b1" names two groups, B and 1, in any letter
  // case, and so reaches RU.OLD in group 1. "B" alone reaches neither passive area. "ExcludeGroups
  // *" holds nothing back.
  const tCase Cases[] = {
      {"", {"RU.OLD", "RU.PASSIVE"}},
      {"IncludeGroups A\r\n", {"RU.PASSIVE"}},
      {"IncludeGroups b1\r\n", {"RU.OLD"}},
      {"IncludeGroups B\r\n", {}},
      {"ExcludeGroups 1\r\n", {"RU.PASSIVE"}},
      {"ExcludeGroups *\r\n", {"RU.OLD", "RU.PASSIVE"}},
      {"ExcludeArea ^RU\\.PAS\r\n", {"RU.OLD"}},
      {"ExcludeArea ru\\.old\r\nExcludeArea X\r\n", {"RU.PASSIVE"}},
      {"ExcludeArea [a-z]\r\n", {}},  // upper-cased to [A-Z]: matches both
      // One that does not compile ends the run (tests/e2e/damaged_input_test.cc).
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Ctl);
    // Without this the tags killed in one case would still be listed in the next: after the first
    // case both would be found even where the filter lets one through.
    std::filesystem::remove(File("torv.dat"));
    Prepare(C.Ctl);
    tRunResult R = Run({"/killpassive"});
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    EXPECT_EQ(KilledTags(), C.Killed);
    // The sample has five areas: two kills leave 3, one leaves 4, and none leaves 5, in which case
    // the file is not stored at all.
    EXPECT_EQ(AreaNames().size(), 5 - C.Killed.size());
    if (C.Killed.empty()) {
      EXPECT_TRUE(Has(R, "no need to store [fastecho.cfg] because it have no changes."));
    }
  }
}

TEST_P(AreaJobsTest, CheckKilledRemovesListedAreasInAnyCaseWhateverTheFilters) {
  // These filters would hold back both passive areas from /killpassive: neither is in group B, and
  // "." matches any name. The areas listed below must go all the same.
  Prepare("IncludeGroups B\r\nExcludeArea .\r\n");
  PutKilled({"ru.msg", "Ru.Passive", "RU.GONE"});
  const std::string Db = ReadFileBytes(File("torv.dat"));
  tRunResult R = Run({"/checkkilled"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_TRUE(Has(R, ".killed area [RU.MSG] removed;")) << R.Output;
  EXPECT_TRUE(Has(R, ".killed area [RU.PASSIVE] removed;"));
  // RU.OLD is passive but not listed, so /checkkilled alone leaves it. RU.GONE is listed but not
  // configured, which is no error.
  EXPECT_EQ(AreaNames(), (std::vector<std::string>{"RU.TEST", "RU.SQUISH", "RU.OLD"}));
  // Equal bytes mean that the entries keep their kill times and that RU.GONE stays listed for a
  // later run.
  EXPECT_EQ(ReadFileBytes(File("torv.dat")), Db);
}

TEST_P(AreaJobsTest, KillPassiveThenRecreatedAreaIsRemovedByCheckKilled) {
  Prepare();
  ASSERT_EQ(Run({"/killpassive"}).ExitCode, 0);
  // Cfg still holds all five areas, as the run changed the file and not this copy. Writing it back
  // thus returns the other passive area too, and the second run has to remove both.
  Cfg.Areas[3].Name = "Ru.Passive";  // FastEcho made it again from incoming mail
  Cfg.Areas[3].Passive = false;
  WriteFeCfgFile(File("fastecho.cfg"), Cfg);
  tRunResult R = Run({"/killpassive", "/checkkilled"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  // The message shows the name as fastecho.cfg spells it, not as the database lists it.
  EXPECT_TRUE(Has(R, ".killed area [Ru.Passive] removed;")) << R.Output;
  EXPECT_EQ(AreaNames(), (std::vector<std::string>{"RU.TEST", "RU.SQUISH", "RU.MSG"}));
  // Each tag is still there once, although both areas were removed a second time.
  EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.OLD", "RU.PASSIVE"}));
}

TEST_P(AreaJobsTest, RunWithoutChangesLeavesFastEchoCfgUntouched) {
  Prepare("CreateFlag fe.now\r\n");
  struct utimbuf Old = {1000000000, 1000000000};
  // An old time is set because a rewrite with the same bytes would pass the comparison of
  // contents. Only the changed time would give it away.
  ASSERT_EQ(utime(File("fastecho.cfg").c_str(), &Old), 0);
  const std::string Before = ReadFileBytes(File("fastecho.cfg"));
  tRunResult R = Run({"/checkkilled", "/CHECKKILLED"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_TRUE(Has(R, "no need to store [fastecho.cfg] because it have no changes.")) << R.Output;
  EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")), Before);
  struct stat St;
  ASSERT_EQ(stat(File("fastecho.cfg").c_str(), &St), 0);
  EXPECT_EQ(St.st_mtime, 1000000000);
  EXPECT_EQ(ReadFileBytes(File("torv.dat")).size(), 30u);  // the database is written on every run
  EXPECT_FALSE(std::filesystem::exists(File("fe.now")));
}

TEST_P(AreaJobsTest, ExitCodesAndWhatEachRunLeaves) {
  // Each case starts from a prepared tree in which Setup spoils one thing. The lambdas belong to a
  // class derived from AreaJobsTest but get a plain AreaJobsTest&, through which protected members
  // are out of reach, so the fixture makes File public.
  struct tCase {
    const char* Name;
    std::vector<std::string> Args;
    std::function<void(AreaJobsTest&)> Setup;
    int Code;
    std::string Message;
    bool CfgKept;  // fastecho.cfg has its old bytes
    const char* Db;  // torv.dat afterwards: "same", "none" or "killed" (holds both passive areas)
    std::string Detail = {};  // the start of the line right after Message: which file, what is wrong
  };
  // 4 + 26 = 30 bytes, the size of an empty database, so it is the signature and not the length
  // that gets this refused.
  const std::string BadDb = "TORV" + std::string(26, '\0');
  // Keeps the right signature but only 20 bytes, to reach the check after the signature.
  const std::string CutDb = EncodeDatabase(tKilledAreaList(), tNotifyLists()).substr(0, 20);
  // The wrong key comes after a job that has already run: its kills are in torv.dat, yet
  // fastecho.cfg keeps its old bytes.
  const tCase Cases[] = {
      {"no arguments", {}, [](AreaJobsTest&) {}, 1, "... aborted!", true, "none"},
      {"wrong key after a job", {"/killpassive", "killpassive"}, [](AreaJobsTest&) {}, 200,
       "wrong key [killpassive] in command line!", true, "killed"},
      {"wrong signature", {"/killpassive"}, [&](AreaJobsTest& T) { PutFile(T.File("torv.dat"), BadDb); },
       252, "invalid database [./torv.dat]. you must remove it!", true, "same",
       "[./torv.dat]: it does not start with \"toRV\", so it is no database of torv\r\n"},
      {"database cut short", {"/killpassive"}, [&](AreaJobsTest& T) { PutFile(T.File("torv.dat"), CutDb); },
       252, "invalid database [./torv.dat]. you must remove it!", true, "same",
       "[./torv.dat]: it is cut short or damaged\r\n"},
      {"no fastecho.cfg", {"/killpassive"}, [](AreaJobsTest& T) { std::filesystem::remove(T.File("fastecho.cfg")); },
       254, "cannot load [fastecho.cfg]", true, "none", "[fastecho.cfg]: no such file\r\n"},
      {"fastecho.cfg cut short", {"/killpassive"},
       [](AreaJobsTest& T) { std::filesystem::resize_file(T.File("fastecho.cfg"), 5000); }, 254,
       "cannot load [fastecho.cfg]", true, "none", "[fastecho.cfg]: the file is cut short"},
      {"database is a pipe", {"/killpassive"},
       [](AreaJobsTest& T) { ASSERT_EQ(mkfifo(T.File("torv.dat").c_str(), 0600), 0); }, 252,
       "cannot read database [./torv.dat]", true, "pipe"},
      {"fastecho.cfg is a pipe", {"/killpassive"},
       [](AreaJobsTest& T) {
         // mkfifo fails on a name that exists, so the prepared file has to go first. torv.dat
         // needs no such step, as the loop below removes it before Prepare.
         std::filesystem::remove(T.File("fastecho.cfg"));
         ASSERT_EQ(mkfifo(T.File("fastecho.cfg").c_str(), 0600), 0);
       },
       254, "cannot load [fastecho.cfg]", true, "none", "[fastecho.cfg]: not a plain file\r\n"},
      {"control file is a directory", {"/killpassive"},
       [](AreaJobsTest& T) {
         std::filesystem::remove(T.File("torv.ctl"));
         std::filesystem::create_directory(T.File("torv.ctl"));
       },
       255, "configuration file [" + std::string(getenv("TORV_BUILD_DIR")) + "/torv.ctl] is NOT found", true,
       "none"},
      {"database cannot be stored", {"/killpassive"},
       [](AreaJobsTest& T) {
         // The line goes before the tree's own settings so that it is the one that counts. Nothing
         // can be created under /proc, even by root, so the store fails for any user.
         PutFile(T.File("torv.ctl"), "TorvDataBase /proc/torv-test/torv.dat\r\n" + std::string(kJobTreeCtl));
       },
       254, "cannot store [/proc/torv-test/torv.dat]", true, "none",
       "[/proc/torv-test/torv.dat] is kept as it was; writing its new contents failed: "},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Clears away the pipe or directory an earlier case left under these names, before Prepare
    // writes there. Opening a pipe without a reader for writing would block.
    for (const char* Name : {"torv.dat", "fastecho.cfg", "torv.ctl"}) std::filesystem::remove(File(Name));
    Prepare();
    C.Setup(*this);
    std::string WantDb = C.Db;
    auto IsPipe = [&](const char* Name) {
      return std::filesystem::status(File(Name)).type() == std::filesystem::file_type::fifo;
    };
    // Found out before anything is read, since reading a pipe that has no writer would hang the
    // test.
    const bool CfgPipe = IsPipe("fastecho.cfg"), DbPipe = IsPipe("torv.dat");
    const std::string Cfg = CfgPipe ? "" : ReadFileBytes(File("fastecho.cfg"));
    const std::string Db = DbPipe ? "" : ReadFileBytes(File("torv.dat"));
    tRunResult R = Run(C.Args);
    EXPECT_EQ(R.ExitCode, C.Code) << R.Output;
    EXPECT_TRUE(Has(R, C.Message)) << R.Output;
    if (!C.Detail.empty()) {
      // Detail has to follow directly on the Message line. It carries its own line end where the
      // whole line is fixed and leaves it out where the rest may vary.
      EXPECT_NE(R.Output.find("\r\n" + C.Message + "\r\n" + C.Detail), std::string::npos) << R.Output;
    }
    if (CfgPipe) {
      EXPECT_TRUE(IsPipe("fastecho.cfg"));
    } else {
      EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")) == Cfg, C.CfgKept);
    }
    if (WantDb == "pipe") {
      EXPECT_TRUE(IsPipe("torv.dat"));
    } else if (WantDb == "none") {
      EXPECT_FALSE(std::filesystem::exists(File("torv.dat")));
    } else if (WantDb == "same") {
      EXPECT_EQ(ReadFileBytes(File("torv.dat")), Db);
    } else {
      EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.OLD", "RU.PASSIVE"}));
    }
    EXPECT_FALSE(std::filesystem::exists(File("sem/febusy.0")));
  }
}

TEST_P(AreaJobsTest, FailedConfigStoreIsReportedAndTheDatabaseStillStored) {
  Prepare("CreateFlag fe.now\r\n");
  const std::string Cfg = ReadFileBytes(File("fastecho.cfg"));
  // Denies others writing but not reading, so torv can still load the configuration and fails only
  // when it comes to store it. The holder stays until the test ends.
  tShareHolder Holder(File("fastecho.cfg"), kAccessRead + kDenyWrite);
  ASSERT_TRUE(Holder.Holding());
  tRunResult R = Run({"/killpassive"});
  EXPECT_EQ(R.ExitCode, 254) << R.Output;
  std::size_t Storing = R.Output.find("\r\nstoring [fastecho.cfg]... \r\ncannot store [fastecho.cfg]\r\n");
  ASSERT_NE(Storing, std::string::npos) << R.Output;
  // Another program's open is a refusal, not a failure of the system's: no
  // system error text follows.
  EXPECT_NE(R.Output.find("cannot store [fastecho.cfg]\r\n[fastecho.cfg] is kept as it was\r\n"), std::string::npos)
      << R.Output;
  // Searched from the failed store onward, so that a "done!" printed earlier does not count.
  EXPECT_EQ(R.Output.find("done!", Storing), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(File("fe.now")));
  EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")), Cfg);
  // The kills are recorded although the areas are still configured, so a later /checkkilled can
  // remove them.
  EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.OLD", "RU.PASSIVE"}));
}

TEST_P(AreaJobsTest, BusyFlagOfAnotherProcessIsWaitedForAndNeverRemoved) {
  Prepare();
  std::filesystem::create_directories(File("sem"));
  for (bool Release : {true, false}) {
    SCOPED_TRACE(Release ? "holder goes away" : "run stopped while waiting");
    // Made anew in each round, because the run that gets the flag in the first round removes it.
    PutFile(File("sem/febusy.0"), "");
    // This process holds the flag open, as FastEcho would, unknown to torv.
    int Fd = open(File("sem/febusy.0").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    tChildProcess Torv;
    // Fd was opened close-on-exec, so the child does not inherit it. Otherwise closing it here
    // would leave the flag open in torv itself.
    ASSERT_TRUE(Torv.Start(TorvBinary(), {"/checkkilled"}, Dir.Path()));
    // Only after this line is the run known to be waiting. Releasing the flag or sending the
    // signal sooner could miss the wait altogether.
    ASSERT_TRUE(Torv.WaitForOutput("busy flag [sem\\febusy.0] is held by another process, waiting..."));
    if (Release) {
      close(Fd);
    } else {
      Torv.SendSignal(SIGTERM);
    }
    tRunResult R = Torv.Wait();
    // Closed only after the run has ended, so the flag is held during the whole stop and the run
    // has no chance to take it.
    if (!Release) close(Fd);
    EXPECT_EQ(R.ExitCode, Release ? 0 : 255) << R.Output;
    // A run that never held the flag leaves the other process's flag in place.
    EXPECT_EQ(std::filesystem::exists(File("sem/febusy.0")), !Release);
  }
}

// TEST_P bodies run only through this: once for each entry of kAreaModels, with AreaModelName
// giving the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Models, AreaJobsTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
