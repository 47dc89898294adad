// /notifylinks and /notifyarea from outside: a temporary FidoNet tree, the real
// binary, the written messages read back through the bases, exit codes, log
// lines and the queued lists left in the database.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/area_database.h"
#include "msgbase/msg_base.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/fake_env.h"
#include "support/fecfg_builder.h"
#include "support/job_tree.h"
#include "support/memory_areas.h"
#include "support/read_back.h"
#include "support/run_torv.h"
#include "support/scratch_dir.h"
#include "support/share_holder.h"

namespace torv {

namespace {

// Drives the torv binary as a child process and checks what it leaves on disk. The fixture builds
// a system configuration and two templates in a scratch folder; a test then writes torv.ctl and a
// queue of killed areas, runs one or more jobs there, and compares the messages, the log and the
// queue that remain. Configuration, control file and queue must be in place before the run, since
// they reach the program only as files. Messages come back as flat tReadBack records, so that
// expectations are plain strings and flags. The queue is rewritten wherever a test loops over
// cases, because a successful job removes what it has sent.
struct tReadBack {
  std::string From, To, Subject, OrigAddr, DestAddr, Pid, Body, TearLine, Origin;
  bool Private = false, KillSent = false, Local = false, Hold = false;
};

// Every message of the base named by Spec, in number order, its body with
// CR LF folded to CR.
std::vector<tReadBack> ReadAll(const std::string& Spec) {
  std::vector<tReadBack> All;
  for (const tMessage& M : ReadMessages(Spec)) {
    std::string Body(M.Body.View());
    // The step past each CR keeps find() from returning the same one for ever. An LF without a CR
    // before it stays in the body, so a stray one would still show up as a difference.
    for (std::size_t P = 0; (P = Body.find('\r', P)) != std::string::npos; ++P) {
      if (P + 1 < Body.size() && Body[P + 1] == '\n') Body.erase(P + 1, 1);
    }
    // Filled by position: the values must stand in the order in which tReadBack declares its
    // fields. Swapping two of the strings or two of the flags would compile and mix them up
    // silently.
    All.push_back({M.FromName.str(), M.ToName.str(), M.Subject.str(), M.OrigAddrText().str(),
                   M.DestAddrText().str(), M.Pid.str(), Body, M.TearLine.str(), M.Origin.str(),
                   M.TestAttr(kAttrPrivate), M.TestAttr(kAttrKillSent), M.TestAttr(kAttrLocal),
                   M.TestAttr(kAttrHold)});
  }
  return All;
}

class NotifyTest : public ::testing::TestWithParam<tAreaModel> {
 protected:
  void SetUp() override {
    InMemoryModel = GetParam() == tAreaModel::kMemory;
    if (InMemoryModel) SetAreaConfigFactory(&NewMemoryAreas);
    std::filesystem::create_directories(Dir / "sem");
    Cfg.MaxAreas = 16;
    Cfg.MaxNodes = 8;
    Cfg.NetmailPath = Dir / "netmail/";
    Cfg.SemaphoreDir = Dir / "sem";
    Cfg.SysopNames = {"Ivan Petrov"};
    tFeBlockDesc Akas;
    Akas.Type = 7;
    Akas.Akas = {{FeAddr("2:5020/1"), "fidonet"}, {FeAddr("2:5020/1.1"), ""}};
    Cfg.Blocks = {Akas};
    Cfg.Nodes = {
        {FeAddr("2:5020/10"), {}, 0, "UPLINK", "Uplink Sysop"},
        {FeAddr("2:5020/20"), {}, 0, "DOWN1", "Down One"},
        {FeAddr("2:5020/30.5"), {}, 1, "DOWN2", "Point Five"},
    };
    Cfg.Areas = {
        {"RU.NEWS", 3, 0, false, Dir / "jam/runews", "Local news", 0, -1},
        {"RU.SQNEWS", 2, 0, false, Dir / "sq/rusqnews", "Squish news", 0, -1},
        {"RU.MSGNEWS", 1, 0, false, Dir / "msg/news/", "Msg news", 0, -1},
        {"RU.PASS", 7, 0, false, "", "Pass-through", 0, -1},
        {"RU.HUDSON", 0, 0, false, "", "Hudson", 0, -1},
    };
    WriteFeCfgFile(CfgPath(), Cfg);
    WriteTemplate("links.tpl",
                  "@SetAttributes{Hld}Hi @dfname, from @oname at @oaddr to @daddr.\r\n"
                  "@BeginArea\r\n* @AreaName (@AreaDesc)\r\n@EndArea\r\n"
                  "@AreaCount areas @PID @LongPID @Ver @Version");
    WriteTemplate("area.tpl", "Killed at @oaddr:\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\nTotal @AreaCount");
  }

  std::string CfgPath() const { return Dir / "fastecho.cfg"; }
  std::string DbPath() const { return Dir / "TORV.dat"; }
  // The slash binds tighter than the plus, so the path is joined first and the letter put before
  // it. The letter picks the kind of base: F for *.msg, S for Squish, J for JAM.
  std::string NetmailSpec() const { return "F" + Dir / "netmail/"; }
  void WriteTemplate(const std::string& Name, std::string_view Text) { PutFile(Dir / Name, Text); }

  // torv.ctl: Lines ("Keyword value" lines) first, as the first value of a
  // keyword counts, then the paths of this tree and the two templates.
  void WriteCtl(const std::string& Lines = "NotifyArea RU.NEWS\r\n") {
    // Both template names are relative, so the program has to find the files itself: in the folder
    // it runs in, or else beside its executable.
    PutFile(Dir / "torv.ctl", Lines + "FastEchoConfig " + CfgPath() + "\r\nTorvDataBase " + DbPath() +
                                             "\r\nLogName " + Dir / "torv.log" +
                                             "\r\nLog Debug\r\nNotifyTemplate links.tpl\r\n"
                                             "NotifyAreaTemplate area.tpl\r\n");
  }

  void WriteQueue(const tNoticeMap& Queue) {
    tKilledAreaList Killed;
    tNotifyLists Lists;
    for (const auto& [Addr, Tags] : Queue) {
      // Queued with an empty tag first, so that an address without tags still gets a list of its
      // own, as 2:5020/10 does in kMixed. The empty tag does not count as an area: 2:5020/20 with
      // two tags is later reported as "2 areas".
      Lists.Queue(Addr, "", "", 0);
      for (const std::string& Tag : Tags) Lists.Queue(Addr, Tag, "Desc of " + Tag, 983783220);
    }
    // The file holds the whole database, with no killed areas in it, so each call starts the next
    // run from exactly the given queue.
    PutFile(DbPath(), EncodeDatabase(Killed, Lists));
  }

  tNoticeMap ReadQueue() { return ReadNotices(DbPath()); }

  // The level mark ('.', '?', '!') of the log line that ends with Text, or 0.
  char LogLevel(const std::string& Text) { return LogLineLevel(Dir / "torv.log", Text); }

  void TearDown() override { SetAreaConfigFactory(nullptr); }
  tRunResult Run(const std::vector<std::string>& Args) {
    return InMemoryModel ? RunInProcessCaptured(Dir.Path(), Args) : RunTorv(Args, Dir.Path());
  }

  tScratchDir Dir;
  tFeCfgDesc Cfg;
  bool InMemoryModel = false;
};

// One entry for each way a list can go: the system's own address, which only /notifyarea posts; a
// list with no areas; two known links, of which one is a point; and an address that the
// configuration does not know.
const tNoticeMap kMixed = {
    {"2:5020/1@fidonet", {"RU.OWN"}},
    {"2:5020/10", {}},
    {"2:5020/20", {"RU.A", "RU.B"}},
    {"2:5020/30.5", {"RU.C"}},
    {"2:9999/9", {"RU.X"}},
};
// The same without the empty list, which the walk over the lists removes.
const tNoticeMap kNotEmpty = {
    {"2:5020/1@fidonet", {"RU.OWN"}},
    {"2:5020/20", {"RU.A", "RU.B"}},
    {"2:5020/30.5", {"RU.C"}},
    {"2:9999/9", {"RU.X"}},
};

TEST_P(NotifyTest, NotifyLinksWritesOneNetmailPerKnownLink) {
  WriteCtl();
  WriteQueue(kMixed);
  tRunResult R = Run({"/notifylinks"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;

  std::vector<tReadBack> Msgs = ReadAll(NetmailSpec());
  ASSERT_EQ(Msgs.size(), 2u);
  struct {
    const char* To;
    const char* OrigAddr;
    const char* DestAddr;
    const char* Areas;
  } const Want[] = {
      {"Down One", "2:5020/1", "2:5020/20", "* RU.A (Desc of RU.A)\r* RU.B (Desc of RU.B)\r2 areas"},
      {"Point Five", "2:5020/1.1", "2:5020/30.5", "* RU.C (Desc of RU.C)\r1 areas"},
  };
  for (std::size_t I = 0; I < Msgs.size(); ++I) {
    SCOPED_TRACE(Want[I].To);
    const tReadBack& M = Msgs[I];
    EXPECT_EQ(M.To, Want[I].To);
    EXPECT_EQ(M.From, "Ivan Petrov");
    EXPECT_EQ(M.OrigAddr, Want[I].OrigAddr);
    EXPECT_EQ(M.DestAddr, Want[I].DestAddr);
    EXPECT_EQ(M.Subject, "info");
    EXPECT_EQ(M.Pid, "TORV/LNX v0.7");
    EXPECT_TRUE(M.Private && M.KillSent && M.Local);
    EXPECT_TRUE(M.Hold);  // set by the template
    const std::string First = std::string(Want[I].To).substr(0, std::string(Want[I].To).find(' '));
    EXPECT_EQ(M.Body, "Hi " + First + ", from Ivan Petrov at " + Want[I].OrigAddr + " to " + Want[I].DestAddr +
                          ".\r" + Want[I].Areas + " TORV/LNX Torvane/LNX 0.7 0.7.666\r");
  }
  // Only the lists whose message was written are gone (and the empty one).
  EXPECT_EQ(ReadQueue(), (tNoticeMap{{"2:5020/1@fidonet", {"RU.OWN"}}, {"2:9999/9", {"RU.X"}}}));
  EXPECT_EQ(LogLevel("notifying links about killed areas..."), '!');
  EXPECT_EQ(LogLevel(".link [2:5020/20] notified;"), '?');
  EXPECT_EQ(LogLevel(".link [2:5020/30.5] notified;"), '?');
  EXPECT_EQ(LogLevel("unable to locate link [2:9999/9] in [" + CfgPath() + "]!"), '!');
  EXPECT_EQ(LogLevel("done!"), '!');

  // The unknown link stays queued and is reported again; nothing else is sent.
  R = Run({"/NotifyLinks"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_NE(R.Output.find("unable to locate link [2:9999/9]"), std::string::npos) << R.Output;
  EXPECT_EQ(LogLevel("nothing to notify :)"), '?');
  EXPECT_EQ(ReadAll(NetmailSpec()).size(), 2u);
  EXPECT_EQ(ReadQueue().size(), 2u);
}

TEST_P(NotifyTest, NotifyAreaPostsTheOwnListToEveryBaseKind) {
  struct {
    const char* Area;
    std::string Spec;
  } const Cases[] = {
      {"RU.NEWS", "J" + Dir / "jam/runews"},
      {"RU.SQNEWS", "S" + Dir / "sq/rusqnews"},
      {"RU.MSGNEWS", "F" + Dir / "msg/news/"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Area);
    WriteCtl(std::string("NotifyArea ") + C.Area + "\r\n");
    WriteQueue(kMixed);
    tRunResult R = Run({"/notifyarea"});
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    std::vector<tReadBack> Msgs = ReadAll(C.Spec);
    ASSERT_EQ(Msgs.size(), 1u);
    const tReadBack& M = Msgs[0];
    EXPECT_EQ(M.To, "all");
    EXPECT_EQ(M.From, "Ivan Petrov");
    EXPECT_EQ(M.Subject, "info");
    EXPECT_EQ(M.Pid, "TORV/LNX v0.7");
    EXPECT_TRUE(M.Local);
    EXPECT_FALSE(M.Private || M.KillSent);
    EXPECT_EQ(M.Body, "Killed at 2:5020/1:\r* RU.OWN\rTotal 1\r");
    tNoticeMap Left = kNotEmpty;
    Left.erase("2:5020/1@fidonet");
    EXPECT_EQ(ReadQueue(), Left);
    EXPECT_EQ(LogLevel("posting statistic to echoarea..."), '!');
  }
}

TEST_P(NotifyTest, NothingQueued) {
  WriteCtl();
  WriteQueue({{"2:5020/20", {}}});
  tRunResult R = Run({"/notifylinks", "/notifyarea"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(LogLevel("nothing to notify :)"), '?');
  EXPECT_EQ(LogLevel("nothing to stat :)"), '?');
  // The netmail base is opened (and so made) all the same; the area's is not.
  EXPECT_TRUE(std::filesystem::is_directory(Dir / "netmail"));
  EXPECT_FALSE(std::filesystem::exists(Dir / "jam"));
  EXPECT_TRUE(ReadQueue().empty());
}

TEST_P(NotifyTest, FatalInputsAbortWith255AndKeepTheQueue) {
  struct {
    const char* Name;
    std::string Ctl;
    const char* Job;
    std::string Logged;
    std::string Blocker;  // a plain file made where a directory is needed
    std::string Detail;   // the log line right after Logged, when there is one
  } const Cases[] = {
      {"no link template", "NotifyTemplate missing.tpl\r\n", "/notifylinks", "template [missing.tpl] not found!", "",
       "neither [missing.tpl] nor [" + BuildDir() + "/missing.tpl] exists"},
      {"no area template", "NotifyArea RU.NEWS\r\nNotifyAreaTemplate missing.tpl\r\n", "/notifyarea",
       "template [missing.tpl] not found!", "", "neither [missing.tpl] nor [" + BuildDir() + "/missing.tpl] exists"},
      {"unknown area", "NotifyArea RU.NONE\r\n", "/notifyarea",
       "unable to locate area [RU.NONE] in [" + CfgPath() + "]!", "", ""},
      {"pass-through area", "NotifyArea RU.PASS\r\n", "/notifyarea", "hudson suxx!", "",
       "area [RU.PASS] of [" + CfgPath() + "] is a pass-through area; NotifyArea in [torv.ctl] must name a *.msg, "
       "Squish or JAM area"},
      {"hudson area", "NotifyArea RU.HUDSON\r\n", "/notifyarea", "hudson suxx!", "",
       "area [RU.HUDSON] of [" + CfgPath() + "] is a Hudson area; NotifyArea in [torv.ctl] must name a *.msg, "
       "Squish or JAM area"},
      {"netmail base", "", "/notifylinks", "unable to open or create primary netmail base!", "netmail",
       "cannot open or create the netmail folder [" + Dir / "netmail/" + "] of [" + CfgPath() + "]"},
      {"area base", "NotifyArea RU.NEWS\r\n", "/notifyarea", "unable to open or create area [RU.NEWS]!", "jam",
       "cannot open or create the base [" + Dir / "jam/runews" + "] of area [RU.NEWS]"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteCtl(C.Ctl);
    if (!C.Blocker.empty()) PutFile(Dir / C.Blocker, "not a directory");
    WriteQueue(kNotEmpty);
    tRunResult R = Run({C.Job});
    EXPECT_EQ(R.ExitCode, 255) << R.Output;
    EXPECT_EQ(LogLevel(C.Logged), '!') << R.Output;
    if (!C.Detail.empty()) {
      EXPECT_NE(R.Output.find(C.Logged + "\r\n" + C.Detail + "\r\n"), std::string::npos) << R.Output;
    }
    EXPECT_EQ(LogLevel("... aborted!"), '!');
    EXPECT_EQ(ReadQueue(), kNotEmpty);
    if (!C.Blocker.empty()) std::filesystem::remove(Dir / C.Blocker);
  }
}

// A base that refuses the write: no file can be made in its folder (the run
// in this process, so that the fake environment serves it).
TEST_P(NotifyTest, WriteFailureAbortsAndKeepsTheUnwrittenList) {
  struct {
    const char* Job;
    std::string Spec;
    std::string Refused;  // what the names of the files that cannot be made begin with
    std::string Logged;
    tNoticeMap Left;
    std::string Detail;  // the log line right after Logged
  } const Cases[] = {
      {"/notifylinks", NetmailSpec(), Dir / "netmail/4.msg", "unable to write notice to primary netmail base!",
       {{"2:5020/1@fidonet", {"RU.OWN"}}, {"2:5020/30.5", {"RU.C"}}, {"2:9999/9", {"RU.X"}}},
       "cannot write a new message into the netmail folder [" + Dir / "netmail/" + "] of [" + CfgPath() + "]"},
      {"/notifyarea", "F" + Dir / "msg/news/", Dir / "msg/news/3.msg", "unable to write notice to area [RU.MSGNEWS]!",
       kNotEmpty, "cannot write a new message into the base [" + Dir / "msg/news/" + "] of area [RU.MSGNEWS]"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Job);
    WriteCtl("NotifyArea RU.MSGNEWS\r\n");
    WriteQueue(kMixed);
    {
      // A new *.msg message is never 1.msg: this one is 2.msg, the next one 3.msg.
      std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), C.Spec, kAccessReadWrite + kDenyNone);
      ASSERT_TRUE(Base);
      tMessage M;
      M.SetSubject("first");
      ASSERT_FALSE(Base->Write(M, Base->Count + 1));
      ASSERT_EQ(Base->Count, 2);
    }
    std::filesystem::remove(Dir / "torv.log");
    int Code = 0;
    {
      tInstalledFakeEnv Env;
      Env.FailCreates(C.Refused);
      Code = RunInProcess(Dir.Path(), {C.Job});
    }
    EXPECT_EQ(Code, 255);
    EXPECT_EQ(LogLevel(C.Logged), '!');
    const std::string Log = ReadFileBytes(Dir / "torv.log");
    const std::size_t At = Log.find(C.Logged + "\r\n");
    ASSERT_NE(At, std::string::npos) << Log;
    const std::size_t Next = Log.find("\r\n", At) + 2;
    EXPECT_NE(Log.substr(Next, Log.find("\r\n", Next) - Next).find(C.Detail), std::string::npos) << Log;
    EXPECT_EQ(LogLevel("... aborted!"), '!');
    EXPECT_EQ(ReadQueue(), C.Left);
  }
  // The netmail written before the failure stays written.
  std::vector<tReadBack> Msgs = ReadAll(NetmailSpec());
  ASSERT_EQ(Msgs.size(), 2u);
  EXPECT_EQ(Msgs[1].To, "Down One");
}

// A tosser writes 3.msg into the netmail folder just before the first notice
// takes that name: the tosser's file stays byte for byte, the notices are 4
// and 5, and the log says so.
TEST_P(NotifyTest, ANoticeNeverReplacesNetmailAnotherProgramWroteMeanwhile) {
  WriteCtl();
  WriteQueue(kMixed);
  {
    std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), NetmailSpec(), kAccessReadWrite + kDenyNone);
    ASSERT_TRUE(Base);
    tMessage M;
    M.SetSubject("first");
    ASSERT_FALSE(Base->Write(M, Base->Count + 1));
  }
  const std::string Theirs = "tossed by another program";
  int Code = 0;
  {
    tInstalledFakeEnv Env;
    Env.BeforeNewName([&](const std::string& Path) {
      const std::string Target = Dir / "netmail/3.msg";
      if (Path == Target && !std::filesystem::exists(Target)) PutFile(Target, Theirs);
    });
    Code = RunInProcess(Dir.Path(), {"/notifylinks"});
  }
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(GetFile(Dir / "netmail/3.msg"), Theirs);
  const std::string Spec = "f" + Dir / "netmail/";
  EXPECT_EQ(LogLevel("written as msg #4 of [" + Spec + "]: 1 number(s) before it taken by another program meanwhile"),
            '?');
  EXPECT_EQ(LogLevel("written as msg #5 of [" + Spec + "]"), '?');
  for (int N : {4, 5}) {
    std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), NetmailSpec(), kAccessRead + kDenyNone);
    ASSERT_TRUE(Base);
    tMessage M;
    ASSERT_FALSE(Base->Read(M, N)) << N;
    EXPECT_EQ(M.Subject, "info");
  }
  EXPECT_EQ(ReadQueue(), (tNoticeMap{{"2:5020/1@fidonet", {"RU.OWN"}}, {"2:9999/9", {"RU.X"}}}));
}

// A tosser that tests whether N.msg is there and then creates it with
// truncation writes over notice 2 while notice 3 is being placed: the read-back
// after the sync finds 2.msg no longer ours, its list stays queued for the next
// run, the other program's file stays as it is, and the run ends incomplete.
TEST_P(NotifyTest, ANoticeAnotherProgramWroteOverStaysQueued) {
  WriteCtl();
  WriteQueue(kMixed);
  const std::string Theirs = "tossed over the notice by another program";
  int Code = 0;
  {
    tInstalledFakeEnv Env;
    Env.BeforeNewName([&](const std::string& Path) {
      if (Path == Dir / "netmail/3.msg") PutFile(Dir / "netmail/2.msg", Theirs);
    });
    Code = RunInProcess(Dir.Path(), {"/notifylinks"});
  }
  EXPECT_EQ(Code, 253);
  EXPECT_EQ(GetFile(Dir / "netmail/2.msg"), Theirs);
  const std::string Spec = "f" + Dir / "netmail/";
  EXPECT_EQ(LogLevel("msg #2 of [" + Spec + "] was overwritten by another program; its notice stays queued"), '!');
  EXPECT_EQ(LogLevel("msg #3 of [" + Spec + "] was overwritten by another program; its notice stays queued"), 0);
  EXPECT_EQ(ReadQueue(), (tNoticeMap{{"2:5020/1@fidonet", {"RU.OWN"}},
                                     {"2:5020/20", {"RU.A", "RU.B"}},
                                     {"2:9999/9", {"RU.X"}}}));
  std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), NetmailSpec(), kAccessRead + kDenyNone);
  ASSERT_TRUE(Base);
  tMessage M;
  ASSERT_FALSE(Base->Read(M, 3));
  EXPECT_EQ(M.ToName, "Point Five");
}

// Notices are readable by whom fastecho.cfg is (its permission bits less the
// umask) and, in a run of root's, belong to its group.
TEST_P(NotifyTest, NetmailIsReadableAsTheConfigurationIs) {
  WriteCtl();
  WriteQueue({{"2:5020/20", {"RU.A"}}});
  ASSERT_EQ(chmod(CfgPath().c_str(), 0640), 0);
  const bool Root = geteuid() == 0;
  if (Root) {
    ASSERT_EQ(chown(CfgPath().c_str(), static_cast<uid_t>(-1), 4242), 0);
  }
  const mode_t Was = umask(022);
  tRunResult R = Run({"/notifylinks"});
  umask(Was);
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  struct stat St;
  ASSERT_EQ(stat((Dir / "netmail/2.msg").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 07777, 0640u);
  if (Root) {
    EXPECT_EQ(St.st_gid, 4242u);
  }
}

TEST_P(NotifyTest, TemplateBesideTheExecutable) {
  const std::string Bin = Dir / "bin";
  std::filesystem::create_directories(Bin);
  std::filesystem::copy_file(TorvBinary(), Bin + "/torv");
  std::filesystem::rename(Dir / "links.tpl", Bin + "/links.tpl");
  WriteCtl();
  WriteQueue({{"2:5020/20", {"RU.A"}}});
  tRunResult R = RunProgram(Bin + "/torv", {"/notifylinks"}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  std::vector<tReadBack> Msgs = ReadAll(NetmailSpec());
  ASSERT_EQ(Msgs.size(), 1u);
  EXPECT_EQ(Msgs[0].Body.substr(0, 12), "Hi Down, fro");
}

// The area's base held by another program: the job waits, and goes on once
// it is free, or ends cleanly when asked to stop.
TEST_P(NotifyTest, LockedAreaBase) {
  const std::string Jam = Dir / "jam/runews";
  {
    std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), "J" + Jam, kAccessReadWrite + kDenyNone);
    ASSERT_TRUE(Base);
  }
  for (bool Stop : {true, false}) {
    SCOPED_TRACE(Stop ? "stop" : "release");
    WriteCtl();
    WriteQueue(kMixed);
    auto Holder = std::make_unique<tShareHolder>(Jam + ".jhr", kAccessReadWrite + kDenyAll);
    ASSERT_TRUE(Holder->Holding());
    tChildProcess Child;
    ASSERT_TRUE(Child.Start(TorvBinary(), {"/notifyarea"}, Dir.Path()));
    ASSERT_TRUE(Child.WaitForOutput("area [RU.NEWS] locked waiting..."));
    if (Stop) {
      Child.SendSignal(SIGTERM);
    } else {
      Holder.reset();
    }
    tRunResult R = Child.Wait();
    Holder.reset();
    EXPECT_EQ(R.ExitCode, Stop ? 255 : 0) << R.Output;
    EXPECT_EQ(LogLevel("area [RU.NEWS] locked waiting..."), '?');
    EXPECT_EQ(ReadAll("J" + Jam).size(), Stop ? 0u : 1u);
    EXPECT_EQ(ReadQueue().count("2:5020/1@fidonet"), Stop ? 1u : 0u);
    if (Stop) {
      EXPECT_EQ(LogLevel("stop requested by signal [15]"), '!');
    }
  }
}

// The road of one reply: /scan kills an area and queues its notices, the two
// jobs of the same run send them, and nothing stays queued.
TEST_P(NotifyTest, NoticesOfAnAreaKilledByScan) {
  Cfg.Areas.push_back({"RU.GONE", 3, 0, false, Dir / "jam/rugone", "Gone area", 0, -1});
  Cfg.Nodes[0].Links = {"RU.GONE"};
  Cfg.Nodes[1].Links = {"RU.GONE"};
  WriteFeCfgFile(CfgPath(), Cfg);
  WriteCtl("FromAddr 2:5020/10\r\nMatchStr \"Area ([^ ]+) is not|\\0\"\r\nNotifyArea RU.NEWS\r\n");
  {
    std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), NetmailSpec(), kAccessReadWrite + kDenyNone);
    ASSERT_TRUE(Base);
    tMessage Reply;
    Reply.SetOrigAddr(CurrentEnv(), "2:5020/10");
    Reply.SetDestAddr("2:5020/1");
    Reply.SetFromName("AreaFix");
    Reply.SetToName("Ivan Petrov");
    Reply.SetSubject("reply");
    Reply.Body.Assign("Area RU.GONE is not available\r\n");
    ASSERT_FALSE(Base->Write(Reply, 1));
  }
  tRunResult R = Run({"/scan", "/notifylinks", "/notifyarea"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  std::vector<tReadBack> Netmail = ReadAll(NetmailSpec());
  ASSERT_EQ(Netmail.size(), 2u);
  EXPECT_EQ(Netmail[1].DestAddr, "2:5020/20");
  EXPECT_NE(Netmail[1].Body.find("* RU.GONE (Gone area)\r"), std::string::npos) << Netmail[1].Body;
  std::vector<tReadBack> Posted = ReadAll("J" + Dir / "jam/runews");
  ASSERT_EQ(Posted.size(), 1u);
  EXPECT_EQ(Posted[0].Body, "Killed at 2:5020/1:\r* RU.GONE\rTotal 1\r");
  EXPECT_TRUE(ReadQueue().empty());
}

// A notice is packed and sent by a real tosser, Debian's crashmail, which
// exports locally written netmail only.
TEST_P(NotifyTest, CrashmailExportsTheNotice) {
  std::string Crashmail;
  for (const char* C : {"/usr/bin/crashmail", "/usr/local/bin/crashmail"}) {
    if (access(C, X_OK) == 0) Crashmail = C;
  }
  if (Crashmail.empty()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail)";
  WriteCtl();
  WriteQueue({{"2:5020/20", {"RU.A", "RU.B"}}});
  // crashmail takes 1.msg for its high-water mark and never exports it; the
  // notice written into the empty netmail directory must not be 1.msg.
  tRunResult R = Run({"/notifylinks"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;

  const std::string D = Dir.Path();
  for (const char* Sub : {"inb", "outb", "tmp", "pkt", "bad"}) std::filesystem::create_directories(D + "/cm/" + Sub);
  const std::string Cm = D + "/cm/";
  PutFile(Cm + "crashmail.prefs",
                 "SYSOP \"Ivan Petrov\"\nLOGFILE \"" + Cm + "crashmail.log\"\nLOGLEVEL 6\nDUPEFILE \"" + Cm +
                     "dupes\" 200\nDUPEMODE IGNORE\nINBOUND \"" + Cm + "inb\"\nOUTBOUND \"" + Cm +
                     "outb\"\nTEMPDIR \"" + Cm + "tmp\"\nCREATEPKTDIR \"" + Cm + "tmp\"\nPACKETDIR \"" + Cm +
                     "pkt\"\nSTATSFILE \"" + Cm + "stats\"\nDEFAULTZONE 2\nAKA 2:5020/1\nNODE 2:5020/20 \"\" \"\"\n"
                     "ROUTE \"*:*/*.*\" \"2:5020/20\" 2:5020/1\nNETMAIL \"NETMAIL\" 2:5020/1 MSG \"" +
                     Dir / "netmail" + "\"\nAREA \"BAD\" 2:5020/1 MSG \"" + Cm + "bad\"\n");
  const std::string Cmd = "'" + Crashmail + "' SETTINGS '" + Cm + "crashmail.prefs' SCAN >'" + Cm + "console.txt' 2>&1";
  ASSERT_EQ(std::system(Cmd.c_str()), 0) << ReadFileBytes(Cm + "console.txt");
  std::string Packed;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Cm + "outb")) {
    if (E.is_regular_file()) Packed += ReadFileBytes(E.path().string());
  }
  EXPECT_NE(Packed.find("Down One"), std::string::npos) << ReadFileBytes(Cm + "crashmail.log");
  EXPECT_NE(Packed.find("* RU.A (Desc of RU.A)\r"), std::string::npos);
  EXPECT_NE(Packed.find("info"), std::string::npos);
}

// The example templates, as a sysop would start with them.
TEST_P(NotifyTest, ExampleTemplates) {
  const char* Src = std::getenv("TORV_SOURCE_DIR");
  ASSERT_NE(Src, nullptr);
  const std::string Examples = std::string(Src) + "/examples/templates/";
  WriteTemplate("links.tpl", ReadFileBytes(Examples + "notify.tpl"));
  WriteTemplate("area.tpl", ReadFileBytes(Examples + "notifyarea.tpl"));
  // notify.tpl inserts rules.txt, which lies beside it (here in the folder
  // torv runs in).
  PutFile(Dir / "rules.txt", ReadFileBytes(Examples + "rules.txt"));
  WriteCtl();
  WriteQueue({{"2:5020/1@fidonet", {"RU.OWN", "RU.GONE"}}, {"2:5020/20", {"RU.A", "RU.B"}}});
  tRunResult R = Run({"/notifylinks", "/notifyarea"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  std::vector<tReadBack> Links = ReadAll(NetmailSpec());
  std::vector<tReadBack> Posted = ReadAll("J" + Dir / "jam/runews");
  ASSERT_EQ(Links.size(), 1u);
  ASSERT_EQ(Posted.size(), 1u);
  EXPECT_EQ(Links[0].Subject, "Areas removed at 2:5020/1");
  EXPECT_EQ(Posted[0].Subject, "Echo areas removed at 2:5020/1");
  EXPECT_EQ(Posted[0].Origin, "Area keeper at 2:5020/1 ");
  struct {
    const tReadBack& M;
    std::vector<std::string> Has;
  } const Checks[] = {
      {Links[0], {"Hello, Down!\r", "\r  RU.A" + std::string(29, ' '), "  Desc of RU.A\r", "\r  RU.B ",
                  "removed: 2\r", "\rIvan Petrov\r", "\rNew areas are announced in TORV.INFO; ask Ivan Petrov at 2:5020/1 for\r"}},
      {Posted[0], {"Hello, All!\r", "\r  RU.GONE ", "  Desc of RU.OWN\r", "removed: 2\r"}},
  };
  for (const auto& C : Checks) {
    SCOPED_TRACE(C.M.Subject);
    EXPECT_EQ(C.M.TearLine, " Torvane/LNX 0.7.666");
    for (const std::string& Text : C.Has) EXPECT_NE(C.M.Body.find(Text), std::string::npos) << Text << "\n" << C.M.Body;
    EXPECT_EQ(C.M.Body.find('@'), std::string::npos) << C.M.Body;
  }
}

// A notice whose text would pass 1 MiB is split over several messages of the
// same run, every area listed in exactly one of them, for a link and for the
// announcement area alike.
TEST_P(NotifyTest, NoticeOverOneMebibyteIsSplitWithEveryAreaOnce) {
  constexpr int kAreas = 12000;  // about 2.7 MB of list
  tKilledAreaList Killed;
  tNotifyLists Lists;
  const std::string Desc(200, 'd');
  for (int I = 0; I < kAreas; ++I) {
    const std::string Tag = "RU.AREA." + std::to_string(I);
    Lists.Queue("2:5020/20", Tag, Desc, 983783220);
    Lists.Queue("2:5020/1@fidonet", Tag, Desc, 983783220);
  }
  Lists.Queue("2:5020/30.5", "RU.C", "Desc of RU.C", 983783220);
  PutFile(DbPath(), EncodeDatabase(Killed, Lists));
  WriteTemplate("area.tpl", "Killed at @oaddr:\r\n@BeginArea\r\n* @AreaName @AreaDesc\r\n@EndArea\r\nTotal @AreaCount");
  WriteCtl();
  tRunResult R = Run({"/notifylinks", "/notifyarea"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output.substr(0, 4000);

  struct {
    const char* Name;
    std::string Spec;
    std::string To;  // destination address of the messages counted
    std::string Logged;
  } const Bases[] = {
      {"netmail", NetmailSpec(), "2:5020/20",
       "notice for link [2:5020/20] split into 3 messages of at most 1048576 bytes"},
      {"area", "J" + Dir / "jam/runews", "2:5020/1",
       "notice for area [RU.NEWS] split into 3 messages of at most 1048576 bytes"},
  };
  for (const auto& B : Bases) {
    SCOPED_TRACE(B.Name);
    EXPECT_EQ(LogLevel(B.Logged), '?');
    std::vector<int> Seen(kAreas, 0);
    int Messages = 0, Counted = 0;
    for (const tReadBack& M : ReadAll(B.Spec)) {
      if (M.DestAddr != B.To) continue;
      ++Messages;
      EXPECT_LE(M.Body.size(), std::size_t{1} << 20);
      for (std::size_t P = 0; (P = M.Body.find("* RU.AREA.", P)) != std::string::npos; ++P) {
        const int N = std::atoi(M.Body.c_str() + P + 10);
        ASSERT_TRUE(N >= 0 && N < kAreas);
        ++Seen[static_cast<std::size_t>(N)];
      }
      // Each message counts its own areas.
      const std::size_t Total = M.Body.find("Total ");
      if (Total != std::string::npos) Counted += std::atoi(M.Body.c_str() + Total + 6);
      const std::size_t Count = M.Body.find(" areas TORV/LNX");
      if (Count != std::string::npos) Counted += std::atoi(M.Body.c_str() + M.Body.rfind('\r', Count) + 1);
    }
    EXPECT_EQ(Messages, 3);
    EXPECT_EQ(Counted, kAreas);
    EXPECT_EQ(std::count(Seen.begin(), Seen.end(), 1), kAreas);
  }
  // The other link got its notice as ever.
  int ToPoint = 0;
  for (const tReadBack& M : ReadAll(NetmailSpec())) ToPoint += M.DestAddr == "2:5020/30.5" ? 1 : 0;
  EXPECT_EQ(ToPoint, 1);
  EXPECT_TRUE(ReadQueue().empty());
}

// A single expansion over the limit is not written: one area's block, or a
// template whose text passes it whatever the list. The run names the template
// and the link, notifies the other links regardless, keeps what was not sent
// queued and ends with 253.
TEST_P(NotifyTest, TextOverTheLimitIsNotSentAndTheOtherLinksAreNotified) {
  // A file inserted is at most 1 MiB, a line at most 64 KiB: two files of 600 KB each.
  std::string Lines;
  for (int I = 0; I < 6000; ++I) Lines += std::string(98, 'x') + "\r\n";
  PutFile(Dir / "RU.BIG.txt", Lines);
  PutFile(Dir / "big.txt", Lines);
  struct {
    const char* Name;
    const char* Template;
    std::vector<std::string> Logged;
    tNoticeMap Left;
    std::vector<std::string> SentTo;  // in the order written
  } const Cases[] = {
      {"one area's block", "@BeginArea\r\n* @AreaName @InsertFile{@AreaName.txt}\r\n@InsertFile{@AreaName.txt}\r\n@EndArea\r\n",
       {"template [links.tpl] makes the text of area [RU.BIG] for link [2:5020/20] longer than 1048576 bytes; it is "
        "not sent and stays queued"},
       {{"2:5020/1@fidonet", {"RU.OWN"}}, {"2:5020/20", {"RU.BIG"}}},
       {"2:5020/20", "2:5020/30.5"}},
      {"template without a block", "Hello\r\n@InsertFile{big.txt}\r\n@InsertFile{big.txt}\r\n",
       {"template [links.tpl] makes the notice for link [2:5020/20] longer than 1048576 bytes whatever its areas; 3 "
        "areas are not sent and stay queued",
        "template [links.tpl] makes the notice for link [2:5020/30.5] longer than 1048576 bytes whatever its areas; 1 "
        "area is not sent and stays queued"},
       {{"2:5020/1@fidonet", {"RU.OWN"}}, {"2:5020/20", {"RU.A", "RU.B", "RU.BIG"}}, {"2:5020/30.5", {"RU.C"}}},
       {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::filesystem::remove_all(Dir / "netmail");
    WriteTemplate("links.tpl", C.Template);
    WriteCtl();
    WriteQueue({{"2:5020/1@fidonet", {"RU.OWN"}}, {"2:5020/20", {"RU.A", "RU.BIG", "RU.B"}}, {"2:5020/30.5", {"RU.C"}}});
    tRunResult R = Run({"/notifylinks"});
    EXPECT_EQ(R.ExitCode, 253) << R.Output.substr(0, 4000);
    for (const std::string& L : C.Logged) EXPECT_EQ(LogLevel(L), '!') << L;
    EXPECT_EQ(ReadQueue(), C.Left);
    std::vector<std::string> SentTo;
    for (const tReadBack& M : ReadAll(NetmailSpec())) {
      SentTo.push_back(M.DestAddr);
      EXPECT_LE(M.Body.size(), std::size_t{1} << 20);
      EXPECT_EQ(M.Body.find("* RU.BIG"), std::string::npos);
    }
    EXPECT_EQ(SentTo, C.SentTo);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, NotifyTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
