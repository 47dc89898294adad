// /check from outside: a clean tree ends 0 and nothing on disk changes (not
// even for a moment: folder times stay, no busy flag, no log); each kind of
// failure ends with the code a run would end with; a pending journal and a
// left copy of fastecho.cfg are reported; DriveMap paths are shown with their
// host paths, as are the DOS paths the errors of a run name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/area_database.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/job_tree.h"
#include "support/share_holder.h"
#include "util/dates.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

// Every entry of the tree by path: a folder with its modification time (an
// entry made and removed again changes it), a file with its bytes and time.
std::map<std::string, std::string> TreeState(const std::string& Root) {
  std::map<std::string, std::string> State;
  for (const auto& E : fs::recursive_directory_iterator(Root)) {
    struct stat St {};
    EXPECT_EQ(lstat(E.path().c_str(), &St), 0);
    const std::string Time = "(modified " + std::to_string(St.st_mtim.tv_sec) + "." + std::to_string(St.st_mtim.tv_nsec) + ")";
    const std::string Rel = fs::relative(E.path(), Root).string();
    State[Rel] = E.is_directory() ? "(folder) " + Time : ReadFileBytes(E.path()) + "\n" + Time;
  }
  struct stat St {};
  EXPECT_EQ(lstat(Root.c_str(), &St), 0);
  State["."] = std::to_string(St.st_mtim.tv_sec) + "." + std::to_string(St.st_mtim.tv_nsec);
  return State;
}

bool Has(const tRunResult& R, const std::string& Text) { return R.Output.find(Text) != std::string::npos; }

class CheckTest : public tJobTreeModelTest {
 protected:
  // A tree every part of the check has something to look at in: templates
  // (one inserting a file), a notice area, a CreateFlag, RenameAreas, a database.
  void MakeCleanTree(const std::string& Extra = "") {
    Prepare(
        "NotifyTemplate links.tpl\r\n"
        "NotifyAreaTemplate area.tpl\r\n"
        "NotifyArea RU.SQ\r\n"
        "CreateFlag flags\\fe.now\r\n"
        "RenameAreas new\\@AreaPath\r\n"
        "MatchStr \"Area ([^ ]+) is not|\\0\"\r\n"
        "ExcludeArea ^RU\\.NET$\r\n" +
        Extra);
    PutFile(File("links.tpl"), "Hello @dname,\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\n@InsertFile{footer.txt}\r\n");
    PutFile(File("footer.txt"), "-- the footer --\r\n");
    PutFile(File("area.tpl"), "Killed:\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
    tKilledAreaList Killed;
    tNotifyLists Notices;
    Killed.Add("RU.OLD", NowUnix(CurrentEnv()));
    PutFile(File("torv.dat"), EncodeDatabase(Killed, Notices));
    for (const char* Spec : {"Jjam/rujam", "Ssq/rusq", "Fmsg/rumsg", "Ssq/point", "Jjam/nolink"}) {
      MakeBase(Spec[0] + File(Spec + 1));
    }
    for (const char* Folder : {"netmail", "sem"}) {
      if (fs::is_regular_file(File(Folder))) fs::remove(File(Folder));
      fs::create_directories(File(Folder));
    }
  }
  // Runs Args and checks that nothing in the tree changed.
  tRunResult RunUnchanged(const std::vector<std::string>& Args) {
    const auto Before = TreeState(Dir.Path());
    const tRunResult R = Run(Args);
    EXPECT_EQ(TreeState(Dir.Path()), Before) << R.Output;
    return R;
  }
};

TEST_P(CheckTest, CleanTreeEndsZeroAndNothingChanges) {
  MakeCleanTree();
  // Another process holds the busy flag: a run would wait for it, the check
  // says so and goes on, and takes no flag of its own.
  PutFile(File("sem/febusy.0"), "");
  auto Flag = std::make_unique<tShareHolder>(File("sem/febusy.0"), kAccessWrite + kDenyAll);
  ASSERT_TRUE(Flag->Holding());
  const tRunResult R = RunUnchanged({"/check"});
  Flag.reset();
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_FALSE(fs::exists(File("torv.log")));  // the check keeps no log
  const std::string Here = Dir.Path();
  for (const std::string& Line : std::vector<std::string>{
           "control file [torv.ctl] (host path " + Here + "/torv.ctl) read",
           "1 MatchStr pattern compiles, each template using only groups its pattern has; 1 ExcludeArea pattern "
           "compiles",
           "fastecho.cfg [fastecho.cfg] (host path " + Here + "/fastecho.cfg) can be replaced",
           "[fastecho.cfg] loads: 10 areas, 4 links",
           "database [./torv.dat] (host path " + Here + "/torv.dat) can be replaced",
           "[./torv.dat] reads: 1 killed area, 0 notices queued for 0 addresses",
           "log [torv.log] (host path " + Here + "/torv.log) does not exist; its folder is a writable folder",
           "template of /notifylinks [links.tpl] (host path " + Here + "/links.tpl) reads",
           "  file it inserts [footer.txt] (host path " + Here + "/footer.txt) exists",
           "template of /notifyarea [area.tpl] (host path " + Here + "/area.tpl) reads",
           "netmail folder [netmail\\] (host path " + Here + "/netmail/) is a writable folder",
           "NotifyArea [RU.SQ] base [sq\\rusq] (host path " + Here + "/sq/rusq) has a folder that is a writable folder",
           "busy flag [sem\\febusy.0] (host path " + Here +
               "/sem/febusy.0) exists and can be written; another process holds it now, a run waits for it",
           "CreateFlag [flags\\fe.now] (host path " + Here + "/flags/fe.now) does not exist; its folder does not "
           "exist; a run makes it",
           "area bases: 6 areas with a local base, in 3 folders; the folder of 0 is not there yet, of 0 cannot be written",
           "RenameAreas [new\\@AreaPath]: /rename would move 5 bases, into 2 folders",
           "check done: no problems; a run would find what it needs",
       }) {
    EXPECT_TRUE(Has(R, "\r\n" + Line + "\r\n")) << Line << "\n" << R.Output;
  }
  EXPECT_FALSE(Has(R, "... aborted!")) << R.Output;
}

// Each failure ends the check with the code a run would end with, and the
// check still looks at everything after it.
TEST_P(CheckTest, EachFailureEndsWithTheCodeOfARun) {
  struct tCase {
    const char* Name;
    std::function<void()> Spoil;
    int Code;
    std::string Said;
  };
  const std::vector<tCase> Cases = {
      {"a mistake in torv.ctl", [&] { PutFile(File("torv.ctl"), GetFile(File("torv.ctl")) + "FromAdr 2:5020/10\r\n"); },
       251, "!1 mistake in [torv.ctl], shown above; a run stops before its first job"},
      {"a damaged database", [&] { PutFile(File("torv.dat"), "toRV\x01\x02"); }, 252,
       "!invalid database [./torv.dat]. you must remove it!"},
      {"a database of another program", [&] { PutFile(File("torv.dat"), "nope, no database"); }, 252,
       "!invalid database [./torv.dat]. you must remove it!"},
      {"fastecho.cfg that does not load", [&] { PutFile(File("fastecho.cfg"), "not a fastecho.cfg"); }, 254,
       "!cannot load [fastecho.cfg]"},
      {"a netmail folder that is a file",
       [&] {
         fs::remove_all(File("netmail"));
         PutFile(File("netmail"), "a file");
       },
       253, "!netmail folder [netmail\\] (host path " + Dir.Path() + "/netmail/) is not a folder"},
      {"a busy flag folder that cannot be made",
       [&] {
         fs::remove_all(File("sem"));
         PutFile(File("sem"), "a file");
       },
       253, "!busy flag [sem\\febusy.0] (host path " + Dir.Path() + "/sem/febusy.0) does not exist; its folder is not a folder"},
      {"a template that is missing", [&] { fs::remove(File("links.tpl")); }, 255,
       "!template of /notifylinks [links.tpl] (host path " + Dir.Path() + "/links.tpl) not found, nor"},
      {"a mistake and a database: the mistake first",
       [&] {
         PutFile(File("torv.ctl"), GetFile(File("torv.ctl")) + "Log Nromal\r\n");
         PutFile(File("torv.dat"), "nope");
       },
       251, "!invalid database [./torv.dat]. you must remove it!"},
      {"a netmail folder and fastecho.cfg's copy: 254 first",
       [&] {
         fs::remove_all(File("netmail"));
         PutFile(File("netmail"), "a file");
         PutFile(File("torv.dat.cfgcopy"), "an old file that is no prefix of the new one");
       },
       254, "!copy of fastecho.cfg [./torv.dat.cfgcopy]"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    MakeCleanTree();
    fs::remove(File("torv.dat.cfgcopy"));
    C.Spoil();
    const tRunResult R = RunUnchanged({"/check"});
    EXPECT_EQ(R.ExitCode, C.Code) << R.Output;
    EXPECT_TRUE(Has(R, "\r\n" + C.Said)) << R.Output;
    EXPECT_TRUE(Has(R, "; a run would end with exit code " + std::to_string(C.Code) + "\r\n")) << R.Output;
    EXPECT_FALSE(fs::exists(File("torv.log")));
  }
}

// A run goes on without its log, and the check writes none: a log that
// cannot be written is a note, and the check still ends 0.
TEST_P(CheckTest, LogThatCannotBeWrittenIsANote) {
  MakeCleanTree();
  // Before the tree's own LogName line, so that it is the one that counts.
  PutFile(File("torv.ctl"), "LogName footer.txt\\torv.log\r\n" + GetFile(File("torv.ctl")));
  const tRunResult R = RunUnchanged({"/check"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_TRUE(Has(R, "\r\n?log [footer.txt\\torv.log] (host path " + Dir.Path() +
                         "/footer.txt/torv.log) does not exist; its folder is not a folder; a run goes on without it\r\n"))
      << R.Output;
  EXPECT_TRUE(Has(R, "\r\ncheck done: no problems, 1 note; a run would find what it needs\r\n")) << R.Output;
}

TEST_P(CheckTest, PendingJournalAndLeftCopyAreReported) {
  MakeCleanTree();
  PutFile(File("torv.dat.journal"),
          "torv run journal 1\nmove\tRU.SQ\tS\tsq\\rusq\tmoved\\rusq\nerase\tJjam\\gone\n");
  PutFile(File("torv.dat.cfgcopy"), GetFile(File("fastecho.cfg")));  // the rewrite was cut before a byte changed
  const tRunResult R = RunUnchanged({"/check"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  const std::string Here = Dir.Path();
  EXPECT_TRUE(Has(R, "\r\n?journal [./torv.dat.journal] (host path " + Here +
                         "/torv.dat.journal) is pending: an interrupted run left 1 move and 1 erase, which the next "
                         "run settles\r\n"))
      << R.Output;
  EXPECT_TRUE(Has(R, "\r\n?copy of fastecho.cfg [./torv.dat.cfgcopy] (host path " + Here +
                         "/torv.dat.cfgcopy) is left by an interrupted rewrite in place; the next run restores "
                         "[fastecho.cfg] from it\r\n"))
      << R.Output;

  // A journal with a damaged line: a run cannot settle all of it (253).
  PutFile(File("torv.dat.journal"), "torv run journal 1\nmove\tRU.SQ\n");
  const tRunResult Damaged = RunUnchanged({"/check"});
  EXPECT_EQ(Damaged.ExitCode, 253) << Damaged.Output;
  EXPECT_TRUE(Has(Damaged, "\r\n!line 2 of journal [./torv.dat.journal] is damaged\r\n")) << Damaged.Output;
}

TEST_P(CheckTest, RunsAlone) {
  MakeCleanTree();
  for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
           {"/check", "/scan"}, {"/scan", "/check"}, {"/check", "/check"}, {"/CHECK", "/dryrun"}, {"/check", "RU.SQ"}}) {
    SCOPED_TRACE(Args[0] + " " + Args[1]);
    const tRunResult R = RunUnchanged(Args);
    EXPECT_EQ(R.ExitCode, 200) << R.Output;
    const std::string Other = Args[0] == "/scan" ? "/scan" : Args[1];
    EXPECT_TRUE(Has(R, "\r\nwrong key [" + Other + "] in command line!\r\n")) << R.Output;
    EXPECT_FALSE(Has(R, "check done")) << R.Output;
  }
  // In any letter case, alone, it checks.
  EXPECT_EQ(RunUnchanged({"/Check"}).ExitCode, 0);
}

// Many areas: their folders are counted, and only the first few named.
TEST_P(CheckTest, AreaBaseFoldersAreSummarised) {
  for (int I = 0; I < 12; ++I) {
    Cfg.Areas.push_back({"RU.GONE." + std::to_string(I), 2, 1, false, "gone" + std::to_string(I) + "\\base",
                         "Folder missing", 0, -1});
  }
  for (int I = 0; I < 7; ++I) {
    Cfg.Areas.push_back({"RU.FILE." + std::to_string(I), 3, 0, false, "afile\\x" + std::to_string(I), "Folder is a file",
                         0, -1});
  }
  MakeCleanTree();
  PutFile(File("afile"), "not a folder");
  const tRunResult R = RunUnchanged({"/check"});
  EXPECT_EQ(R.ExitCode, 253) << R.Output;
  const std::string Here = Dir.Path();
  for (const std::string& Line : std::vector<std::string>{
           "area bases: 25 areas with a local base, in 16 folders; the folder of 12 is not there yet, of 7 cannot be written",
           "!7 areas' base folders cannot be written: a kill, /rename or a notice there fails",
           "!  area [RU.FILE.0] [afile\\x0] (host path " + Here + "/afile/x0): folder is not a folder",
           "  ... and 2 areas more",
           "?12 areas have no base folder yet (FastEcho makes it with the first message)",
           "  area [RU.GONE.0] [gone0\\base] (host path " + Here + "/gone0/base): folder does not exist; a run makes it",
           "  ... and 7 areas more",
       }) {
    EXPECT_TRUE(Has(R, "\r\n" + Line + "\r\n")) << Line << "\n" << R.Output;
  }
  EXPECT_FALSE(Has(R, "[RU.FILE.5]")) << R.Output;
  EXPECT_FALSE(Has(R, "[RU.GONE.5]")) << R.Output;
}

TEST_P(CheckTest, DriveMapPathsShowTheirHostPaths) {
  const auto OnC = [](std::string& P) {
    if (!P.empty()) P = "C:\\FIDO\\" + P;
  };
  OnC(Cfg.NetmailPath);
  OnC(Cfg.SemaphoreDir);
  for (tFeAreaDesc& A : Cfg.Areas) OnC(A.Path);
  const std::string C = Dir / "drive_c/FIDO/";
  const std::string Ctl = "DriveMap C: " + Dir / "drive_c" +
                          "\r\n"
                          "FastEchoConfig C:\\FIDO\\fastecho.cfg\r\n"
                          "TorvDataBase C:\\FIDO\\torv.dat\r\n"
                          "NotifyTemplate C:\\FIDO\\links.tpl\r\n";
  PutFile(File("torv.ctl"), Ctl);
  WriteFeCfgFile(C + "fastecho.cfg", Cfg);
  PutFile(C + "links.tpl", "Hi\r\n@InsertFile{C:\\FIDO\\missing.txt}\r\n");
  fs::create_directories(C + "netmail");
  fs::create_directories(C + "sem");
  const tRunResult R = RunUnchanged({"/check"});
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  for (const std::string& Line : std::vector<std::string>{
           "DriveMap C: maps to [" + Dir / "drive_c/]",
           "fastecho.cfg [C:\\FIDO\\fastecho.cfg] (host path " + C + "fastecho.cfg) can be replaced",
           "database [C:\\FIDO\\torv.dat] (host path " + C + "torv.dat) does not exist; its folder is a writable folder",
           "netmail folder [C:\\FIDO\\netmail\\] (host path " + C + "netmail/) is a writable folder",
           "?  file it inserts [C:\\FIDO\\missing.txt] (host path " + C +
               "missing.txt) is not found; the notice says \"[C:\\FIDO\\missing.txt] is not found!\" in its place",
           "busy flag [C:\\FIDO\\sem\\febusy.0] (host path " + C + "sem/febusy.0) does not exist; its folder is a "
           "writable folder",
       }) {
    EXPECT_TRUE(Has(R, "\r\n" + Line + "\r\n")) << Line << "\n" << R.Output;
  }

  // The errors of a run that name a DOS path name the host path tried too;
  // the lines they had stay as they were.
  fs::rename(C + "fastecho.cfg", C + "FASTECHO.CFG.old");
  const tRunResult Missing = Run({"/scan"});
  EXPECT_EQ(Missing.ExitCode, 254) << Missing.Output;
  EXPECT_TRUE(Has(Missing, "\r\ncannot load [C:\\FIDO\\fastecho.cfg]\r\n[C:\\FIDO\\fastecho.cfg] (host path " + C +
                               "fastecho.cfg): no such file\r\n"))
      << Missing.Output;
  fs::rename(C + "FASTECHO.CFG.old", C + "fastecho.cfg");
  PutFile(C + "torv.dat", "nope");
  const tRunResult Invalid = Run({"/scan"});
  EXPECT_EQ(Invalid.ExitCode, 252) << Invalid.Output;
  EXPECT_TRUE(Has(Invalid, "\r\ninvalid database [C:\\FIDO\\torv.dat]. you must remove it!\r\n[C:\\FIDO\\torv.dat] "
                           "(host path " + C + "torv.dat): it does not start with \"toRV\", so it is no database of "
                           "torv\r\n"))
      << Invalid.Output;
  fs::remove(C + "torv.dat");
  fs::remove(C + "links.tpl");
  const tRunResult NoTemplate = Run({"/notifylinks"});
  EXPECT_EQ(NoTemplate.ExitCode, 255) << NoTemplate.Output;
  EXPECT_TRUE(Has(NoTemplate, "\r\ntemplate [C:\\FIDO\\links.tpl] not found!\r\nneither [C:\\FIDO\\links.tpl] (host path " +
                                  C + "links.tpl) nor ["))
      << NoTemplate.Output;
}

INSTANTIATE_TEST_SUITE_P(Models, CheckTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
