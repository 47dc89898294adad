// Power cuts after a run, on a file system that commits each folder on its own
// (tFakeEnv::PowerCut undoes every name change whose folders were not synced
// after it): what the stored fastecho.cfg and database record must survive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/area_database.h"
#include "fecfg/fastecho_config.h"
#include "platform/env.h"
#include "support/big_tree.h"
#include "support/fake_env.h"
#include "support/job_tree.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

class PowerCutTest : public tJobTreeModelTest {
 protected:
  std::string Log() { return ReadFileBytes(File("torv.log")); }
  // Whether the base of area Name is whole at the path the stored fastecho.cfg names.
  void ExpectBaseWhereStored(const std::string& Name, const std::vector<std::string>& Files) {
    tFastEchoConfig C;
    ASSERT_FALSE(C.Load(CurrentEnv(), File("fastecho.cfg")));
    const std::string Path = HostOf(C.AreaPath(C.FindArea(Name)).str());
    for (const std::string& F : Files) {
      const std::string At = Path.back() == '/' ? Path + F : Path + F;
      EXPECT_TRUE(fs::exists(File(At))) << Name << ": no " << At;
    }
  }

  tInstalledFakeEnv Env;
};

// /rename into folders the run makes: each move, with its new folders, is
// durable before fastecho.cfg records the new path and the journal goes.
TEST_P(PowerCutTest, RenamedBasesStayWhereTheStoredConfigSays) {
  Prepare("RenameAreas new\\@AreaPath\r\nExcludeArea ^RU\\.(NET|ODD|NOLINK|POINT)$\r\n");
  MakeBase("J" + File("jam/rujam"));
  MakeBase("S" + File("sq/rusq"));
  MakeBase("F" + File("msg/rumsg"));
  PutFile(File("jam/rujam.jlr"), "pointers");
  ASSERT_EQ(RunHere({"/rename"}), 0) << Log();
  ASSERT_TRUE(fs::exists(File("new/RU/JAM.jhr"))) << Log();
  EXPECT_GT(Env.PowerCut(), 0);
  ExpectBaseWhereStored("RU.JAM", {".jhr", ".jdt", ".jdx", ".jlr"});
  ExpectBaseWhereStored("RU.SQ", {".sqd", ".sqi"});
  ExpectBaseWhereStored("RU.MSG", {"/2.msg"});
  // The next run has nothing to repair, and the bases stay.
  EXPECT_EQ(RunHere({"/unlink"}), 0) << Log();
  ExpectBaseWhereStored("RU.JAM", {".jhr", ".jdt", ".jdx", ".jlr"});
  EXPECT_FALSE(fs::exists(File("torv.dat.journal")));
}

// A run that does not store fastecho.cfg moves its bases back: those moves
// back are durable before the journal that records the moves goes.
TEST_P(PowerCutTest, BasesMovedBackStayWhereTheStoredConfigSays) {
  Prepare("RenameAreas new\\@AreaPath\r\nExcludeArea ^RU\\.(NET|ODD|NOLINK|POINT|SQ|MSG)$\r\n");
  MakeBase("J" + File("jam/rujam"));
  // The rename, then an unknown switch: the run aborts without storing.
  ASSERT_EQ(RunHere({"/rename", "/nosuchjob"}), 200) << Log();
  ASSERT_TRUE(fs::exists(File("jam/rujam.jhr"))) << Log();
  Env.PowerCut();
  ExpectBaseWhereStored("RU.JAM", {".jhr", ".jdt", ".jdx"});
  EXPECT_EQ(RunHere({"/unlink"}), 0) << Log();
  ExpectBaseWhereStored("RU.JAM", {".jhr", ".jdt", ".jdx"});
}

// /notifyarea into a base it makes in a new folder: the base's names are
// durable before the database drops the list the post answers.
TEST_P(PowerCutTest, AnnouncementInANewBaseIsNotLost) {
  const struct {
    int Storage;
    const char* Path;
  } Cases[] = {{3, "ann\\new\\nolink"}, {2, "ann\\new\\nolink"}, {1, "ann\\new\\nolink\\"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Storage);
    Cfg.Areas[AreaIndex("RU.NOLINK")].Storage = C.Storage;
    Cfg.Areas[AreaIndex("RU.NOLINK")].Path = C.Path;
    Prepare("NotifyArea RU.NOLINK\r\nNotifyAreaTemplate area.tpl\r\n");
    fs::remove_all(File("ann"));
    PutFile(File("area.tpl"), "@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
    tKilledAreaList Killed;
    tNotifyLists Lists;
    Lists.Queue("2:5020/1@fidonet", "RU.GONE", "Gone", 983783220);
    PutFile(File("torv.dat"), EncodeDatabase(Killed, Lists));
    ASSERT_EQ(RunHere({"/notifyarea"}), 0) << Log();
    ASSERT_EQ(Notices(), tNoticeMap{});
    Env.PowerCut();
    const std::string Spec = std::string(1, " FSJ"[C.Storage]) + File(HostOf(C.Path));
    std::string Posted;
    if (fs::exists(File("ann/new"))) {
      for (const tTestNetmail& M : ReadAll(Spec)) Posted += M.Body;
    }
    EXPECT_TRUE(Posted.find("* RU.GONE\r") != std::string::npos || !Notices().empty())
        << "the announcement is lost";
  }
}

// /unlink of an area whose uplink is its only link: a run that ends with 0
// has sent the AreaFix request, and a power cut does not take it back.
TEST_P(PowerCutTest, AreaFixRequestOfASuccessfulRunIsNotLost) {
  Prepare();
  ASSERT_EQ(RunHere({"/unlink", "RU.SQ"}), 0) << Log();
  ASSERT_EQ(ReadAll(NetmailSpec()).size(), 1u) << Log();
  Env.PowerCut();
  EXPECT_EQ(ReadAll(NetmailSpec()).size(), 1u) << "the request is lost";
}

INSTANTIATE_TEST_SUITE_P(Models, PowerCutTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
