// torv killed at many moments of a run on a fidoconfig spread over a main file
// and two included files, each holding areas the run kills and bases it moves.
// After each kill and the repair of the next run: the configuration loads, all
// the areas the run killed are gone from every file or none is, every area it
// lists with a local base has that base at its path, every reply whose kills
// are not stored is still in the netmail folder, and nothing of the run is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "areas/fidoconfig_areas.h"
#include "msgbase/base_files.h"
#include "platform/env.h"
#include "support/job_tree.h"
#include "support/read_back.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

constexpr int kAreas = 60;
constexpr int kKilled = 12;  // the first areas of each file in turn are named by replies

std::string Tag(int I) { return "RU.A" + std::to_string(100 + I); }

class FidoConfigCrashTest : public tJobTreeTest {
 protected:
  // The tree in Template: areas spread over config, areas1 and areas2.
  void BuildTemplate() {
    const std::string T = Template.Path();
    fs::create_directories(T + "/msgb/netmail");
    std::string Files[3] = {"Address 2:5020/1\nSysop Ivan Petrov\nLockFile " + T + "/hpt.lock\nMsgBaseDir " + T +
                                "/msgb\nLink Up\nAka 2:5020/10\nAreafixPwd UPPASS\nLink Down\nAka 2:5020/20\n"
                                "NetmailArea NETMAIL " + T + "/msgb/netmail -b Msg\n"
                                "Include " + T + "/areas1\nInclude " + T + "/areas2\n",
                            "# the first included file\r\n", "# the second included file\n"};
    for (int I = 0; I < kAreas; ++I) {
      const std::string Base = T + "/msgb/a" + std::to_string(I);
      Files[I % 3] += "EchoArea " + Tag(I) + " " + Base + " -b Jam 2:5020/10 2:5020/20" + (I % 3 == 1 ? "\r\n" : "\n");
      MakeBaseIn("J" + Base);
    }
    PutFile(T + "/config", Files[0]);
    PutFile(T + "/areas1", Files[1]);
    PutFile(T + "/areas2", Files[2]);
    for (int I = 0; I < kKilled; ++I) {
      PutNetmailIn("F" + T + "/msgb/netmail/", {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", "r",
                                                 "Area " + Tag(I) + " is not available\r", 0, ""});
    }
    PutFile(T + "/torv.ctl", "FidoConfig " + T + "/config\r\nTorvDataBase " + T + "/torv.dat\r\nLogName " + T +
                                 "/torv.log\r\nLog Debug\r\nFromName AreaFix\r\nFromAddr 2:5020/10\r\n"
                                 "MatchStr \"Area ([^ ]+) is not|\\0\"\r\nRemoveBase Yes\r\nKillScannedMsg Yes\r\n"
                                 "RenameAreas " + T + "/new/@AreaName\r\n");
  }
  // The same tree at Dir (every path in it names Template's folder: a copy
  // takes the files, then the paths are rewritten).
  std::string FreshCopy(const std::string& Name) {
    const std::string Dir = Work / Name;
    fs::copy(Template.Path(), Dir, fs::copy_options::recursive);
    for (const char* F : {"config", "areas1", "areas2", "torv.ctl"}) {
      std::string Text = GetFile(Dir + "/" + F);
      for (std::size_t At; (At = Text.find(Template.Path())) != std::string::npos;) {
        Text.replace(At, Template.Path().size(), Dir);
      }
      PutFile(Dir + "/" + F, Text);
    }
    return Dir;
  }
  void MakeBaseIn(const std::string& Spec) {
    PutNetmailIn(Spec, {"Some One", "2:5020/20", "All", "2:5020/1", "mail", "Hello\r", 0, ""});
  }
  void PutNetmailIn(const std::string& Spec, const tTestNetmail& M) { PutNetmail(Spec, M); }

  void ExpectInLine(const std::string& Dir) {
    auto C = NewFidoConfigAreas();
    ASSERT_FALSE(C->Load(CurrentEnv(), Dir + "/config")) << C->ErrorText().str();
    int Gone = 0;
    for (int I = 0; I < kKilled; ++I) Gone += C->FindArea(Tag(I)) == kNoArea;
    EXPECT_TRUE(Gone == 0 || Gone == kKilled) << Gone << " of the killed areas are gone";
    for (tAreaHandle A : C->Areas()) {
      if (C->AreaKind(A) == nullptr) continue;
      EXPECT_TRUE(BaseHasFiles(CurrentEnv(), "J" + C->AreaPath(A).str())) << C->AreaTag(A).str();
    }
    // A reply whose kills are not stored is still there.
    const std::vector<tTestNetmail> Left = ReadAll("F" + Dir + "/msgb/netmail/");
    for (int I = 0; I < kKilled; ++I) {
      if (C->FindArea(Tag(I)) == kNoArea) continue;
      const bool Kept = std::any_of(Left.begin(), Left.end(), [&](const tTestNetmail& M) {
        return M.Body.find(Tag(I) + " ") != std::string::npos;
      });
      EXPECT_TRUE(Kept) << "the reply naming " << Tag(I) << " is gone while the area stays";
    }
    for (const auto& E : fs::recursive_directory_iterator(Dir)) {
      const std::string Name = E.path().filename();
      EXPECT_NE(E.path().extension(), ".tmp") << E.path();
      EXPECT_NE(Name, "torv.dat.cfgset");
    }
    EXPECT_FALSE(fs::exists(Dir + "/hpt.lock"));
  }

  tScratchDir Template, Work;
};

TEST_F(FidoConfigCrashTest, KilledAtAnyMomentTheNextRunFindsEveryFileInLine) {
  BuildTemplate();
  const std::vector<std::string> Args = {"/scan", "/rename"};
  {
    const std::string Dir = FreshCopy("whole");
    const tRunResult R = RunTorv(Args, Dir);
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    ExpectInLine(Dir);
    auto C = NewFidoConfigAreas();
    ASSERT_FALSE(C->Load(CurrentEnv(), Dir + "/config"));
    EXPECT_EQ(C->AreaCount(), static_cast<std::size_t>(kAreas - kKilled));
    EXPECT_EQ(C->AreaPath(C->FindArea(Tag(kAreas - 1))).str(), Dir + "/new/" + Tag(kAreas - 1));
    EXPECT_TRUE(ReadAll("F" + Dir + "/msgb/netmail/").empty());
  }
  const char* const Marks[] = {"scanning netmail base...", ".area [", "renameing areas...", ".base of area [",
                               "storing ["};
  std::mt19937 Rng(20270104);
  std::uniform_int_distribution<int> DelayUs(0, 3000);
  int Trial = 0;
  for (int Round = 0; Round < 5; ++Round) {
    for (const char* Mark : Marks) {
      const int Delay = DelayUs(Rng);
      SCOPED_TRACE(std::string("killed after \"") + Mark + "\" and " + std::to_string(Delay) + " us");
      const std::string Dir = FreshCopy("kill" + std::to_string(Trial++));
      ASSERT_TRUE(KillTorvAfter(Args, Dir, Mark, Delay));
      const tRunResult Next = RunTorv({"/unlink"}, Dir);
      EXPECT_EQ(Next.ExitCode, 0) << Next.Output;
      ExpectInLine(Dir);
      fs::remove_all(Dir);
    }
  }
}

}  // namespace

}  // namespace torv
