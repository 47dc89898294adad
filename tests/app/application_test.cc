// tApplication in the test process: which jobs the command line selects, the
// abort codes, stop requests, the end-of-run messages and record ageing.
#include "app/application.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "app/busy_flag.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "support/scratch_dir.h"
#include "util/dates.h"
#include "util/files.h"
#include "support/fake_env.h"

namespace torv {

namespace {

const tLocalTime kNow{2026, 3, 7, 21, 5, 9, 0};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Env.SetLocalNow(kNow);
    // Jobs run on an empty configuration; whatever they make lands here.
    OldDir = std::filesystem::current_path();
    std::filesystem::current_path(Dir.Path());
  }
  void TearDown() override {
    std::filesystem::current_path(OldDir);
    SetProcessArguments(0, nullptr);
  }
  void SetArgs(const std::vector<std::string>& Args) {
    Storage = Args;
    Storage.insert(Storage.begin(), "torv");
    Argv.clear();
    for (const std::string& S : Storage) Argv.push_back(S.c_str());
    SetProcessArguments(static_cast<int>(Argv.size()), Argv.data());
  }
  // Runs Dispatch on a fresh application logging in debug mode; returns the
  // abort code, or -1 when the run was not aborted.
  int Dispatch(const std::vector<std::string>& Args) {
    SetArgs(Args);
    int Code = -1;
    try {
      tApplication App(CurrentEnv());
      App.Report().UseLogFile(std::make_unique<tLog>(CurrentEnv(), LogPath(), "TORV", lmDebug));
      tOptions O;
      O.DataBaseName = Dir / "TORV.dat";
      App.UseOptions(std::move(O));
            App.UseDataBase({}, {});
      App.TakeModifiers();
      App.Dispatch();
    } catch (const tAbortRun& A) {
      Code = A.Code;
    }
    return Code;
  }
  std::string LogPath() const { return Dir / "torv.log"; }
  std::string LogText() const { return ReadFileBytes(LogPath()); }
  tInstalledFakeEnv Env;
  tScratchDir Dir;
  std::filesystem::path OldDir;
  std::vector<std::string> Storage;
  std::vector<const char*> Argv;
};

TEST_F(ApplicationTest, OnlyWholeSwitchNamesIgnoringCaseAreKeys) {
  struct tCase {
    std::vector<std::string> Args;
    const char* WrongKey;  // the argument refused; nullptr when every one is accepted
  };
  const tCase Cases[] = {
      {{"/scanx"}, "/scanx"},
      {{"scan"}, "scan"},
      {{"/"}, "/"},
      {{"/link", "/bogus", "/Bad"}, "/Bad"},  // the tag is taken whatever it looks like
      {{"/unlink", "ECHO", "/killpassivex"}, "/killpassivex"},
      {{"/LiNk"}, nullptr},  // the last argument: empty tag
      {{"/link", "/bogus"}, nullptr},
      {{"/UNLINK", "/bogus"}, nullptr},
      {{"/SCAN"}, nullptr},
      {{"/KillPassive"}, nullptr},
      {{"/rename"}, nullptr},
      {{"/CHECKKILLED"}, nullptr},
      {{"/notifyLinks"}, nullptr},
      {{"/NotifyArea"}, nullptr},
      // The modifiers are taken out of the line before the jobs see it.
      {{"/DryRun", "/scanx"}, "/scanx"},
      {{"/unlink", "/dryrun", "ECHO", "/bogus"}, "/bogus"},
      {{"/showpasswords", "/link", "/DRYRUN", "/bogus"}, nullptr},
      {{"/dryrunx"}, "/dryrunx"},
  };
  for (const tCase& C : Cases) {
    std::string Joined;
    for (const std::string& A : C.Args) Joined += A + " ";
    SCOPED_TRACE(Joined);
    std::remove(LogPath().c_str());
    int Code = Dispatch(C.Args);
    std::string Log = LogText();
    if (C.WrongKey != nullptr) {
      EXPECT_EQ(Code, 200);
      EXPECT_NE(Log.find(std::string("! 07 Mar 21:05:09 TORV wrong key [") + C.WrongKey +
                         "] in command line!\r\n! 07 Mar 21:05:09 TORV ... aborted!\r\n"),
                std::string::npos)
          << Log;
    } else {
      EXPECT_NE(Code, 200);
      EXPECT_EQ(Log.find("wrong key"), std::string::npos) << Log;
    }
  }
}

TEST_F(ApplicationTest, StopRequestAbortsWith255BeforeTheNextJob) {
  Env.RequestStop(SIGTERM);
  ASSERT_TRUE(StopRequested(CurrentEnv()));
  EXPECT_EQ(Dispatch({"/scan", "/scan"}), 255);
  EXPECT_EQ(LogText(), "! 07 Mar 21:05:09 TORV stop requested by signal [15]\r\n! 07 Mar 21:05:09 TORV ... aborted!\r\n");
  EXPECT_TRUE(SleepUnlessStopped(CurrentEnv(), 60000));  // a wait is cut short at once
}

TEST_F(ApplicationTest, StopAfterAChangeStillStoresTheConfig) {
  // Jobs may already have moved or deleted base files for the changes in the
  // model; a stop must not leave fastecho.cfg pointing at the old state.
  int Code = -1;
  {
    tApplication App(CurrentEnv());
    App.Report().UseLogFile(std::make_unique<tLog>(CurrentEnv(), LogPath(), "TORV", lmCalm));
    tOptions O;
    O.FastEchoConfig = Dir / "fastecho.cfg";
    App.UseOptions(std::move(O));
    App.Areas().MarkChanged();
    try {
      Env.RequestStop(SIGTERM);
      App.CheckStop();
    } catch (const tAbortRun& A) {
      Code = A.Code;
    }
    Code = App.Finish(Code);
  }
  EXPECT_EQ(Code, 255);
  EXPECT_TRUE(FileExists(CurrentEnv(), Dir / "fastecho.cfg"));
  EXPECT_EQ(LogText(), "! 07 Mar 21:05:09 TORV stop requested by signal [15]\r\n! 07 Mar 21:05:09 TORV ... aborted!\r\n"
                       "! 07 Mar 21:05:09 TORV storing [" + Dir / "fastecho.cfg" +
                       "]... \r\n! 07 Mar 21:05:09 TORV done!\r\n");
}

TEST_F(ApplicationTest, AbortRemovesBusyFlagAndSkipsStoring) {
  std::string Flag = Dir / "sem/febusy.0";
  TakeBusyFlag(CurrentEnv(), Flag);
  ASSERT_TRUE(FileExists(CurrentEnv(), Flag));
  int Code = -1;
  {
    tApplication App(CurrentEnv());
    App.Report().UseLogFile(std::make_unique<tLog>(CurrentEnv(), LogPath(), "TORV", lmCalm));
    App.Areas().MarkChanged();
    tOptions O;
    O.CreateFlag = Dir / "created.flg";
    App.UseOptions(std::move(O));
    try {
      App.Abort(254);
    } catch (const tAbortRun& A) {
      Code = A.Code;
    }
    // The flag stays until the run is finished.
    EXPECT_TRUE(FileExists(CurrentEnv(), Flag));
    Code = App.Finish(Code);
  }
  EXPECT_EQ(Code, 254);
  EXPECT_FALSE(FileExists(CurrentEnv(), Flag));
  EXPECT_TRUE(BusyFlagPath().empty());
  EXPECT_FALSE(FileExists(CurrentEnv(), Dir / "created.flg"));
  EXPECT_EQ(LogText(), "! 07 Mar 21:05:09 TORV ... aborted!\r\n");
}

TEST_F(ApplicationTest, NormalEndStoresChangedConfigMakesCreateFlagAndDropsBusyFlag) {
  std::string Flag = Dir / "febusy.0";
  TakeBusyFlag(CurrentEnv(), Flag);
  {
    tApplication App(CurrentEnv());
    App.Report().UseLogFile(std::make_unique<tLog>(CurrentEnv(), LogPath(), "TORV", lmNormal));
    tOptions O;
    O.FastEchoConfig = Dir / "fastecho.cfg";
    O.CreateFlag = Dir / "flags/torv.flg";
    App.UseOptions(std::move(O));
    App.Areas().MarkChanged();
    EXPECT_EQ(App.Finish(0), 0);
  }
  EXPECT_FALSE(FileExists(CurrentEnv(), Flag));
  EXPECT_TRUE(FileExists(CurrentEnv(), Dir / "flags/torv.flg"));
  EXPECT_EQ(LogText(), "! 07 Mar 21:05:09 TORV storing [" + Dir / "fastecho.cfg" +
                           "]... \r\n! 07 Mar 21:05:09 TORV done!\r\n");
}

TEST_F(ApplicationTest, AgedKilledAreasAreDroppedAtTheEnd) {
  const std::int32_t Now = NowUnix(CurrentEnv());
  struct tCase {
    std::int32_t Deny;
    std::int32_t Age;  // seconds before now (negative: in the future)
    bool Kept;
  };
  const tCase Cases[] = {
      {100, 99, true}, {100, 100, false}, {100, 0, true},      {100, -99, true},
      {100, -100, false}, {0, 0, false},  {-5, 1000, false}, {666, 665, true},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Deny) + " " + std::to_string(C.Age));
    tApplication App(CurrentEnv());
    tOptions O;
    O.DenyCreateTime = C.Deny;
    O.DataBaseName = Dir / "TORV.dat";
    App.UseOptions(std::move(O));
        App.UseDataBase({}, {});
    App.Jobs().KilledAreas.Add("AREA", Now - C.Age);
    App.DropAgedKilledAreas();
    EXPECT_EQ(App.Jobs().KilledAreas.Count(), C.Kept ? 1u : 0u);
  }
}

// The platform a run is built with is the one its stores go through, whatever
// platform is installed: a write fault of an uninstalled fake fails the
// database's store, and the same run on the real platform stores it.
TEST(ApplicationPlatform, TheRunStoresThroughThePlatformItWasBuiltWith) {
  ASSERT_EQ(&CurrentEnv(), &PosixEnv());
  struct tCase {
    bool Fake;
    int Code;
    bool Stored;
  };
  const tCase Cases[] = {{true, 254, false}, {false, 0, true}};
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Fake ? "fake" : "real");
    tScratchDir Dir;
    tFakeEnv Fake;
    Fake.FailWrites(1, 1000, "TORV.dat");
    {
      tApplication App(C.Fake ? static_cast<tEnv&>(Fake) : PosixEnv());
      tOptions O;
      O.DataBaseName = Dir / "TORV.dat";
      App.UseOptions(std::move(O));
      App.UseDataBase({}, {});
      EXPECT_EQ(App.Finish(0), C.Code);
    }
    EXPECT_EQ(FileExists(PosixEnv(), Dir / "TORV.dat"), C.Stored);
    EXPECT_EQ(Fake.Calls().Writes > 0, C.Fake);
  }
}

TEST(SortedStringList, AscendingByteOrderWithoutDuplicates) {
  tSortedStringList L;
  for (const char* S : {"b", "B", "a", "\xE0", "b", "ab"}) L.Insert(S);
  std::vector<std::string> Got;
  for (const tShortString& S : L) Got.push_back(S.str());
  EXPECT_EQ(Got, (std::vector<std::string>{"B", "a", "ab", "b", "\xE0"}));
  EXPECT_FALSE(L.Insert("ab"));
  EXPECT_TRUE(L.Contains("\xE0"));
  EXPECT_FALSE(L.Contains("c"));
}

// The usage text comes from the job table: a line per job after the
// synopsis, each job's switch starting exactly one line.
TEST(UsageTextTest, HasALinePerJob) {
  const std::string Text = UsageText();
  std::vector<std::string> Lines;
  for (std::size_t At = 0; At < Text.size();) {
    const std::size_t End = Text.find("\r\n", At);
    ASSERT_NE(End, std::string::npos) << "every line ends in CR LF";
    Lines.push_back(Text.substr(At, End - At));
    At = End + 2;
  }
  // /check and the area chores are jobs beyond the usage text, which stays
  // as it always was; --help lists them.
  std::vector<std::string_view> Jobs = JobSwitches();
  for (const char* Beyond : {"/CHECK", "/KILL", "/KILLLIST", "/UNLINKLONELY", "/KILLIDLE", "/ECHOLIST"}) {
    SCOPED_TRACE(Beyond);
    ASSERT_EQ(std::count(Jobs.begin(), Jobs.end(), Beyond), 1);
    Jobs.erase(std::find(Jobs.begin(), Jobs.end(), Beyond));
    std::string Switch(Beyond);
    for (char& C : Switch) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    EXPECT_EQ(Text.find("\r\n" + Switch + " "), std::string::npos);
    EXPECT_NE(HelpText().find("\r\n" + Switch + " "), std::string::npos);
  }
  ASSERT_EQ(Lines.size(), Jobs.size() + 1);
  EXPECT_EQ(Lines[0].rfind("usage: torv.exe", 0), 0u);
  for (std::string_view Job : Jobs) {
    SCOPED_TRACE(std::string(Job));
    std::string Switch(Job);
    for (char& C : Switch) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    int Starts = 0;
    for (std::size_t N = 1; N < Lines.size(); ++N) {
      if (Lines[N].rfind(Switch + " ", 0) == 0) ++Starts;
    }
    EXPECT_EQ(Starts, 1);
  }
}

}  // namespace

}  // namespace torv
