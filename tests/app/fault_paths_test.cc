// Whole runs inside the test process with tFakeEnv installed: waits that run
// out (time passes at once) and writes, syncs and creates that fail, each
// reached through the job that meets it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/area_database.h"
#include "app/rewrite_record.h"
#include "fecfg/fastecho_config.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/fake_env.h"
#include "support/job_tree.h"
#include "support/share_holder.h"
#include "util/files.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

// The last component of a path below the tree.
std::string JustName(const std::string& Rel) { return Rel.substr(Rel.rfind('/') + 1); }

class FaultPathsTest : public tJobTreeModelTest {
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

TEST_P(FaultPathsTest, BusyFlagStillHeldAfterTheWaitEndsWith255) {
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

// A flag that is there but cannot be made ours (a read-only mount, another
// user's file) is another program's: the run goes on without one and leaves
// that file where it is.
TEST_P(FaultPathsTest, BusyFlagThatCannotBeTakenIsNotRemoved) {
  Prepare();
  PutFile(File("sem/febusy.0"), "FastEcho's");
  Env.FailCreates("febusy", EROFS);
  EXPECT_EQ(RunHere({"/killpassive"}), 0);
  EXPECT_EQ(LogLevel("cannot create busy flag [sem\\febusy.0]"), '!');
  EXPECT_EQ(ReadFileBytes(File("sem/febusy.0")), "FastEcho's");
}

TEST_P(FaultPathsTest, NotifyAreaGivesUpAfterItsTries) {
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
TEST_P(FaultPathsTest, FailedAreaFixWriteLeavesTheAreaAndEndsWith253) {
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
TEST_P(FaultPathsTest, LinkWhoseBaseCannotBeCreatedChangesNothing) {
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
TEST_P(FaultPathsTest, FailedInPlaceRewriteIsUndoneFromTheCopy) {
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
  EXPECT_FALSE(FileExists(CurrentEnv(), File("torv.dat.cfgcopy")));
  EXPECT_FALSE(FileExists(CurrentEnv(), File("torv.dat.cfgnew")));
}

// A rewrite in place that worked, and its copy of the old file that cannot be
// removed: the copy takes the new bytes, so that the next run's restore puts
// back what this run stored, whose erases and moves already happened.
TEST_P(FaultPathsTest, CopyOfAnInPlaceRewriteThatStaysHoldsTheStoredFile) {
  Prepare();
  Env.FailCreates(".fastecho.cfg." + std::to_string(getpid()) + ".");
  Env.FailRemove(1, "torv.dat.cfgcopy");
  EXPECT_EQ(RunHere({"/link", "RU.PASS"}), 0) << Log();
  EXPECT_EQ(LogLevel("cannot remove [./torv.dat.cfgcopy]; it now holds [fastecho.cfg] as stored"), '!')
      << Log();
  const std::string Stored = ReadFileBytes(File("fastecho.cfg"));
  EXPECT_TRUE(ReadFileBytes(File("torv.dat.cfgcopy")) == Stored);
  // The record of the new image, written before the rewrite, stays with the copy.
  std::string Recorded;
  ASSERT_TRUE(DecodeRewriteRecord(ReadFileBytes(File("torv.dat.cfgnew")), &Recorded));
  EXPECT_TRUE(Recorded == Stored);
  Env.FailCreates("");
  EXPECT_EQ(RunHere({"/unlink"}), 0) << Log();
  EXPECT_TRUE(ReadFileBytes(File("fastecho.cfg")) == Stored);
  EXPECT_FALSE(FileExists(CurrentEnv(), File("torv.dat.cfgcopy")));
  EXPECT_FALSE(FileExists(CurrentEnv(), File("torv.dat.cfgnew")));
}

// A store whose folder cannot be synced is not durable: it fails, the run
// ends with 254 and the file is as it was (a database that was missing is
// missing again). The database is stored first, then fastecho.cfg, both in
// the tree's folder.
TEST_P(FaultPathsTest, StoreWhoseFolderCannotBeSyncedEndsWith254) {
  const struct {
    int Nth;
    const char* Name;
    const char* Logged;  // as torv.ctl names it
  } Cases[] = {{1, "torv.dat", "./torv.dat"}, {2, "fastecho.cfg", "fastecho.cfg"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Prepare();
    const bool Existed = FileExists(CurrentEnv(), File(C.Name));
    const std::string Before = Existed ? ReadFileBytes(File(C.Name)) : "";
    Env.FailFolderSync(C.Nth);
    EXPECT_EQ(RunHere({"/link", "RU.PASS"}), 254);
    EXPECT_EQ(LogLevel("cannot store [" + std::string(C.Logged) + "]"), '!') << Log();
    EXPECT_EQ(FileExists(CurrentEnv(), File(C.Name)), Existed);
    if (Existed) {
      EXPECT_TRUE(ReadFileBytes(File(C.Name)) == Before);
    }
    Env.FailFolderSync(0);
  }
}

// The database behind a symbolic link whose text cannot be read: the store
// fails with the reason of that step, and the link and its file stay.
TEST_P(FaultPathsTest, DatabaseBehindALinkThatCannotBeReadIsNotStored) {
  Prepare();
  const std::string Db = EncodeDatabase(tKilledAreaList(), tNotifyLists());
  PutFile(File("torv.real.dat"), Db);
  ASSERT_EQ(symlink("torv.real.dat", File("torv.dat").c_str()), 0);
  Env.FailReadLink(1, "torv.dat");
  EXPECT_EQ(RunHere({"/killpassive"}), 254);
  EXPECT_EQ(LogLevel("cannot store [./torv.dat]"), '!') << Log();
  EXPECT_EQ(LogLevel("[./torv.dat] is kept as it was; writing its new contents failed: Input/output error"), '!')
      << Log();
  EXPECT_TRUE(fs::is_symlink(File("torv.dat")));
  EXPECT_TRUE(ReadFileBytes(File("torv.real.dat")) == Db);
}

// A store that fails at the folder sync says so, whatever the calls after it
// (the old file swapped back, the new one removed) leave in errno.
TEST_P(FaultPathsTest, FailedStoreGivesTheReasonOfItsOwnStep) {
  Prepare();
  Env.FailFolderSync(1, "", ENOSPC);
  EXPECT_EQ(RunHere({"/link", "RU.PASS"}), 254);
  EXPECT_EQ(LogLevel("[./torv.dat] is kept as it was; writing its new contents failed: No space left on device"),
            '!')
      << Log();
}

// A Squish base whose move fails part-way (its index cannot follow the data
// file) and whose data file then cannot go back: the base is in two parts.
// The move stays in the journal, and the next run joins the base again at the
// path fastecho.cfg still names.
TEST_P(FaultPathsTest, BaseLeftInTwoPartsIsJoinedByTheNextRun) {
  Prepare("RenameAreas new\\@AreaPath\r\nExcludeArea ^RU\\.(JAM|MSG|NET|ODD|NOLINK|POINT)$\r\n");
  MakeBase("S" + File("sq/rusq"));
  const std::string Sqd = ReadFileBytes(File("sq/rusq.sqd"));
  Env.FailRenames(2, 2, "rusq.sq");  // the .sqi move, then the .sqd put-back
  EXPECT_EQ(RunHere({"/rename"}), 253) << Log();
  EXPECT_EQ(LogLevel("!base of area [RU.SQ] is left in two parts, at [sq\\rusq] and [new\\RU\\SQ]; the next run "
                     "joins it at [sq\\rusq]"),
            '!')
      << Log();
  EXPECT_TRUE(FileExists(CurrentEnv(), File("new/RU/SQ.sqd")));
  EXPECT_TRUE(FileExists(CurrentEnv(), File("sq/rusq.sqi")));
  EXPECT_TRUE(FileExists(CurrentEnv(), File("torv.dat.journal")));
  EXPECT_EQ(RunHere({"/unlink"}), 0) << Log();
  EXPECT_TRUE(ReadFileBytes(File("sq/rusq.sqd")) == Sqd);
  EXPECT_TRUE(FileExists(CurrentEnv(), File("sq/rusq.sqi")));
  EXPECT_FALSE(FileExists(CurrentEnv(), File("new/RU/SQ.sqd")));
  EXPECT_FALSE(FileExists(CurrentEnv(), File("torv.dat.journal")));
}

// A base whose last-read or private file cannot be moved is moved back whole
// and keeps its path: left behind, the file would lose the pointers. The
// file and the reason are logged, and the run ends with 253.
TEST_P(FaultPathsTest, BaseWhoseOptionalFileCannotMoveStaysWholeAndEndsWith253) {
  const struct {
    const char* Area;
    const char* Spec;   // the base, below the tree
    const char* Extra;  // the optional file that does not move
    const char* Logged;
  } Cases[] = {
      {"RU.JAM", "Jjam/rujam", "jam/rujam.jlr", "jam\\rujam.jlr"},
      {"RU.JAM", "Jjam/rujam", "jam/rujam.jky", "jam\\rujam.jky"},
      {"RU.SQ", "Ssq/rusq", "sq/rusq.sql", "sq\\rusq.sql"},
      {"RU.MSG", "Fmsg/rumsg", "msg/rumsg/lastread.klt", "msg\\rumsg\\lastread.klt"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Extra);
    Prepare("RenameAreas new\\@AreaPath\r\nExcludeArea ^RU\\.(NET|ODD|NOLINK|POINT)$\r\n");
    fs::remove_all(File("jam"));
    fs::remove_all(File("sq"));
    fs::remove_all(File("msg"));
    fs::remove_all(File("new"));
    MakeBase(std::string(1, C.Spec[0]) + File(C.Spec + 1));
    PutFile(File(C.Extra), "last-read pointers");
    std::map<std::string, std::string> Before;
    for (const auto& E : fs::recursive_directory_iterator(File(""))) {
      const std::string Rel = fs::relative(E.path(), File("")).string();
      if (E.is_regular_file() && Rel.rfind(std::string(C.Spec + 1), 0) == 0) Before[Rel] = ReadFileBytes(E.path());
    }
    Env.FailRename(1, JustName(C.Extra));
    EXPECT_EQ(RunHere({"/rename"}), 253) << Log();
    EXPECT_EQ(LogLevel("!cannot rename base of area [" + std::string(C.Area) + "]"), '!') << Log();
    EXPECT_NE(Log().find("![" + std::string(C.Logged) + "] of area [" + C.Area +
                         "]: rename: Input/output error; the base stays at ["),
              std::string::npos)
        << Log();
    for (const auto& [Rel, Bytes] : Before) {
      EXPECT_TRUE(FileExists(CurrentEnv(), File(Rel)) && ReadFileBytes(File(Rel)) == Bytes) << Rel;
    }
    std::vector<std::string> Left;
    if (fs::exists(File("new"))) {
      for (const auto& E : fs::recursive_directory_iterator(File("new"))) {
        if (E.is_regular_file()) Left.push_back(E.path().string());
      }
    }
    EXPECT_EQ(Left, std::vector<std::string>{});
    tFastEchoConfig Stored;
    ASSERT_FALSE(Stored.Load(CurrentEnv(), File("fastecho.cfg")));
    EXPECT_EQ(Stored.AreaPath(Stored.FindArea(C.Area)).str(), Cfg.Areas[AreaIndex(C.Area)].Path);
    Env.FailRename(0);
  }
}

// A base erase that leaves a file (a killed area's base, RemoveBase Yes) is
// logged with the file and the reason and ends the run with 253; the erase
// stays in the journal, and each later run tries it again, once.
TEST_P(FaultPathsTest, FailedEraseIsLoggedAndTriedAgainByEachRun) {
  Prepare("RemoveBase Yes\r\n");
  MakeBase("J" + File("jam/nolink"));
  const std::string Line =
      "!cannot erase base [Jjam\\nolink]: [jam\\nolink.jdt] stays, remove the file: Input/output error; the next "
      "run tries again";
  Env.FailRemove(1, "nolink.jdt");
  EXPECT_EQ(RunHere({"/unlink", "RU.NOLINK"}), 253) << Log();
  EXPECT_EQ(LogLevel(".area [RU.NOLINK] removed;"), '!');
  EXPECT_EQ(LogLevel(Line), '!') << Log();
  EXPECT_TRUE(FileExists(CurrentEnv(), File("jam/nolink.jdt")));
  EXPECT_FALSE(FileExists(CurrentEnv(), File("jam/nolink.jhr")));
  EXPECT_NE(ReadFileBytes(File("torv.dat.journal")).find("\nerase\tRU.NOLINK\tJjam\\nolink\t"), std::string::npos);

  Env.FailRemove(1, "nolink.jdt");
  EXPECT_EQ(RunHere({"/unlink"}), 253) << Log();
  EXPECT_EQ(LogCount(Line), 2);
  EXPECT_TRUE(FileExists(CurrentEnv(), File("jam/nolink.jdt")));
  EXPECT_TRUE(FileExists(CurrentEnv(), File("torv.dat.journal")));

  Env.FailRemove(0);
  EXPECT_EQ(RunHere({"/unlink"}), 0) << Log();
  EXPECT_EQ(LogCount(Line), 2);
  EXPECT_FALSE(FileExists(CurrentEnv(), File("jam/nolink.jdt")));
  EXPECT_FALSE(FileExists(CurrentEnv(), File("torv.dat.journal")));
}

// The notices of /notifylinks are synced together at the end; when that
// fails, every list goes back into the database and the run ends with 255.
TEST_P(FaultPathsTest, FailedNoticeSyncQueuesTheListsAgain) {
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
TEST_P(FaultPathsTest, UnreadableInputsEndTheRunWith255) {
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
      EXPECT_FALSE(FileExists(CurrentEnv(), File("torv.log")));
    }
    EXPECT_EQ(Notices(), Queue);
    Env.FailRead(0);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, FaultPathsTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
