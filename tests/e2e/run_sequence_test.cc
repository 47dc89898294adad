// torv's run sequence from outside: the banner and usage, --help and
// --version, where torv.ctl is looked for (TORV_CTL, the current directory,
// beside the executable, the system folder), the exit codes, and that these
// runs leave no file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "support/job_tree.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

const std::string kBanner = "\r\nTorvane v0.7\r\n(c) 2026 the Torvane developers\r\n";
const std::string kUsage =
    "usage: torv.exe [/scan] [/killpassive] [/rename]\r\n"
    "/scan        - scan netmail for uplink's areafix messages;\r\n"
    "/killpassive - remove passive areas from fastecho.cfg;\r\n"
    "/rename      - rename areas using ctl;\r\n"
    "/checkkilled - check and remove killed areas in fastecho.cfg;\r\n"
    "/unlink      - unlink area or set up it to passthrough if have downlinks;\r\n"
    "/link        - link to area or set up it to local base if passthrough;\r\n"
    "/notifylinks - notify downlinks about killed areas;\r\n"
    "/notifyarea  - post list of killed areas to local area;\r\n";
// The control file the binary looks for last.
const std::string kSystemCtl = std::string(TORV_SYSCONFDIR) + "/torv/torv.ctl";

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
  EXPECT_EQ(R.Output, kBanner + kUsage + "... aborted!\r\n");
  EXPECT_EQ(Listing(Dir.Path()), Before);
}

// --help and --version alone print and end with 0 before anything is read:
// neither the control file here, nor the log it names, nor fastecho.cfg.
TEST_F(RunSequenceTest, HelpAndVersionPrintAndReadNothing) {
  PutFile(Work() + "/torv.ctl", "FastEchoConfig fastecho.cfg\r\nLogName torv.log\r\nLog Debug\r\n");
  const std::vector<std::string> Before = Listing(Dir.Path());
  tRunResult R = Run({"--version"});
  EXPECT_EQ(R.ExitCode, 0);
  EXPECT_EQ(R.Output, "Torvane 0.7.666\r\n");
  R = Run({"--help"});
  EXPECT_EQ(R.ExitCode, 0);
  EXPECT_EQ(R.Output.rfind(kBanner + kUsage + "\r\n", 0), 0u) << R.Output;
  const std::string After = R.Output.substr(std::min(R.Output.size(), (kBanner + kUsage).size()));
  for (const char* Line : {"\r\n/dryrun        - ", "\r\n/showpasswords - with /dryrun", "\r\n--help         - ",
                           "\r\n--version      - ", "\r\n/check         - check torv.ctl", "\r\n/kill MASK     - ",
                           "\r\n/killlist FILE - ", "\r\n/unlinklonely  - ", "\r\n/killidle DAYS - ",
                           "\r\n/echolist      - ", "TORV_CTL"}) {
    EXPECT_NE(After.find(Line), std::string::npos) << Line;
  }
  EXPECT_NE(After.find("[" + kSystemCtl + "]"), std::string::npos) << After;
  EXPECT_EQ(R.Output.find("aborted"), std::string::npos);
  EXPECT_EQ(Listing(Dir.Path()), Before);
}

TEST_F(RunSequenceTest, MissingControlFileNamesThePathBesideTheExecutable) {
  if (std::filesystem::exists(kSystemCtl)) GTEST_SKIP() << kSystemCtl << " exists on this machine";
  std::vector<std::string> Before = Listing(Dir.Path());
  tRunResult R = Run({"/scan"});
  EXPECT_EQ(R.ExitCode, 255);
  EXPECT_EQ(R.Output, kBanner + "configuration file [" + Bin() +
                          "/torv.ctl] is NOT found\r\nnor is [torv.ctl] in the current folder, nor [" + kSystemCtl +
                          "] (TORV_CTL may name another)\r\n... aborted!\r\n");
  EXPECT_EQ(Listing(Dir.Path()), Before);
}

// TORV_CTL names the control file: it alone is read, and when it is missing
// the run ends with 255 naming it, without looking anywhere else. Set empty, it
// is as if it were not set.
TEST_F(RunSequenceTest, TorvCtlNamesTheOnlyControlFile) {
  PutFile(Work() + "/torv.ctl", "FastEchoConfig work.cfg\r\n");
  PutFile(Bin() + "/torv.ctl", "FastEchoConfig bin.cfg\r\n");
  const std::string Named = Dir / "elsewhere/mine.ctl";
  PutFile(Named, "FastEchoConfig named.cfg\r\n");
  struct tCase {
    std::string Value;
    std::string Output;  // after the banner
    int ExitCode;
  } const Cases[] = {
      {Named, "loading config file... done!\r\nloading [named.cfg]...\r\ncannot load [named.cfg]\r\n", 254},
      {Dir / "missing.ctl", "configuration file [" + Dir / "missing.ctl" +
                                "] is NOT found\r\nit is the file TORV_CTL names; no other place is tried\r\n",
       255},
      {"", "loading config file... done!\r\nloading [work.cfg]...\r\ncannot load [work.cfg]\r\n", 254},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE("TORV_CTL=" + C.Value);
    tRunResult R = RunProgram(Torv(), {"/scan"}, Work(), {"TORV_CTL=" + C.Value});
    EXPECT_EQ(R.ExitCode, C.ExitCode);
    EXPECT_EQ(R.Output.rfind(kBanner + C.Output, 0), 0u) << R.Output;
  }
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

// The system folder's torv.ctl is read when neither the current directory nor
// the executable's holds one, and only then. In the test process, with a
// system folder of the test's.
TEST(SystemControlFileTest, IsLookedForLast) {
  tScratchDir Dir;
  const std::string Work = Dir / "work";
  std::filesystem::create_directories(Work);
  SetSystemConfigFolder(Dir / "etc");
  ASSERT_EQ(SystemControlFile().str(), Dir / "etc/torv/torv.ctl");
  // Each control file names a log of its own, which shows that it was read.
  PutFile(Dir / "etc/torv/torv.ctl", "LogName " + Dir / "system.log" + "\r\nLog Debug\r\n");
  const int FromSystem = RunInProcess(Work, {"/scan"});
  EXPECT_TRUE(std::filesystem::exists(Dir / "system.log"));
  std::filesystem::remove(Dir / "system.log");
  PutFile(Work + "/torv.ctl", "LogName " + Dir / "work.log" + "\r\nLog Debug\r\n");
  const int FromWork = RunInProcess(Work, {"/scan"});
  EXPECT_TRUE(std::filesystem::exists(Dir / "work.log"));
  EXPECT_FALSE(std::filesystem::exists(Dir / "system.log"));
  SetSystemConfigFolder("");
  EXPECT_EQ(FromSystem, 251);  // neither names a configuration
  EXPECT_EQ(FromWork, 251);
}

// -h, /? and --help or --version among other arguments are wrong keys, as any
// unknown argument: the run reads its files and ends with 200.
class HelpKeysTest : public tJobTreeTest {};

TEST_F(HelpKeysTest, OtherFormsAreWrongKeys) {
  const std::vector<std::string> Cases[] = {{"-h"}, {"/?"}, {"--HELP"}, {"-help"}, {"--help", "/killpassive"},
                                            {"/killpassive", "--version"}};
  for (const std::vector<std::string>& Args : Cases) {
    SCOPED_TRACE(Args[0] + " ... (" + std::to_string(Args.size()) + ")");
    Prepare();
    tRunResult R = Run(Args);
    EXPECT_EQ(R.ExitCode, 200) << R.Output;
    const std::string& Wrong = Args[0] == "/killpassive" ? Args[1] : Args[0];
    EXPECT_EQ(LogCount("wrong key [" + Wrong + "] in command line!"), 1) << R.Output;
  }
}

}  // namespace

}  // namespace torv
