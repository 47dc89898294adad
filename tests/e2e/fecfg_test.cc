// fecfg from outside: dump and build give a large generated fastecho.cfg back
// byte for byte; a file with noise in its unused bytes gives a dump whose first
// lines list exactly the ranges a build gets wrong; build never replaces a file
// without --force and refuses damaged or unloadable texts; dump masks passwords.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/fecfg_builder.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

std::string Fecfg() { return BuildDir() + "/fecfg"; }

// A big system: 3000 areas of every storage code and all 35 groups, 400 links
// with 30 areas each, 20 AKAs, group defaults, blocks the text keeps as bytes.
tFeCfgDesc LargeTree() {
  tFeCfgDesc D;
  D.MaxAreas = 4096;
  D.MaxNodes = 512;
  D.NetmailPath = "C:\\FE\\NETMAIL\\";
  D.SemaphoreDir = "C:\\FE\\SEM\\";
  D.SysopNames = {"Ivan Petrov", "", "Third Sysop"};
  tFeBlockDesc Akas, Groups, Raw, Unknown;
  Akas.Type = 7;
  for (int I = 0; I < 20; ++I) Akas.Akas.push_back({FeAddr("2:5020/1." + std::to_string(I)), I % 2 ? "fidonet" : ""});
  Groups.Type = 6;
  for (int G = 0; G < 35; ++G) {
    Groups.Groups.push_back({G, 1 + G % 3, "C:\\FE\\G" + std::to_string(G) + "\\", {G, G + 35, 511 - G}});
  }
  Raw.Type = 9;
  Unknown.Type = 500;
  for (int I = 0; I < 3 * 128; ++I) Raw.Raw.push_back(static_cast<char>(I * 7));
  for (int I = 0; I < 1000; ++I) Unknown.Raw.push_back(static_cast<char>(I * 13 + 1));
  D.Blocks = {Akas, Groups, Raw, Unknown};
  const int Areas = 3000;
  const int Codes[] = {1, 2, 3, 7, 0};
  for (int I = 0; I < Areas; ++I) {
    tFeAreaDesc A;
    A.Name = (I == 5 ? "Area With Blanks " : I % 7 == 0 ? "ru.area." : "RU.AREA.") + std::to_string(I);
    A.Storage = Codes[I % 5];
    A.Group = I % 35;
    A.Passive = I % 11 == 0;
    if (A.Storage != 7 && A.Storage != 0) A.Path = "C:\\FE\\BASES\\A" + std::to_string(I);
    A.Desc = I % 13 == 0 ? "" : "Area number " + std::to_string(I);
    A.Type = I % 50 == 0 ? 1 : 0;
    A.Conference = I ^ 1;  // neighbours swap their bits
    D.Areas.push_back(A);
  }
  for (int N = 0; N < 400; ++N) {
    tFeNodeDesc Node;
    Node.Addr = FeAddr("2:" + std::to_string(5000 + N / 100) + "/" + std::to_string(N % 100) + "." +
                       std::to_string(N % 3));
    Node.Aka = N % 20;
    Node.Password = "P" + std::to_string(N);
    Node.Sysop = "Sysop number " + std::to_string(N);
    for (int K = 0; K < 30; ++K) Node.Links.push_back(D.Areas[static_cast<std::size_t>((N * 37 + K * 101) % Areas)].Name);
    D.Nodes.push_back(Node);
  }
  D.Trailing = "end";
  return D;
}

// The "first-last" ranges a dump's first lines list, and the totals of its
// "Left out" line (0, 0 when it has none).
struct tListed {
  std::vector<std::pair<std::size_t, std::size_t>> Ranges;
  std::size_t Bytes = 0, Count = 0;
};
tListed Listed(const std::string& Text) {
  tListed L;
  const std::size_t Left = Text.find("differs from the file in ");
  if (Left != std::string::npos) {
    char* End = nullptr;
    L.Bytes = std::strtoul(Text.c_str() + Left + 25, &End, 10);
    L.Count = std::strtoul(std::strstr(End, "in ") + 3, nullptr, 10);
  }
  for (std::size_t Pos = 0; (Pos = Text.find("\n#   ", Pos)) != std::string::npos;) {
    Pos += 5;
    char* End = nullptr;
    const std::size_t First = std::strtoul(Text.c_str() + Pos, &End, 10);
    if (*End == '-') L.Ranges.push_back({First, std::strtoul(End + 1, nullptr, 10)});
  }
  return L;
}

std::vector<std::pair<std::size_t, std::size_t>> Differences(const std::string& A, const std::string& B) {
  std::vector<std::pair<std::size_t, std::size_t>> R;
  for (std::size_t I = 0; I < std::max(A.size(), B.size()); ++I) {
    if (I < A.size() && I < B.size() && A[I] == B[I]) continue;
    if (!R.empty() && R.back().second + 1 == I) {
      R.back().second = I;
    } else {
      R.push_back({I, I});
    }
  }
  return R;
}

class FecfgTest : public ::testing::Test {
 protected:
  tRunResult Run(const std::vector<std::string>& Args) { return RunProgram(Fecfg(), Args, Dir.Path()); }
  // Dumps the file at Cfg, builds Rebuilt from the dump; the dump's text.
  std::string RoundTrip(const std::string& Cfg, const std::string& Rebuilt) {
    const tRunResult D = Run({"dump", "--show-passwords", Cfg});
    EXPECT_EQ(D.ExitCode, 0) << D.Output;
    PutFile(Dir / "dump.txt", D.Output);
    const tRunResult B = Run({"build", "dump.txt", Rebuilt});
    EXPECT_EQ(B.ExitCode, 0) << B.Output;
    return D.Output;
  }
  tScratchDir Dir;
};

TEST_F(FecfgTest, LargeTreeComesBackByteForByte) {
  const std::string Image = FeCfgImage(LargeTree());
  PutFile(Dir / "fastecho.cfg", Image);
  const std::string Text = RoundTrip("fastecho.cfg", "rebuilt.cfg");
  EXPECT_NE(Text.find("\n# A build of this text gives the file byte for byte.\n"), std::string::npos)
      << Text.substr(0, 300);
  EXPECT_TRUE(GetFile(Dir / "rebuilt.cfg") == Image);
  EXPECT_NE(Text.find("\narea \"Area With Blanks 5\" storage=msg group=F path=C:\\FE\\BASES\\A5 "
                      "desc=\"Area number 5\" conf=4\n"),
            std::string::npos);
  // The fixture writer, written apart from fecfg, builds the same file from the dump.
  tFeCfgDesc Again;
  std::string Error, Written;
  ASSERT_FALSE(ParseFeCfgText(Text, &Again, &Error)) << Error;
  ASSERT_FALSE(BuildFeCfg(Again, &Written, &Error)) << Error;
  EXPECT_TRUE(Written == Image);
}

TEST_F(FecfgTest, NoiseInUnusedBytesIsListedByRange) {
  const std::string Image = FeCfgImage(FeCfgEveryBlock());
  PutFile(Dir / "noisy.cfg", Image);
  const std::string Text = RoundTrip("noisy.cfg", "rebuilt.cfg");
  const auto Actual = Differences(Image, GetFile(Dir / "rebuilt.cfg"));
  ASSERT_FALSE(Actual.empty());
  const tListed L = Listed(Text);
  std::size_t Bytes = 0;
  for (const auto& R : Actual) Bytes += R.second - R.first + 1;
  EXPECT_EQ(L.Count, Actual.size());
  EXPECT_EQ(L.Bytes, Bytes);
  // The first 100 ranges are listed, the rest counted.
  ASSERT_EQ(L.Ranges.size(), std::min<std::size_t>(Actual.size(), 100));
  EXPECT_TRUE(std::equal(L.Ranges.begin(), L.Ranges.end(), Actual.begin()));
  if (Actual.size() > 100) {
    EXPECT_NE(Text.find("#   ... and " + std::to_string(Actual.size() - 100) + " more ranges\n"), std::string::npos);
  }
  // What the text does describe is right: the rebuilt file loads as the same system.
  EXPECT_TRUE(Text.find("\nnode 2:5020/30.5 aka=1 password=DOWN2 name=\"Point Five\" links=RU.TEST,RU.OLD\n") !=
              std::string::npos)
      << Text;
}

TEST_F(FecfgTest, BuildAndDumpRefuseWhatTheyMustNotDo) {
  const std::string Sample = FeCfgImage(FeCfgSample());
  PutFile(Dir / "sample.cfg", Sample);
  ASSERT_EQ(Run({"dump", "--show-passwords", "sample.cfg"}).ExitCode, 0);
  PutFile(Dir / "sample.txt", Run({"dump", "--show-passwords", "sample.cfg"}).Output);
  PutFile(Dir / "other.cfg", "not replaced");
  PutFile(Dir / "damaged.txt", "maxareas 64\narea A\nnode 1:2/3 links=A,B\n");
  PutFile(Dir / "revision5.txt", "revision 5\n");
  struct tCase {
    std::vector<std::string> Args;
    int Code;
    std::string Message;  // in the output
    std::string Target;   // a file and what it holds afterwards ("-": none)
    std::string Holds;
  };
  const tCase Cases[] = {
      {{"build", "sample.txt", "other.cfg"}, 2, "fecfg: other.cfg exists; --force replaces it", "other.cfg",
       "not replaced"},
      {{"build", "--force", "sample.txt", "other.cfg"}, 0, "", "other.cfg", Sample},
      {{"build", "damaged.txt", "new.cfg"}, 2, "fecfg: damaged.txt: line 3: link to unknown area B", "new.cfg", "-"},
      {{"build", "revision5.txt", "new.cfg"}, 2, "the text makes no loadable fastecho.cfg: revision 5 instead of 6",
       "new.cfg", "-"},
      {{"build", "missing.txt", "new.cfg"}, 2, "fecfg: cannot read missing.txt", "new.cfg", "-"},
      {{"dump", "damaged.txt"}, 2, "fecfg: cannot load damaged.txt", "damaged.txt",
       "maxareas 64\narea A\nnode 1:2/3 links=A,B\n"},
      {{"dump", "--force", "sample.cfg"}, 1, "usage: fecfg", "sample.cfg", Sample},
      {{"frobnicate"}, 1, "usage: fecfg", "-", ""},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Args[0] + " " + C.Args[1 % C.Args.size()]);
    const tRunResult R = Run(C.Args);
    EXPECT_EQ(R.ExitCode, C.Code) << R.Output;
    EXPECT_NE(R.Output.find(C.Message), std::string::npos) << R.Output;
    if (C.Target == "-") continue;
    if (C.Holds == "-") {
      EXPECT_FALSE(fs::exists(Dir / C.Target));
    } else {
      EXPECT_TRUE(GetFile(Dir / C.Target) == C.Holds);
    }
  }
  // Passwords are masked unless asked for.
  const std::string Masked = Run({"dump", "sample.cfg"}).Output;
  EXPECT_NE(Masked.find("node 2:5020/10 password=******** name=\"Uplink Sysop\""), std::string::npos) << Masked;
  EXPECT_EQ(Masked.find("UPLINK"), std::string::npos);
  // And standard input is a text too.
  const tRunResult FromStdin = RunProgram("/bin/sh", {"-c", "\"$0\" build - piped.cfg < sample.txt", Fecfg()}, Dir.Path());
  EXPECT_EQ(FromStdin.ExitCode, 0) << FromStdin.Output;
  EXPECT_TRUE(GetFile(Dir / "piped.cfg") == Sample);
}

}  // namespace

}  // namespace torv
