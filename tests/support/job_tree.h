// A temporary FidoNet tree for the end-to-end tests of the area jobs (/scan,
// /unlink, /link, /rename): fastecho.cfg with relative paths, torv.ctl, netmail
// written and read back through the bases, and what a run left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/fecfg_builder.h"
#include "support/read_back.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"

namespace torv {

// The torv.ctl lines of a job tree: fastecho.cfg, the database torv.dat and a
// debug log torv.log, all in the tree.
inline constexpr char kJobTreeCtl[] =
    "FastEchoConfig fastecho.cfg\r\n"
    "TorvDataBase ./torv.dat\r\n"
    "LogName torv.log\r\n"
    "Log Debug\r\n";

// Runs torv with Args inside the test process (RunApplication with Dir as the
// current directory), so that an environment the test installed
// (support/fake_env.h) serves it; the exit code.
int RunInProcess(const std::string& Dir, const std::vector<std::string>& Args);
// The same, with what the run writes to standard output and standard error
// captured, as RunTorv gives it.
tRunResult RunInProcessCaptured(const std::string& Dir, const std::vector<std::string>& Args);

// The area models the job tests run on: fastecho.cfg's, in the torv binary
// (and in the test process for RunHere), and the tests' in-memory model
// (support/memory_areas.h), every run inside the test process. The same
// test passing on both shows that the jobs use nothing but the model.
enum class tAreaModel { kFastEcho, kMemory };
inline constexpr tAreaModel kAreaModels[] = {tAreaModel::kFastEcho, tAreaModel::kMemory};
std::string AreaModelName(const ::testing::TestParamInfo<tAreaModel>& Info);

// A netmail as the tests write and read it. Body lines end with CR.
struct tTestNetmail {
  std::string From, FromAddr, To, ToAddr, Subject, Body;
  std::uint32_t Attr = 0;
  std::string TearLine;
};

// The system: AKAs 2:5020/1@fidonet and 2:5020/1.1; groups A (JAM, jam\),
// B (Squish, sq\), C (no defaults), D (Hudson defaults); uplinks 2:5020/10
// (password UPPASS) and 2:5020/11, downlinks 2:5020/20 and 2:5020/30.5 (AKA 1);
// the areas listed in JobTreeConfig. torv runs inside the tree, so the paths
// in fastecho.cfg are relative to it.
class tJobTreeTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string File(std::string_view Rel) const { return Dir / Rel; }
  // Writes torv.ctl (kJobTreeCtl plus Extra) and fastecho.cfg from Cfg, and
  // removes the database and the log of an earlier run.
  void Prepare(const std::string& Extra = "");
  tRunResult Run(const std::vector<std::string>& Args) {
    return InMemoryModel ? RunInProcessCaptured(Dir.Path(), Args) : RunTorv(Args, Dir.Path());
  }
  // The same run inside the test process (RunApplication in the tree), so that
  // an environment the test installed (support/fake_env.h) serves it; the exit code.
  int RunHere(const std::vector<std::string>& Args) { return RunInProcess(Dir.Path(), Args); }

  // Index of area Name in Cfg (fails the test when there is none).
  int AreaIndex(std::string_view Name) const;
  // The area names of fastecho.cfg as the run left it.
  std::vector<std::string> AreaNames() { return ReadAreaNames(File("fastecho.cfg")); }
  // What torv.dat holds; queued notices are keyed by address with upper-cased tags.
  std::vector<std::string> KilledTags() { return ReadKilledTags(File("torv.dat")); }
  tNoticeMap Notices() { return ReadNotices(File("torv.dat")); }
  // The level mark ('.', '?', '!') of the log line whose text is Text, 0 when
  // there is none; and how many lines have that text.
  char LogLevel(std::string_view Text) { return LogLineLevel(File("torv.log"), Text); }
  int LogCount(std::string_view Text) { return LogLineCount(File("torv.log"), Text); }

  // Writes M as the next message of the base Spec (a host path after the type
  // character), and reads every message of a base back in number order.
  void PutNetmail(const std::string& Spec, const tTestNetmail& M);
  std::vector<tTestNetmail> ReadAll(const std::string& Spec);
  std::string NetmailSpec() const { return "F" + File("netmail"); }
  // Makes a base with one message under the host path of Spec.
  void MakeBase(const std::string& Spec);

  tScratchDir Dir;
  tFeCfgDesc Cfg;
  bool InMemoryModel = false;  // the runs use the in-memory area model
};

// A job tree test run once on each area model (INSTANTIATE_TEST_SUITE_P with
// kAreaModels and AreaModelName).
class tJobTreeModelTest : public tJobTreeTest, public ::testing::WithParamInterface<tAreaModel> {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace torv
