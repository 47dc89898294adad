// Whole runs inside the test process with tFakeEnv installed: waits that run
// out (time passes at once) and writes, syncs and creates that fail, each
// reached through the job that meets it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/area_database.h"
#include "platform/file.h"
#include "support/fake_env.h"
#include "support/job_tree.h"
#include "support/share_holder.h"
#include "util/files.h"

namespace torv {

namespace {

class FaultPathsTest : public tJobTreeTest {
 protected:
  // torv.dat holding the notice lists of Queue (addresses to area tags).
  void WriteQueue(const tNoticeMap& Queue) {
    tKilledAreaList Killed;
    tNotifyLists Lists;
    for (const auto& [Addr, Tags] : Queue) {
      for (const std::string& Tag : Tags) Lists.Queue(Addr, Tag, "Desc of " + Tag, 983783220);
    }
    PutFile(File("torv.dat"), EncodeDatabase(Killed, Lists));
  }
  std::string Log() { return ReadFileBytes(File("torv.log")); }

  tInstalledFakeEnv Env;
};

TEST_F(FaultPathsTest, BusyFlagStillHeldAfterTheWaitEndsWith255) {
  Prepare();
  PutFile(File("sem/febusy.0"), "");
  tShareHolder Holder(File("sem/febusy.0"), O_RDONLY, tShareHolder::hwPlainOpen);
  ASSERT_TRUE(Holder.Holding());
  const std::string Before = ReadFileBytes(File("fastecho.cfg"));
  EXPECT_EQ(RunHere({"/link", "RU.PASS"}), 255);
  EXPECT_EQ(LogCount("busy flag [sem\\febusy.0] is held by another process, waiting..."), 1);
  EXPECT_EQ(LogLevel("busy flag [sem\\febusy.0] is held by another process!"), '!');
  EXPECT_EQ(Env.SleptMs(), 60000u);
  EXPECT_EQ(LogCount("linking area [RU.PASS]..."), 0);
  EXPECT_TRUE(ReadFileBytes(File("fastecho.cfg")) == Before);
}

TEST_F(FaultPathsTest, NotifyAreaGivesUpAfterItsTries) {
  Prepare("NotifyArea RU.JAM\r\nNotifyAreaTemplate area.tpl\r\n");
  PutFile(File("area.tpl"), "@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
  MakeBase("J" + File("jam/rujam"));
  const tNoticeMap Queue = {{"2:5020/1@fidonet", {"RU.OWN"}}};
  WriteQueue(Queue);
  {
    tShareHolder Holder(File("jam/rujam.jhr"), kAccessReadWrite + kDenyAll);
    ASSERT_TRUE(Holder.Holding());
    EXPECT_EQ(RunHere({"/notifyarea"}), 255);
  }
  EXPECT_EQ(LogCount("area [RU.JAM] locked waiting..."), 66);
  EXPECT_EQ(LogLevel("unable to unlock area [RU.JAM]!"), '!');
  EXPECT_EQ(LogLevel("the base [jam\\rujam] of area [RU.JAM] is still held by another program after 66 tries"), '!');
  EXPECT_EQ(Env.SleptMs(), 66u * 666u);
  EXPECT_EQ(Notices(), Queue);
  EXPECT_EQ(ReadAll("J" + File("jam/rujam")).size(), 1u);
}

// /unlink of an area with one link asks the uplink's AreaFix; a request that
// cannot be written leaves the area and ends the run with 253.
TEST_F(FaultPathsTest, FailedAreaFixWriteLeavesTheAreaAndEndsWith253) {
  Prepare();
  const std::string Before = ReadFileBytes(File("fastecho.cfg"));
  Env.FailWrite(1, "netmail/");
  EXPECT_EQ(RunHere({"/unlink", "RU.SQ"}), 253);
  EXPECT_EQ(LogLevel("unable to write to primary netmail base!"), '!');
  EXPECT_EQ(LogLevel("cannot write a new message into the netmail folder [netmail\\] of [fastecho.cfg]"), '!');
  EXPECT_TRUE(ReadFileBytes(File("fastecho.cfg")) == Before);
  EXPECT_TRUE(ReadAll(NetmailSpec()).empty());
}

// A pass-through area whose new base cannot be made stays pass-through.
TEST_F(FaultPathsTest, LinkWhoseBaseCannotBeCreatedChangesNothing) {
  Prepare();
  const std::string Before = ReadFileBytes(File("fastecho.cfg"));
  Env.FailCreates("sq/");
  EXPECT_EQ(RunHere({"/link", "RU.PASS"}), 253);
  EXPECT_NE(Log().find(" .cannot link area [RU.PASS], unable to create base [S"), std::string::npos) << Log();
  EXPECT_TRUE(ReadFileBytes(File("fastecho.cfg")) == Before);
  EXPECT_EQ(LogLevel("no need to store [fastecho.cfg] because it have no changes."), '!');
}

// fastecho.cfg rewritten in place (its folder takes no new file) and the
// rewrite failing half-way: the copy made first puts the old file back.
TEST_F(FaultPathsTest, FailedInPlaceRewriteIsUndoneFromTheCopy) {
  Prepare();
  const std::string Before = ReadFileBytes(File("fastecho.cfg"));
  Env.FailCreates(".fastecho.cfg." + std::to_string(getpid()) + ".");  // its new file, not the copy's
  Env.FailWrite(1, "fastecho.cfg");
  EXPECT_EQ(RunHere({"/link", "RU.PASS"}), 254);
  EXPECT_NE(Log().find("rewriting [fastecho.cfg] in place, not atomically; the old file is kept in ["),
            std::string::npos)
      << Log();
  EXPECT_EQ(LogLevel("cannot store [fastecho.cfg]"), '!');
  EXPECT_TRUE(ReadFileBytes(File("fastecho.cfg")) == Before);
  EXPECT_FALSE(FileExists(File("torv.dat.cfgcopy")));
}

// A rewrite in place that worked, and its copy of the old file that cannot be
// removed: the copy takes the new bytes, so that the next run's restore puts
// back what this run stored, whose erases and moves already happened.
TEST_F(FaultPathsTest, CopyOfAnInPlaceRewriteThatStaysHoldsTheStoredFile) {
  Prepare();
  Env.FailCreates(".fastecho.cfg." + std::to_string(getpid()) + ".");
  Env.FailRemove(1, "torv.dat.cfgcopy");
  EXPECT_EQ(RunHere({"/link", "RU.PASS"}), 0) << Log();
  EXPECT_EQ(LogLevel("cannot remove [./torv.dat.cfgcopy]; it now holds [fastecho.cfg] as stored"), '!')
      << Log();
  const std::string Stored = ReadFileBytes(File("fastecho.cfg"));
  EXPECT_TRUE(ReadFileBytes(File("torv.dat.cfgcopy")) == Stored);
  Env.FailCreates("");
  EXPECT_EQ(RunHere({"/unlink"}), 0) << Log();
  EXPECT_TRUE(ReadFileBytes(File("fastecho.cfg")) == Stored);
  EXPECT_FALSE(FileExists(File("torv.dat.cfgcopy")));
}

// A store whose folder cannot be synced is not durable: it fails, the run
// ends with 254 and the file is as it was (a database that was missing is
// missing again). The database is stored first, then fastecho.cfg, both in
// the tree's folder.
TEST_F(FaultPathsTest, StoreWhoseFolderCannotBeSyncedEndsWith254) {
  const struct {
    int Nth;
    const char* Name;
    const char* Logged;  // as torv.ctl names it
  } Cases[] = {{1, "torv.dat", "./torv.dat"}, {2, "fastecho.cfg", "fastecho.cfg"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Prepare();
    const bool Existed = FileExists(File(C.Name));
    const std::string Before = Existed ? ReadFileBytes(File(C.Name)) : "";
    Env.FailFolderSync(C.Nth);
    EXPECT_EQ(RunHere({"/link", "RU.PASS"}), 254);
    EXPECT_EQ(LogLevel("cannot store [" + std::string(C.Logged) + "]"), '!') << Log();
    EXPECT_EQ(FileExists(File(C.Name)), Existed);
    if (Existed) {
      EXPECT_TRUE(ReadFileBytes(File(C.Name)) == Before);
    }
    Env.FailFolderSync(0);
  }
}

// A Squish base whose move fails part-way (its index cannot follow the data
// file) and whose data file then cannot go back: the base is in two parts.
// The move stays in the journal, and the next run joins the base again at the
// path fastecho.cfg still names.
TEST_F(FaultPathsTest, BaseLeftInTwoPartsIsJoinedByTheNextRun) {
  Prepare("RenameAreas new\\@AreaPath\r\nExcludeArea ^RU\\.(JAM|MSG|NET|ODD|NOLINK|POINT)$\r\n");
  MakeBase("S" + File("sq/rusq"));
  const std::string Sqd = ReadFileBytes(File("sq/rusq.sqd"));
  Env.FailRenames(2, 2, "rusq.sq");  // the .sqi move, then the .sqd put-back
  EXPECT_EQ(RunHere({"/rename"}), 253) << Log();
  EXPECT_EQ(LogLevel("!base of area [RU.SQ] is left in two parts, at [sq\\rusq] and [new\\RU\\SQ]; the next run "
                     "joins it at [sq\\rusq]"),
            '!')
      << Log();
  EXPECT_TRUE(FileExists(File("new/RU/SQ.sqd")));
  EXPECT_TRUE(FileExists(File("sq/rusq.sqi")));
  EXPECT_TRUE(FileExists(File("torv.dat.journal")));
  EXPECT_EQ(RunHere({"/unlink"}), 0) << Log();
  EXPECT_TRUE(ReadFileBytes(File("sq/rusq.sqd")) == Sqd);
  EXPECT_TRUE(FileExists(File("sq/rusq.sqi")));
  EXPECT_FALSE(FileExists(File("new/RU/SQ.sqd")));
  EXPECT_FALSE(FileExists(File("torv.dat.journal")));
}

// The notices of /notifylinks are synced together at the end; when that
// fails, every list goes back into the database and the run ends with 255.
TEST_F(FaultPathsTest, FailedNoticeSyncQueuesTheListsAgain) {
  Prepare("NotifyTemplate links.tpl\r\n");
  PutFile(File("links.tpl"), "Hi @dfname\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
  const tNoticeMap Queue = {{"2:5020/20", {"RU.A", "RU.B"}}, {"2:5020/30.5", {"RU.C"}}};
  WriteQueue(Queue);
  Env.FailSync(1, "netmail/");
  EXPECT_EQ(RunHere({"/notifylinks"}), 255);
  EXPECT_EQ(LogLevel("unable to write notice to primary netmail base!"), '!');
  EXPECT_EQ(LogCount(".link [2:5020/20] notified;"), 1);
  EXPECT_EQ(Notices(), Queue);
}

// Files that open but cannot be read: the control file, and the notice
// templates once the jobs read them.
TEST_F(FaultPathsTest, UnreadableInputsEndTheRunWith255) {
  struct tCase {
    const char* Job;
    const char* File;
    const char* Logged;  // the log line that says so; nullptr: said on the console only
  };
  const tCase Cases[] = {
      {"/scan", "torv.ctl", nullptr},
      {"/notifylinks", "links.tpl", "cannot open [links.tpl] as template!"},
      {"/notifyarea", "area.tpl", "cannot open [area.tpl] as template!"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Job);
    Prepare("NotifyArea RU.JAM\r\nNotifyTemplate links.tpl\r\nNotifyAreaTemplate area.tpl\r\n");
    PutFile(File("links.tpl"), "Hi @dfname\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
    PutFile(File("area.tpl"), "@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
    const tNoticeMap Queue = {{"2:5020/1@fidonet", {"RU.OWN"}}, {"2:5020/20", {"RU.A"}}};
    WriteQueue(Queue);
    Env.FailRead(1, C.File);
    EXPECT_EQ(RunHere({C.Job}), 255);
    if (C.Logged != nullptr) {
      EXPECT_EQ(LogLevel(C.Logged), '!') << Log();
    } else {
      EXPECT_FALSE(FileExists(File("torv.log")));
    }
    EXPECT_EQ(Notices(), Queue);
    Env.FailRead(0);
  }
}

}  // namespace

}  // namespace torv
