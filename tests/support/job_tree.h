// A temporary FidoNet tree for the end-to-end tests of the area jobs (/scan,
// /unlink, /link, /rename): fastecho.cfg with relative paths, torv.ctl, netmail
// written and read back through the bases, and what a run left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/fecfg_builder.h"
#include "support/run_torv.h"

// A netmail as the tests write and read it. Body lines end with CR.
struct tTestNetmail {
  std::string From, FromAddr, To, ToAddr, Subject, Body;
  std::uint32_t Attr = 0;
  std::string TearLine;
};

// Queued notices: address -> upper-cased area tags.
using tNoticeMap = std::map<std::string, std::vector<std::string>>;

// The system: AKAs 2:5020/1@fidonet and 2:5020/1.1; groups A (JAM, jam\),
// B (Squish, sq\), C (no defaults), D (Hudson defaults); uplinks 2:5020/10
// (password UPPASS) and 2:5020/11, downlinks 2:5020/20 and 2:5020/30.5 (AKA 1);
// the areas listed in JobTreeConfig. torv runs inside the tree, so the paths
// in fastecho.cfg are relative to it.
class tJobTreeTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string File(std::string_view Rel) const { return Dir.File(Rel); }
  // Writes torv.ctl (the base lines plus Extra) and fastecho.cfg from Cfg, and
  // removes the database and the log of an earlier run.
  void Prepare(const std::string& Extra = "");
  tRunResult Run(const std::vector<std::string>& Args) { return RunTorv(Args, Dir.Path()); }

  // Index of area Name in Cfg (fails the test when there is none).
  int AreaIndex(std::string_view Name) const;
  // The area names of fastecho.cfg as the run left it.
  std::vector<std::string> AreaNames();
  std::vector<std::string> KilledTags();
  tNoticeMap Notices();
  // The level mark ('.', '?', '!') of the log line whose text is Text, 0 when
  // there is none; and how many lines have that text.
  char LogLevel(std::string_view Text);
  int LogCount(std::string_view Text);

  // Writes M as the next message of the base Spec (a host path after the type
  // character), and reads every message of a base back in number order.
  void PutNetmail(const std::string& Spec, const tTestNetmail& M);
  std::vector<tTestNetmail> ReadAll(const std::string& Spec);
  std::string NetmailSpec() const { return "F" + File("netmail"); }
  // Makes a base with one message under the host path of Spec.
  void MakeBase(const std::string& Spec);

  tTempDir Dir;
  tFeCfgDesc Cfg;
};

// The image of a fastecho.cfg after the areas at the listed positions are
// removed as FastEcho's layout has it: records cut out, AreaCnt lowered and
// their conference bits cleared in every node bitmap.
std::string FeCfgWithoutAreas(std::string Image, const std::set<int>& Removed);
