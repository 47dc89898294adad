// /dryrun from outside: a dry run leaves every file of a tree as it was (bytes
// and times; no file or folder more or less) and shows what the real run then
// does; the repairs of a killed run it only foretells; the modifiers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/area_database.h"
#include "app/message_preview.h"
#include "app/rewrite_record.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/job_tree.h"
#include "support/share_holder.h"
#include "util/dates.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

// Every folder of the tree, and every file with its bytes and modification
// time, by path; the log is left out (a dry run writes it), and the file
// Besides.
std::map<std::string, std::string> TreeState(const std::string& Root, const std::string& Besides = "torv.log") {
  std::map<std::string, std::string> State;
  for (const auto& E : fs::recursive_directory_iterator(Root)) {
    const std::string Rel = fs::relative(E.path(), Root).string();
    if (Rel == "torv.log" || Rel == Besides) continue;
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

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> L;
  std::size_t Start = 0;
  for (std::size_t End; (End = Text.find("\r\n", Start)) != std::string::npos; Start = End + 2) {
    L.push_back(Text.substr(Start, End - Start));
  }
  return L;
}

bool Has(const tRunResult& R, const std::string& Line) {
  return R.Output.find("\r\n" + Line + "\r\n") != std::string::npos;
}

// The lines of a run's output that say what its jobs did, in order, with the
// serial of a new base path (/link) made neutral. A dry run's previews, its
// "would ..." lines and its summary are left out, and so are the store lines
// at the end, where a dry run says "would store".
std::string NeutralSerials(std::string L) {
  auto Hex = [](char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'); };
  for (std::size_t I = 0; I + 9 <= L.size(); ++I) {
    if (L[I] != '\\' || !std::all_of(L.begin() + I + 1, L.begin() + I + 9, Hex)) continue;
    if (I + 9 < L.size() && std::isalnum(static_cast<unsigned char>(L[I + 9]))) continue;
    L.replace(I + 1, 8, "SERIAL");
  }
  return L;
}

std::vector<std::string> JobLines(const tRunResult& R) {
  std::vector<std::string> Out;
  bool InMessage = false, InSummary = false;
  for (const std::string& L : Lines(R.Output)) {
    if (L.rfind("==== message to be written into", 0) == 0) InMessage = true;
    if (L.rfind("dry run summary", 0) == 0) InSummary = true;
    const bool Skip = InMessage || InSummary || L == kDryRunNote || L.find("would ") != std::string::npos ||
                      L.rfind("storing [", 0) == 0 || L.rfind("written as msg #", 0) == 0 || L.rfind("no need to store", 0) == 0;
    if (L == "==== end of message ====") InMessage = false;
    if (!Skip) Out.push_back(NeutralSerials(L));
  }
  // The "done!" of the store.
  if (!Out.empty() && R.Output.find("\r\nstoring [") != std::string::npos) Out.pop_back();
  return Out;
}

const char kJobsCtl[] =
    "FromAddr 2:5020/10\r\n"
    "MatchStr \"Area ([^ ]+) is not|\\0\"\r\n"
    "RemoveBase Yes\r\n"
    "KillScannedMsg Yes\r\n"
    "RenameAreas new\\@AreaPath\r\n"
    "NotifyTemplate links.tpl\r\n"
    "NotifyAreaTemplate area.tpl\r\n"
    "NotifyArea RU.SQ\r\n"
    "CreateFlag flags\\fe.now\r\n";

class DryRunTest : public tJobTreeModelTest {
 protected:
  // The tree every job has work in: a reply killing RU.JAM and a letter in
  // the netmail folder, bases for the local areas (RU.NET has none), templates.
  void PrepareJobs() {
    Prepare(kJobsCtl);
    PutFile(File("links.tpl"), "Hello @dname,\r\n@BeginArea\r\n* @AreaName (@AreaDesc)\r\n@EndArea\r\n"
                               "@AreaCount areas\r\n");
    PutFile(File("area.tpl"), "Killed:\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
    for (const char* Spec : {"Jjam/rujam", "Ssq/rusq", "Fmsg/rumsg", "Ssq/point", "Jjam/nolink"}) {
      MakeBase(Spec[0] + File(Spec + 1));
    }
    PutNetmail(NetmailSpec(),
               {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", "Re: areafix", "Area RU.JAM is not here\r", 0, ""});
    PutNetmail(NetmailSpec(), {"Friend", "2:5020/20", "Ivan Petrov", "2:5020/1", "hi", "Hello\r", 0, ""});
  }
  const std::vector<std::string> Jobs = {"/scan", "/unlink", "RU.MSG", "/unlink", "RU.POINT", "/link", "RU.PASS",
                                         "/link", "RU.NEW.ONE", "/rename", "/notifylinks", "/notifyarea"};
};

TEST_P(DryRunTest, ChangesNoByteAndShowsWhatTheRealRunThenDoes) {
  PrepareJobs();
  std::vector<std::string> DryArgs = Jobs;
  DryArgs.insert(DryArgs.begin() + 5, "/DryRun");  // anywhere on the line
  const auto Before = TreeState(Dir.Path());
  const tRunResult Dry = Run(DryArgs);
  EXPECT_EQ(TreeState(Dir.Path()), Before);
  EXPECT_NE(Dry.Output.find("(c) 2026 the Torvane developers\r\n" + std::string(kDryRunNote) + "\r\n"),
            std::string::npos)
      << Dry.Output;
  const std::vector<std::string> Log = Lines(ReadFileBytes(File("torv.log")));
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log[0].substr(Log[0].find(" TORV ") + 6), kDryRunNote);
  // The AreaFix requests are shown with their passwords masked.
  EXPECT_NE(Dry.Output.find("To:      AreaFix (2:5020/30.5)\r\nSubject: " + std::string(kMaskedSecret)),
            std::string::npos);
  EXPECT_EQ(Dry.Output.find("DOWN2"), std::string::npos);
  EXPECT_EQ(Dry.Output.find("UPPASS"), std::string::npos);
  for (const char* Line : {"  kill        [RU.JAM]", "  unlink      [RU.MSG] made pass-through",
                           "  unlink      [RU.POINT]: AreaFix request \"-RU.POINT\" to 2:5020/30.5",
                           "  link        [RU.NEW.ONE]: AreaFix request \"+RU.NEW.ONE\" to 2:5020/10",
                           "  rename      [RU.SQ] [sq\\rusq] -> [new\\RU\\SQ]", "  notice      to 2:5020/20, 1 area",
                           "  notice      to 2:5020/30.5, 1 area", "  announce    in [RU.SQ], 1 area",
                           "  erase base  [Jjam\\rujam]", "  erase base  [Fmsg\\rumsg\\]",
                           "  delete      msg #3 of [Fnetmail\\]", "  delete      msg #2 of [Fnetmail\\]",
                           "  store       [fastecho.cfg]", "  create      [flags\\fe.now]", "exit code 0"}) {
    EXPECT_TRUE(Has(Dry, Line)) << Line << "\n" << Dry.Output;
  }

  const tRunResult Real = Run(Jobs);
  EXPECT_EQ(Dry.ExitCode, 0);
  EXPECT_EQ(Real.ExitCode, 0) << Real.Output;
  // The same kills, links, moves, refusals and notices, in the same order.
  EXPECT_EQ(JobLines(Dry), JobLines(Real));
  // Each message under the number the preview showed.
  std::vector<std::string> Shown, Stored;
  for (const std::string& L : Lines(Dry.Output)) {
    if (L.rfind("Number:  #", 0) == 0) Shown.push_back(L.substr(10, L.find(' ', 10) - 10));
  }
  for (const std::string& L : Lines(Real.Output)) {
    if (L.rfind("written as msg #", 0) == 0) Stored.push_back(L.substr(16, L.find(' ', 16) - 16));
  }
  EXPECT_EQ(Shown, (std::vector<std::string>{"4", "5", "6", "7", "2"}));
  EXPECT_EQ(Shown, Stored);
  EXPECT_EQ(KilledTags(), std::vector<std::string>{"RU.JAM"});
  EXPECT_TRUE(fs::exists(File("new/RU/SQ.sqd")));
  EXPECT_TRUE(fs::exists(File("new/RU/PASS.sqd")));
  EXPECT_FALSE(fs::exists(File("jam/rujam.jhr")));
  EXPECT_FALSE(fs::exists(File("netmail/3.msg")));  // scanned, deleted
  EXPECT_TRUE(fs::exists(File("flags/fe.now")));
  // Every message the real run wrote was shown, its text as it is stored.
  std::vector<std::string> Written;
  for (const tTestNetmail& M : ReadAll(NetmailSpec())) Written.push_back(M.Body);
  const std::vector<tTestNetmail> Area = ReadAll("S" + File("new/RU/SQ"));
  ASSERT_EQ(Area.size(), 2u);  // the base's own message, the announcement
  Written.push_back(Area[1].Body);
  EXPECT_EQ(Written.size(), 2u + 2u + 1u);  // the requests, the notices, the announcement
  for (const std::string& Body : Written) {
    EXPECT_NE(Dry.Output.find(ShowableText(Body)), std::string::npos) << Body;
  }
}

TEST_P(DryRunTest, RepairsOfAKilledRunAreOnlyForetold) {
  // What a killed run left: a journal whose move was not stored and an erase
  // still to make, a half-written fastecho.cfg beside the copy of the old one,
  // a temporary file of a store.
  Prepare();
  MakeBase("J" + File("new/rujam"));
  MakeBase("J" + File("jam/killed"));
  MakeBase("S" + File("sq/rusq"));  // RU.SQ: a base at both paths
  MakeBase("S" + File("new/rusq"));
  tKilledAreaList Killed;
  tNotifyLists Lists;
  Killed.Add("RU.KILLED", NowUnix(CurrentEnv()));
  PutFile(File("torv.dat"), EncodeDatabase(Killed, Lists));
  tRunJournal J;
  J.Moves = {{"RU.JAM", 'J', "jam\\rujam", "new\\rujam"}, {"RU.SQ", 'S', "sq\\rusq", "new\\rusq"}};
  J.Erases = {{"RU.KILLED", "Jjam\\killed"}};
  PutFile(File("torv.dat.journal"), EncodeJournal(J));
  const std::string Good = GetFile(File("fastecho.cfg"));
  const std::string New = Good.substr(0, Good.size() / 2) + std::string(Good.size(), 'x');
  PutFile(File("fastecho.cfg"), New.substr(0, Good.size()));  // the rewrite cut short
  PutFile(File("torv.dat.cfgcopy"), Good);
  PutFile(File("torv.dat.cfgnew"), EncodeRewriteRecord(New));
  const std::string Leftover = ".fastecho.cfg.4100000.1.tmp";
  PutFile(File(Leftover), "part");
  fs::last_write_time(File(Leftover), fs::file_time_type::clock::now() - std::chrono::hours(1));

  const auto Before = TreeState(Dir.Path());
  const tRunResult Dry = Run({"/dryrun", "/unlink"});
  EXPECT_EQ(TreeState(Dir.Path()), Before);
  const tRunResult Real = Run({"/unlink"});
  EXPECT_EQ(Dry.ExitCode, 253) << Dry.Output;  // the base at both paths, as the real run says
  EXPECT_EQ(Real.ExitCode, 253) << Real.Output;
  // Each step the dry run foretells is the real run's.
  const struct {
    std::string Foretold, Done;
  } Steps[] = {
      {"!would restore [fastecho.cfg] from [./torv.dat.cfgcopy]: its rewrite in place was interrupted",
       "!restoring [fastecho.cfg] from [./torv.dat.cfgcopy]: its rewrite in place was interrupted"},
      {"would remove [" + Leftover + "], left by an interrupted run",
       "removed [" + Leftover + "], left by an interrupted run"},
      {"would repair what an interrupted run left, as [./torv.dat.journal] says...",
       "repairing what an interrupted run left, as [./torv.dat.journal] says..."},
      {"!would move base of area [RU.JAM] back from [new\\rujam] to [jam\\rujam]",
       "!base of area [RU.JAM] moved back from [new\\rujam] to [jam\\rujam]"},
      {"!base of area [RU.SQ] found both at [sq\\rusq] and at [new\\rusq]; both are left as they are",
       "!base of area [RU.SQ] found both at [sq\\rusq] and at [new\\rusq]; both are left as they are"},
      {"!would erase base [Jjam\\killed] of a killed area", "!erasing base [Jjam\\killed] of a killed area"},
  };
  for (const auto& S : Steps) {
    EXPECT_TRUE(Has(Dry, S.Foretold)) << S.Foretold << "\n" << Dry.Output;
    EXPECT_TRUE(Has(Real, S.Done)) << S.Done << "\n" << Real.Output;
  }
  EXPECT_TRUE(Has(Dry, "  repair      move base of area [RU.JAM] back from [new\\rujam] to [jam\\rujam]"));
  EXPECT_TRUE(fs::exists(File("jam/rujam.jhr")));
  EXPECT_EQ(GetFile(File("fastecho.cfg")), Good);
}

TEST_P(DryRunTest, ModifiersAndTheirRefusals) {
  Prepare();
  MakeBase("S" + File("sq/point"));
  struct tCase {
    std::vector<std::string> Args;
    int Code;
    std::string Shown;  // a line the run prints
    bool Password;      // the AreaFix password is shown
  };
  const tCase Cases[] = {
      {{"/showpasswords", "/unlink", "RU.POINT"}, 200,
       "wrong key [/showpasswords] in command line! it goes with /dryrun only", false},
      {{"/DRYRUN", "/ShowPasswords", "/unlink", "RU.POINT"}, 0, "Subject: DOWN2", true},
      {{"/unlink", "RU.POINT", "/dryrun"}, 0, "Subject: " + std::string(kMaskedSecret) +
                                                  " (an AreaFix password; /showpasswords shows it)", false},
      {{"/dryrun"}, 1, "... aborted!", false},  // nothing else on the line: the usage
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Args[0] + " " + (C.Args.size() > 1 ? C.Args[1] : ""));
    const auto Before = TreeState(Dir.Path());
    const tRunResult R = Run(C.Args);
    EXPECT_EQ(R.ExitCode, C.Code) << R.Output;
    EXPECT_TRUE(Has(R, C.Shown)) << R.Output;
    EXPECT_EQ(R.Output.find("DOWN2") != std::string::npos, C.Password);
    EXPECT_EQ(TreeState(Dir.Path()), Before);
  }
}

TEST_P(DryRunTest, TakesTheBusyFlagButTestsAreaLocksWithoutWaiting) {
  Prepare("NotifyAreaTemplate area.tpl\r\nNotifyArea RU.SQ\r\n");
  PutFile(File("area.tpl"), "Killed:\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
  MakeBase("S" + File("sq/rusq"));
  // FastEcho holds its flag for a while, and another program changes the base.
  PutFile(File("sem/febusy.0"), "");
  const auto Before = TreeState(Dir.Path(), "sem/febusy.0");
  // The base's holder first: a holder started later keeps a copy of its
  // release pipe, and the flag's must end on its own.
  tShareHolder Base(File("sq/rusq.sqd"), kAccessWrite + kDenyWrite);
  ASSERT_TRUE(Base.Holding());
  auto Flag = std::make_unique<tShareHolder>(File("sem/febusy.0"), kAccessWrite + kDenyAll);
  ASSERT_TRUE(Flag->Holding());
  tChildProcess Child;
  ASSERT_TRUE(Child.Start(TorvBinary(), {"/dryrun", "/unlink", "RU.NOLINK", "/notifyarea"}, Dir.Path()));
  ASSERT_TRUE(Child.WaitForOutput("busy flag [sem\\febusy.0] is held by another process, waiting..."));
  Flag.reset();
  const tRunResult R = Child.Wait();
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_TRUE(Has(R, "area [RU.SQ] locked; a real run waits for it")) << R.Output;
  EXPECT_TRUE(Has(R, "  announce    in [RU.SQ], 1 area")) << R.Output;
  EXPECT_EQ(TreeState(Dir.Path(), "sem/febusy.0"), Before);
  EXPECT_FALSE(fs::exists(File("sem/febusy.0")));  // taken over and removed, as a real run does
}

INSTANTIATE_TEST_SUITE_P(Models, DryRunTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
