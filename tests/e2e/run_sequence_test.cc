// torv's run sequence from outside: the banner and usage, where torv.ctl is
// looked for, the exit codes, and that these runs leave no file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_torv.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

const std::string kBanner = "\r\nTorvane v0.7\r\n(c) 2026 the Torvane developers\r\n";

std::vector<std::string> Listing(const std::string& Dir) {
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Dir)) Names.push_back(E.path().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// A copy of torv in a directory of its own, so files beside it can be checked.
class RunSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Bin());
    std::filesystem::create_directories(Work());
    std::filesystem::copy_file(TorvBinary(), Torv());
  }
  std::string Bin() const { return Dir / "bin"; }
  std::string Work() const { return Dir / "work"; }
  std::string Torv() const { return Bin() + "/torv"; }
  tRunResult Run(const std::vector<std::string>& Args) { return RunProgram(Torv(), Args, Work()); }
  tScratchDir Dir;
};

TEST_F(RunSequenceTest, NoArgumentsPrintsUsageAbortsWith1AndTouchesNothing) {
  std::vector<std::string> Before = Listing(Dir.Path());
  tRunResult R = Run({});
  EXPECT_EQ(R.ExitCode, 1);
  EXPECT_EQ(R.Output, kBanner +
                          "usage: torv.exe [/scan] [/killpassive] [/rename]\r\n"
                          "/scan        - scan netmail for uplink's areafix messages;\r\n"
                          "/killpassive - remove passive areas from fastecho.cfg;\r\n"
                          "/rename      - rename areas using ctl;\r\n"
                          "/checkkilled - check and remove killed areas in fastecho.cfg;\r\n"
                          "/unlink      - unlink area or set up it to passthrough if have downlinks;\r\n"
                          "/link        - link to area or set up it to local base if passthrough;\r\n"
                          "/notifylinks - notify downlinks about killed areas;\r\n"
                          "/notifyarea  - post list of killed areas to local area;\r\n"
                          "... aborted!\r\n");
  EXPECT_EQ(Listing(Dir.Path()), Before);
}

TEST_F(RunSequenceTest, MissingControlFileNamesThePathBesideTheExecutable) {
  std::vector<std::string> Before = Listing(Dir.Path());
  tRunResult R = Run({"/scan"});
  EXPECT_EQ(R.ExitCode, 255);
  EXPECT_EQ(R.Output, kBanner + "configuration file [" + Bin() + "/torv.ctl] is NOT found\r\n... aborted!\r\n");
  EXPECT_EQ(Listing(Dir.Path()), Before);
}

TEST_F(RunSequenceTest, ControlFileIsLookedForInTheCurrentDirectoryThenBesideTheExecutable) {
  struct tCase {
    bool InWork, InBin;
    const char* Read;  // which one is read
  };
  const tCase Cases[] = {{true, false, "work"}, {false, true, "bin"}, {true, true, "work"}};
  for (const tCase& C : Cases) {
    SCOPED_TRACE(std::string(C.InWork ? "work " : "") + (C.InBin ? "bin" : ""));
    std::filesystem::remove(Work() + "/torv.ctl");
    std::filesystem::remove(Bin() + "/torv.ctl");
    // Each names a fastecho.cfg of its own that does not exist.
    if (C.InWork) PutFile(Work() + "/torv.ctl", "FastEchoConfig work.cfg\r\n");
    if (C.InBin) PutFile(Bin() + "/torv.ctl", "FastEchoConfig bin.cfg\r\n");
    std::string Path = std::string(C.Read) == "work" ? std::string("torv.ctl") : Bin() + "/torv.ctl";
    tRunResult R = Run({"/scan"});
    EXPECT_EQ(R.Output.find("is NOT found"), std::string::npos) << R.Output;
    // The file read shows either as unreadable or through the path it names.
    bool Unreadable = R.Output.find("loading config file...cannot read config [" + Path + "]\r\n... aborted!\r\n") != std::string::npos;
    const std::string Cfg = std::string(C.Read) + ".cfg";
    bool Used = R.Output.find("cannot load [" + Cfg + "]\r\n[" + Cfg + "]: no such file\r\n... aborted!\r\n") !=
                std::string::npos;
    EXPECT_TRUE(Unreadable || Used) << R.Output;
    EXPECT_EQ(R.ExitCode, Unreadable ? 255 : 254);
  }
}

TEST_F(RunSequenceTest, UnreadableControlFileIsReportedOnTheLoadingLine) {
  // A FIFO exists but is no file that can be read.
  ASSERT_EQ(mkfifo((Work() + "/torv.ctl").c_str(), 0600), 0);
  tRunResult R = Run({"/scan"});
  EXPECT_EQ(R.ExitCode, 255);
  EXPECT_EQ(R.Output, kBanner + "loading config file...cannot read config [torv.ctl]\r\n... aborted!\r\n");
}

}  // namespace

}  // namespace torv
