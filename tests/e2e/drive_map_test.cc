// DriveMap from outside: a tree whose fastecho.cfg and torv.ctl name C:\...
// paths, mapped into a temporary folder, through every job; the paths written
// back stay in DOS form, and paths on two drives mapped to one folder compare
// equal (the journal repair, /rename's test for a path that does not change).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/area_database.h"
#include "fecfg/fastecho_config.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/job_tree.h"
#include "support/share_holder.h"
#include "util/dates.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

class DriveMapTest : public tJobTreeModelTest {
 protected:
  void SetUp() override {
    tJobTreeTest::SetUp();
    // Every path of the job tree, on drive C: under \FIDO.
    auto OnC = [](std::string& P) {
      if (!P.empty()) P = "C:\\FIDO\\" + P;
    };
    OnC(Cfg.NetmailPath);
    OnC(Cfg.SemaphoreDir);
    for (tFeBlockDesc& B : Cfg.Blocks) {
      for (tFeGroupDesc& G : B.Groups) OnC(G.Path);
    }
    for (tFeAreaDesc& A : Cfg.Areas) OnC(A.Path);
    Cfg.Areas[AreaIndex("RU.ODD")].Passive = true;
    fs::remove(File("sem"));
    fs::create_directories(C("sem"));
  }
  // The host path of C:\FIDO\Rel.
  std::string C(std::string_view Rel) const { return Dir / "drive_c/FIDO/" + std::string(Rel); }
  void WriteCtl(const std::string& Extra) {
    PutFile(File("torv.ctl"), "DriveMap C: " + Dir / "drive_c" +
                                  "\r\n"
                                  "FastEchoConfig C:\\FIDO\\fastecho.cfg\r\n"
                                  "TorvDataBase C:\\FIDO\\torv.dat\r\n"
                                  "LogName C:\\FIDO\\torv.log\r\n"
                                  "Log Debug\r\n" +
                                  Extra);
  }
  std::vector<std::string> Bodies(const std::string& Spec) {
    std::vector<std::string> B;
    for (const tTestNetmail& M : ReadAll(Spec)) B.push_back(M.Body);
    return B;
  }
};

TEST_P(DriveMapTest, EveryJobWorksOnTheMappedFolders) {
  WriteCtl(
      "FromAddr 2:5020/10\r\n"
      "MatchStr \"Area ([^ ]+) is not|\\0\"\r\n"
      "RemoveBase Yes\r\n"
      "KillScannedMsg Yes\r\n"
      "RenameAreas C:\\FIDO\\new\\@AreaPath\r\n"
      "NotifyTemplate C:\\FIDO\\links.tpl\r\n"
      "NotifyAreaTemplate C:\\FIDO\\area.tpl\r\n"
      "NotifyArea RU.SQ\r\n"
      "CreateFlag C:\\FIDO\\flags\\fe.now\r\n");
  WriteFeCfgFile(C("fastecho.cfg"), Cfg);
  PutFile(C("links.tpl"), "Hello @dname,\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\n@InsertFile{C:\\FIDO\\footer.txt}\r\n");
  PutFile(C("footer.txt"), "-- the footer --\r\n");
  PutFile(C("area.tpl"), "Killed:\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
  tKilledAreaList Killed;
  tNotifyLists Notices;
  Killed.Add("RU.NOLINK", NowUnix(CurrentEnv()));
  PutFile(C("torv.dat"), EncodeDatabase(Killed, Notices));
  for (const char* Spec : {"Jjam/rujam", "Ssq/rusq", "Fmsg/rumsg", "Ssq/point", "Jjam/nolink"}) {
    MakeBase(Spec[0] + C(Spec + 1));
  }
  PutNetmail("F" + C("netmail"),
             {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", "Re: areafix", "Area RU.JAM is not here\r", 0, ""});

  const tRunResult R = Run({"/scan", "/killpassive", "/checkkilled", "/unlink", "RU.MSG", "/unlink", "RU.POINT",
                            "/link", "RU.PASS", "/link", "RU.NEW.ONE", "/rename", "/notifylinks", "/notifyarea"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  for (const char* Line : {".area [RU.JAM] removed;", ".passive area [RU.ODD] removed;",
                           ".killed area [RU.NOLINK] removed;", ".area [RU.MSG] seted to passthrough;",
                           ".area [RU.POINT] unlinked from [2:5020/30.5];", ".area [RU.PASS] seted to local base;",
                           ".area [RU.NEW.ONE] requested from [2:5020/10];", ".base of area [RU.SQ] renamed!",
                           ".base of area [RU.PASS] renamed!", ".link [2:5020/20] notified;"}) {
    EXPECT_NE(LogLineLevel(C("torv.log"), Line), 0) << Line << "\n" << R.Output;
  }
  // What was written back stays in DOS form.
  tFastEchoConfig Stored;
  ASSERT_FALSE(Stored.Load(CurrentEnv(), C("fastecho.cfg")));
  EXPECT_EQ(Stored.AreaPath(Stored.FindArea("RU.SQ")), "C:\\FIDO\\new\\RU\\SQ");
  EXPECT_EQ(Stored.AreaPath(Stored.FindArea("RU.PASS")), "C:\\FIDO\\new\\RU\\PASS");
  EXPECT_EQ(Stored.AreaStorage(Stored.FindArea("RU.MSG")), 7);
  EXPECT_EQ(Stored.FindArea("RU.JAM"), -1);
  // The files are where the mapped paths say.
  EXPECT_FALSE(fs::exists(C("jam/rujam.jhr")));   // erased
  EXPECT_FALSE(fs::exists(C("msg/rumsg/2.msg")));  // erased
  for (const char* F : {"new/RU/SQ.sqd", "new/RU/PASS.sqd", "new/RU/POINT.sqd", "flags/fe.now"}) {
    EXPECT_TRUE(fs::exists(C(F))) << F;
  }
  EXPECT_FALSE(fs::exists(C("sem/febusy.0")));
  EXPECT_EQ(ReadKilledTags(C("torv.dat")), (std::vector<std::string>{"RU.JAM", "RU.NOLINK", "RU.ODD"}));
  const std::vector<std::string> Netmail = Bodies("F" + C("netmail"));  // the reply is gone
  ASSERT_EQ(Netmail.size(), 4u);
  EXPECT_EQ(Netmail[0].substr(0, 10), "-RU.POINT\r");
  EXPECT_EQ(Netmail[1].substr(0, 12), "+RU.NEW.ONE\r");
  EXPECT_NE(Netmail[2].find("-- the footer --"), std::string::npos) << Netmail[2];
  EXPECT_EQ(Bodies("S" + C("new/RU/SQ")).size(), 2u);  // its message and the announcement
  // Nothing landed outside the mapped folder.
  std::set<std::string> Top;
  for (const auto& E : fs::directory_iterator(Dir.Path())) Top.insert(E.path().filename().string());
  EXPECT_EQ(Top, (std::set<std::string>{"drive_c", "torv.ctl"}));
}

TEST_P(DriveMapTest, PathsOnTwoDrivesMappedToOneFolderAreTheSame) {
  // D: is the same folder as C:. A journal names RU.SQ's path on D: and its
  // base lies where a killed /rename moved it; RenameAreas gives every area
  // the path it has, spelt on D: in other letter case.
  WriteCtl("DriveMap D: " + Dir / "drive_c" + "\r\nRenameAreas D:\\FIDO\\SQ\\@AreaName\r\n");
  Cfg.Areas[AreaIndex("RU.SQ")].Path = "C:\\FIDO\\sq\\RU.SQ";
  WriteFeCfgFile(C("fastecho.cfg"), Cfg);
  MakeBase("S" + C("moved/rusq"));
  PutFile(C("torv.dat.journal"), "torv run journal 1\nmove\tRU.SQ\tS\tD:\\FIDO\\sq\\RU.SQ\tD:\\FIDO\\moved\\rusq\n");
  PutFile(C("sem/febusy.0"), "");
  // The busy flag is looked for on the mapped drive too.
  auto Flag = std::make_unique<tShareHolder>(C("sem/febusy.0"), kAccessWrite + kDenyAll);
  ASSERT_TRUE(Flag->Holding());
  tChildProcess Child;
  ASSERT_TRUE(Child.Start(TorvBinary(), {"/rename"}, Dir.Path()));
  ASSERT_TRUE(Child.WaitForOutput("busy flag [C:\\FIDO\\sem\\febusy.0] is held by another process, waiting..."));
  Flag.reset();
  const tRunResult R = Child.Wait();
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_NE(R.Output.find("\r\n!base of area [RU.SQ] moved back from [D:\\FIDO\\moved\\rusq] to [D:\\FIDO\\sq\\RU.SQ]\r\n"),
            std::string::npos)
      << R.Output;
  EXPECT_TRUE(fs::exists(C("sq/RU.SQ.sqd")));
  EXPECT_FALSE(fs::exists(C("moved/rusq.sqd")));
  EXPECT_EQ(R.Output.find(".renameing base from [C:\\FIDO\\sq\\RU.SQ]"), std::string::npos) << R.Output;
  tFastEchoConfig Stored;
  ASSERT_FALSE(Stored.Load(CurrentEnv(), C("fastecho.cfg")));
  EXPECT_EQ(Stored.AreaPath(Stored.FindArea("RU.SQ")), "C:\\FIDO\\sq\\RU.SQ");
}

INSTANTIATE_TEST_SUITE_P(Models, DriveMapTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
