// The demo of examples/demo/run.sh, run as a newcomer runs it: its console
// output and the tree it leaves (fastecho.cfg, the database, netmail, the
// announcement area, the erased base), also when it is run again in its tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/read_back.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

std::string SourceDir() {
  const char* S = std::getenv("TORV_SOURCE_DIR");
  return S != nullptr ? S : ".";
}

int Occurrences(const std::string& Text, const std::string& Part) {
  int N = 0;
  for (std::size_t P = Text.find(Part); P != std::string::npos; P = Text.find(Part, P + 1)) ++N;
  return N;
}

void CheckDemoTree(const std::string& Tree, const std::string& Output) {
  // Three runs of torv, each ending well.
  EXPECT_EQ(Occurrences(Output, "== exit code 0\n"), 6) << Output;
  // The main job on hpt's and crashmail's configurations: only the killed
  // area's lines go, from the file that holds them.
  EXPECT_NE(Output.find("== hpt: config, what the run changed:\n  (nothing)\n"), std::string::npos) << Output;
  EXPECT_NE(Output.find("== hpt: areas, what the run changed:\n@@ -1,4 +1,3 @@\n"), std::string::npos) << Output;
  EXPECT_NE(Output.find("\n-AREA \"RU.FIDONET.TODAY\""), std::string::npos) << Output;
  EXPECT_NE(Output.find("\n-DESCRIPTION \"What happens in FidoNet today\"\n AREA \"RU.LINUX\""), std::string::npos)
      << Output;
  // The first two runs: passive areas, then the re-created one.
  for (const char* Line : {".passive area [RU.OLD.PASSIVE] removed;", ".passive area [RU.ANCIENT] removed;",
                           ".passive area [LOCAL.TEST] removed;", ".killed area [Ru.Old.Passive] removed;"}) {
    EXPECT_NE(Output.find(Line), std::string::npos) << Line;
  }
  // The main job: the killed areas listed, the downlink's message ignored.
  EXPECT_NE(Output.find("== areas killed by /scan:\n  RU.FIDONET.TODAY\n  SU.GENERAL\n  RU.LINUX\n=="),
            std::string::npos)
      << Output;
  EXPECT_EQ(Output.find("[LOCAL.CHAT]"), std::string::npos);
  // A notice read back: header and the area lines of the template's block.
  for (const char* Line :
       {"To:      Ivan Downlink (2:5020/2)\n", "Subject: Areas removed at 2:5020/9999\n", "Hello, Ivan!\n",
        "  RU.FIDONET.TODAY                 ", "  SU.GENERAL                       ", "Areas removed: 3\n",
        "ask Demo Sysop at 2:5020/9999 for\n"}) {
    EXPECT_NE(Output.find(Line), std::string::npos) << Line;
  }

  std::vector<std::string> Areas = ReadAreaNames(Tree + "/fastecho.cfg");
  EXPECT_EQ(Areas, (std::vector<std::string>{"RU.HUDSON", "LOCAL.CHAT", "LOCAL.KEEP", "CC.FEED", "TORV.INFO"}));
  std::vector<std::string> Killed = ReadKilledTags(Tree + "/torv.dat");
  std::sort(Killed.begin(), Killed.end());
  EXPECT_EQ(Killed, (std::vector<std::string>{"LOCAL.TEST", "RU.ANCIENT", "RU.FIDONET.TODAY", "RU.LINUX",
                                              "RU.OLD.PASSIVE", "SU.GENERAL"}));
  // Every notice was sent.
  EXPECT_TRUE(ReadNotices(Tree + "/torv.dat").empty());

  // Netmail: the uplinks' replies deleted (KillScannedMsg Valid), the
  // downlink's message kept, one notice for each downlink.
  std::vector<tMessage> Net = ReadMessages("F" + Tree + "/netmail");
  ASSERT_EQ(Net.size(), 3u);
  EXPECT_EQ(Net[0].FromName.str(), "Ivan Downlink");
  EXPECT_EQ(Net[1].DestAddrText().str(), "2:5020/2");
  EXPECT_EQ(Net[2].DestAddrText().str(), "2:5020/3.7");
  for (std::size_t I = 1; I < Net.size(); ++I) {
    const std::string Body(Net[I].Body.View());
    EXPECT_NE(Body.find("RU.LINUX"), std::string::npos) << Body;
    EXPECT_EQ(Body.find("[templates/rules.txt]"), std::string::npos) << Body;
  }
  // The announcement lists every area the scan killed.
  std::vector<tMessage> Info = ReadMessages("J" + Tree + "/msgbase/jam/torv.info");
  ASSERT_EQ(Info.size(), 1u);
  const std::string Posted(Info[0].Body.View());
  for (const char* Tag : {"RU.FIDONET.TODAY", "SU.GENERAL", "RU.LINUX"}) {
    EXPECT_NE(Posted.find(Tag), std::string::npos) << Tag;
  }
  // RemoveBase Yes: the base of RU.LINUX is gone.
  for (const char* Ext : {".jhr", ".jdt", ".jdx"}) {
    EXPECT_FALSE(std::filesystem::exists(Tree + "/msgbase/jam/ru.linux" + Ext)) << Ext;
  }
}

TEST(DemoTest, RunsTheMainJobAndRebuildsItsTree) {
  tScratchDir Dir;
  const std::string Tree = Dir / "tree";
  const std::string Script = SourceDir() + "/examples/demo/run.sh";
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round == 0 ? "new folder" : "its own folder again");
    tRunResult R = RunProgram("/bin/sh", {Script, Tree, BuildDir()}, Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    CheckDemoTree(Tree, R.Output);
  }
  // A folder the demo did not make is left alone.
  PutFile(Dir / "other/keep.txt", "mine");
  tRunResult R = RunProgram("/bin/sh", {Script, Dir / "other", BuildDir()}, Dir.Path());
  EXPECT_EQ(R.ExitCode, 2) << R.Output;
  EXPECT_EQ(GetFile(Dir / "other/keep.txt"), "mine");
}

}  // namespace

}  // namespace torv
