// fecfg from outside: dump and build give a large generated fastecho.cfg back
// byte for byte, and so a file with noise in its unused bytes; a masked dump
// built over the file keeps every AreaFix password and one for a new node is
// refused; built files count their AKAs and group defaults as FastEcho does;
// build never replaces a file without --force and refuses damaged or
// unloadable texts; dump masks passwords.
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
}

// A file from another writer, 400 areas, noise in every byte no field sets
// (header, records, bytes after texts' NULs), every kind of block: the dump
// carries it all, edited or not.
TEST_F(FecfgTest, NoiseInUnusedBytesComesBackByteForByte) {
  tFeCfgDesc D = FeCfgEveryBlock();
  for (int I = 0; I < 400; ++I) {
    D.Areas.push_back({"RU.NOISE." + std::to_string(I), I % 4, I % 35, I % 9 == 0, "C:\\FE\\N" + std::to_string(I),
                       "Noise " + std::to_string(I), 0, -1});
  }
  D.MaxAreas = 512;
  for (tFeNodeDesc& N : D.Nodes) N.Links.push_back("RU.NOISE.399");
  const std::string Image = FeCfgImage(D);
  PutFile(Dir / "noisy.cfg", Image);
  const std::string Text = RoundTrip("noisy.cfg", "rebuilt.cfg");
  EXPECT_NE(Text.find("\n# A build of this text gives the file byte for byte.\n"), std::string::npos)
      << Text.substr(0, 400);
  EXPECT_TRUE(GetFile(Dir / "rebuilt.cfg") == Image);
  EXPECT_NE(Text.find("\nnode 2:5020/30.5 aka=1 password=DOWN2 name=\"Point Five\" links=RU.TEST,RU.OLD,RU.NOISE.399\n"),
            std::string::npos)
      << Text;
  // The masked dump, edited and built over the file, changes only what was edited.
  const tRunResult Masked = Run({"dump", "noisy.cfg"});
  ASSERT_EQ(Masked.ExitCode, 0);
  std::string Edited = Masked.Output;
  const std::string From = "desc=\"Noise 17\"", To = "desc=\"Quiet 17\"";
  Edited.replace(Edited.find(From), From.size(), To);
  PutFile(Dir / "edited.txt", Edited);
  const tRunResult B = Run({"build", "--force", "edited.txt", "noisy.cfg"});
  ASSERT_EQ(B.ExitCode, 0) << B.Output;
  std::string Expected = Image;
  const std::size_t Desc = Image.find("Noise 17");
  Expected.replace(Desc, 5, "Quiet");
  EXPECT_TRUE(GetFile(Dir / "noisy.cfg") == Expected);
}

// A masked dump (the default) built over the file it came from keeps every
// link's AreaFix password; a new node with a masked password, or a masked
// dump built into a new file, is refused naming the node, and nothing is written.
TEST_F(FecfgTest, MaskedPasswordsAreTakenFromTheFileReplacedOrRefused) {
  const std::string Sample = FeCfgImage(FeCfgSample());
  PutFile(Dir / "fastecho.cfg", Sample);
  const tRunResult D = Run({"dump", "fastecho.cfg"});
  ASSERT_EQ(D.ExitCode, 0);
  EXPECT_EQ(D.Output.find("UPLINK"), std::string::npos);
  PutFile(Dir / "masked.txt", D.Output);
  const tRunResult Over = Run({"build", "--force", "masked.txt", "fastecho.cfg"});
  EXPECT_EQ(Over.ExitCode, 0) << Over.Output;
  EXPECT_TRUE(GetFile(Dir / "fastecho.cfg") == Sample);

  PutFile(Dir / "newnode.txt", D.Output + "node 2:5020/77 password=******** name=\"New Link\"\n");
  const std::size_t NewLine = static_cast<std::size_t>(std::count(D.Output.begin(), D.Output.end(), '\n')) + 1;
  struct tCase {
    std::vector<std::string> Args;
    std::string Message;
    std::string Target, Holds;  // Holds "-": the file does not exist
  };
  const tCase Cases[] = {
      {{"build", "--force", "newnode.txt", "fastecho.cfg"},
       "fecfg: newnode.txt: line " + std::to_string(NewLine) +
           ": node 2:5020/77 has its password masked (********) and fastecho.cfg has no node 2:5020/77 to take it "
           "from; write the password, or dump with --show-passwords\n",
       "fastecho.cfg", Sample},
      {{"build", "masked.txt", "new.cfg"},
       "node 2:5020/10 has its password masked (********) and new.cfg does not exist to take it from", "new.cfg", "-"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Args[2]);
    const tRunResult R = Run(C.Args);
    EXPECT_EQ(R.ExitCode, 2) << R.Output;
    EXPECT_NE(R.Output.find(C.Message), std::string::npos) << R.Output;
    if (C.Holds == "-") {
      EXPECT_FALSE(fs::exists(Dir / C.Target));
    } else {
      EXPECT_TRUE(GetFile(Dir / C.Target) == C.Holds);
    }
  }
}

// Files from fecfg build count their AKAs (byte 3250) and group defaults (byte
// 3231), as FastEcho 1.46 writes them and husky's reader needs them; the fixture
// writer, apart from fecfg, builds the same bytes from the same system.
TEST_F(FecfgTest, BuiltFilesCountTheirAkasAndGroupDefaults) {
  PutFile(Dir / "system.txt",
          "maxnodes 16\naka 2:5020/1\naka 2:5020/1.1\naka 2:5020/1.2\ngroup A\ngroup B\n"
          "node 2:5020/10\narea RU.TEST group=A\n");
  ASSERT_EQ(Run({"build", "system.txt", "fecfg.cfg"}).ExitCode, 0);
  const std::string Image = GetFile(Dir / "fecfg.cfg");
  ASSERT_GT(Image.size(), 3250u);
  EXPECT_EQ(Image[3250], 3);
  EXPECT_EQ(Image[3231], 2);
  tFeCfgDesc D;
  D.MaxNodes = 16;
  tFeBlockDesc Akas, Groups;
  Akas.Type = 7;
  for (const char* A : {"2:5020/1", "2:5020/1.1", "2:5020/1.2"}) Akas.Akas.push_back({FeAddr(A), ""});
  Groups.Type = 6;
  Groups.Groups = {{0, 3, "", {}}, {1, 3, "", {}}};
  D.Blocks = {Akas, Groups};
  D.Nodes = {{FeAddr("2:5020/10"), {}, 0, "", ""}};
  D.Areas = {{"RU.TEST", 3, 0, false, "", "", 0, -1}};
  EXPECT_TRUE(Image == FeCfgImage(D));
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
