// torv against damaged and hostile inputs: every file it reads cut, of a
// wrong revision or full of garbage, and devices and named pipes where files
// belong. Each run ends (well inside a generous limit) with its message and
// exit code or skips what it cannot read, and leaves the damaged files as they
// were; and a stop request ends a run that reads a file without end in sight.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/area_database.h"
#include "platform/folder_cache.h"
#include "support/job_tree.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

// "Ends" under the sanitizers on a loaded machine.
constexpr int kEndsWithinMs = 20000;

const char* const kMatch = "MatchStr \"Area ([^ ]+) is not|\\0\"\r\n";

tTestNetmail Reply(const std::string& Body) {
  return {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", "Your request", Body, 0, ""};
}

class DamagedInputTest : public tJobTreeModelTest {
 public:
  // For the damage steps of the table, which get the fixture by reference.
  using tJobTreeTest::File;
  using tJobTreeTest::NetmailSpec;
  using tJobTreeTest::PutNetmail;
  // A notice for the downlink 2:5020/20 waiting in the database.
  void QueueNotice() {
    tKilledAreaList Killed;
    tNotifyLists Lists;
    Lists.Queue("2:5020/20", "RU.GONE", "Gone area", 983783220);
    PutFile(File("torv.dat"), EncodeDatabase(Killed, Lists));
  }
  void Fifo(const std::string& Rel) {
    fs::remove(File(Rel));
    ASSERT_EQ(mkfifo(File(Rel).c_str(), 0600), 0) << Rel;
  }
  // A file's bytes, or "<pipe>" for a named pipe (never opened here).
  std::string Snapshot(const std::string& Rel) {
    if (fs::status(File(Rel)).type() == fs::file_type::fifo) return "<pipe>";
    return HostExists(File(Rel)) ? ReadFileBytes(File(Rel)) : "<none>";
  }
  // Two replies in the base Spec: the first one damaged afterwards, the
  // second one naming RU.MSG, which a scan that goes on past the damage kills.
  void TwoReplies(const std::string& Spec) {
    PutNetmail(Spec, Reply("Area RU.JAM is not available\r"));
    PutNetmail(Spec, Reply("Area RU.MSG is not available\r"));
  }
  // The names of the message files in the netmail directory, sorted.
  std::vector<std::string> MsgFiles() {
    std::vector<std::string> Names;
    std::error_code Ec;
    for (const auto& E : fs::directory_iterator(File("netmail"), Ec)) {
      if (E.path().extension() == ".msg") Names.push_back(E.path().filename().string());
    }
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  // Every file of the tree but the log, with its bytes.
  std::map<std::string, std::string> TreeFiles() {
    std::map<std::string, std::string> Files;
    for (const auto& E : fs::recursive_directory_iterator(Dir.Path())) {
      if (E.is_regular_file() && E.path().filename() != "torv.log") Files[E.path().string()] = ReadFileBytes(E.path());
    }
    return Files;
  }
  void Patch32(const std::string& Rel, std::size_t At, std::uint32_t V) {
    std::string B = ReadFileBytes(File(Rel));
    ASSERT_GE(B.size(), At + 4) << Rel;
    for (int I = 0; I < 4; ++I) B[At + I] = static_cast<char>((V >> (8 * I)) & 0xFF);
    PutFile(File(Rel), B);
  }
};

// Bytes without CR, LF, NUL or ';', so every line of the file is one wrong line.
std::string Garbage(std::size_t Lines, std::size_t Length) {
  std::string G;
  std::uint32_t X = 12345;
  for (std::size_t L = 0; L < Lines; ++L) {
    for (std::size_t I = 0; I < Length; ++I) {
      X = X * 1103515245u + 12345u;
      char C = static_cast<char>(X >> 24);
      if (C == '\r' || C == '\n' || C == '\0' || C == ';') C = '#';
      G += C;
    }
    G += "\r\n";
  }
  return G;
}

TEST_P(DamagedInputTest, EachEndsWithItsMessageAndLeavesTheDamageAlone) {
  using tDamage = std::function<void(DamagedInputTest&)>;
  struct tRow {
    std::string Name;
    std::vector<std::string> Args;
    std::string Ctl;  // torv.ctl lines added to the tree's
    tDamage Damage;
    int Code;
    std::vector<std::string> Lines;  // console lines the run shows
    std::vector<std::string> Kept;   // files (relative) the run must leave as they were
    std::string NoticeHas;           // when set: the one notice written holds this text
  };
  const tDamage Nothing = [](DamagedInputTest&) {};
  const std::string Cfg = FeCfgImage(this->Cfg);
  std::vector<tRow> Rows;
  for (std::size_t Cut : {std::size_t{0}, std::size_t{1}, std::size_t{4643}, std::size_t{4644}, Cfg.size() - 1}) {
    Rows.push_back({"fastecho.cfg cut at " + std::to_string(Cut) + " bytes", {"/checkkilled"}, "",
                    [Cut](DamagedInputTest& T) { fs::resize_file(T.File("fastecho.cfg"), Cut); }, 254,
                    {"cannot load [fastecho.cfg]", "... aborted!"}, {"fastecho.cfg"}, ""});
  }
  Rows.insert(Rows.end(), {
      {"fastecho.cfg of revision 5", {"/checkkilled"}, "",
       [](DamagedInputTest& T) {
         std::string B = ReadFileBytes(T.File("fastecho.cfg"));
         B[0] = 5;
         PutFile(T.File("fastecho.cfg"), B);
       },
       254, {"cannot load [fastecho.cfg]"}, {"fastecho.cfg"}, ""},
      {"damaged database", {"/checkkilled"}, "",
       [](DamagedInputTest& T) {
         PutFile(T.File("torv.dat"),
                 EncodeDatabase(tKilledAreaList(), tNotifyLists()).substr(0, 16) + std::string(40, '\xEE'));
       },
       252, {"invalid database [./torv.dat]. you must remove it!"}, {"torv.dat", "fastecho.cfg"}, ""},
      {"*.msg shorter than its header", {"/scan"}, kMatch,
       [](DamagedInputTest& T) {
         T.TwoReplies(T.NetmailSpec());  // 2.msg and 3.msg: a new message is never 1.msg
         fs::resize_file(T.File("netmail/2.msg"), 100);
       },
       0, {".area [RU.MSG] removed;", "done!"}, {"netmail/2.msg", "netmail/3.msg"}, ""},
      {"JAM subfield longer than its header", {"/scan"}, std::string("ScanArea Jscan\\base\r\n") + kMatch,
       [](DamagedInputTest& T) {
         T.TwoReplies("J" + T.File("scan/base"));
         T.Patch32("scan/base.jhr", 1024 + 76 + 4, 0x7FFFFF00);  // DataLen of the first subfield
       },
       0, {".area [RU.MSG] removed;", "done!"}, {"scan/base.jhr", "scan/base.jdt", "scan/base.jdx"}, ""},
      {"Squish frame reaching past the end", {"/scan"}, std::string("ScanArea Sscan\\base\r\n") + kMatch,
       [](DamagedInputTest& T) {
         T.TwoReplies("S" + T.File("scan/base"));
         T.Patch32("scan/base.sqd", 256 + 16, 0x7FFFFF00);  // MsgLength of the first frame
       },
       0, {".area [RU.MSG] removed;", "done!"}, {"scan/base.sqd", "scan/base.sqi"}, ""},
      {"packet cut inside a message", {"/scan"}, std::string("ScanArea Pscan\\in.pkt\r\n") + kMatch,
       [](DamagedInputTest& T) {
         T.PutNetmail("P" + T.File("scan/in.pkt"), Reply("Area RU.MSG is not available\r"));
         T.PutNetmail("P" + T.File("scan/in.pkt"), Reply("Area RU.JAM is not available\r"));
         fs::resize_file(T.File("scan/in.pkt"), fs::file_size(T.File("scan/in.pkt")) - 40);
       },
       0, {".area [RU.MSG] removed;", "done!"}, {"scan/in.pkt"}, ""},
      {"packet ScanArea is a pipe", {"/scan"}, std::string("ScanArea Pscan\\in.pkt\r\n") + kMatch,
       [](DamagedInputTest& T) {
         fs::create_directories(T.File("scan"));
         T.Fifo("scan/in.pkt");
       },
       255, {"unable to open scan base [Pscan\\in.pkt]!"}, {"scan/in.pkt", "fastecho.cfg"}, ""},
      {"control file of binary garbage with 10,000-character lines", {"/checkkilled"}, "",
       [](DamagedInputTest& T) { PutFile(T.File("torv.ctl"), Garbage(4, 10000)); }, 251,
       {"wrong line [#1] in [torv.ctl]", "wrong line [#4] in [torv.ctl]",
        "4 mistakes in [torv.ctl]; no job is run until it is mended"},
       {"torv.ctl", "fastecho.cfg"}, ""},
      {"template with unbalanced braces and 100,000 nested calls", {"/notifylinks"}, "NotifyTemplate bad.tpl\r\n",
       [](DamagedInputTest& T) {
         std::string Nested;
         for (int I = 0; I < 100000; ++I) Nested += "@UpStr{";
         PutFile(T.File("bad.tpl"), "}}{{@Pad{{LEFT|x}}}@Num{\r\n" + Nested + "deep" + std::string(50000, '}') +
                                        "\r\n@BeginArea\r\n{@AreaName\r\n@Trim{\r\nend");
         T.QueueNotice();
       },
       0, {".link [2:5020/20] notified;", "done!"}, {"bad.tpl"}, "end"},
      {"@Random of a device", {"/notifylinks"}, "NotifyTemplate t.tpl\r\n",
       [](DamagedInputTest& T) {
         PutFile(T.File("t.tpl"), "tip: [@Random{/dev/zero}]");
         T.QueueNotice();
       },
       0, {".link [2:5020/20] notified;"}, {"t.tpl"}, "tip: []"},
      {"@Random of a pipe", {"/notifylinks"}, "NotifyTemplate t.tpl\r\n",
       [](DamagedInputTest& T) {
         T.Fifo("tips.txt");
         PutFile(T.File("t.tpl"), "tip: [@Random{tips.txt}]");
         T.QueueNotice();
       },
       0, {".link [2:5020/20] notified;"}, {"t.tpl", "tips.txt"}, "tip: []"},
      {"@Random with a pipe as its index", {"/notifylinks"}, "NotifyTemplate t.tpl\r\n",
       [](DamagedInputTest& T) {
         PutFile(T.File("tips.txt"), "the only tip\r\n");
         T.Fifo("tips.sdx");
         PutFile(T.File("t.tpl"), "tip: [@Random{tips.txt}]");
         T.QueueNotice();
       },
       0, {".link [2:5020/20] notified;"}, {"t.tpl", "tips.txt", "tips.sdx"}, "tip: [the only tip]"},
      {"@InsertFile of a device", {"/notifylinks"}, "NotifyTemplate t.tpl\r\n",
       [](DamagedInputTest& T) {
         PutFile(T.File("t.tpl"), "@InsertFile{/dev/zero}\r\nafter");
         T.QueueNotice();
       },
       0, {".link [2:5020/20] notified;"}, {"t.tpl"}, "[/dev/zero] is not inserted!"},
      {"@InsertFile of a pipe", {"/notifylinks"}, "NotifyTemplate t.tpl\r\n",
       [](DamagedInputTest& T) {
         T.Fifo("part.txt");
         PutFile(T.File("t.tpl"), "@InsertFile{part.txt}\r\nafter");
         T.QueueNotice();
       },
       0, {".link [2:5020/20] notified;"}, {"t.tpl", "part.txt"}, "[part.txt] is not inserted!"},
      {"template is a pipe", {"/notifylinks"}, "NotifyTemplate t.tpl\r\n",
       [](DamagedInputTest& T) {
         T.Fifo("t.tpl");
         T.QueueNotice();
       },
       255, {"cannot open [t.tpl] as template!"}, {"t.tpl", "torv.dat"}, ""},
      {"template is a device", {"/notifylinks"}, "NotifyTemplate /dev/zero\r\n",
       [](DamagedInputTest& T) { T.QueueNotice(); }, 255, {"cannot open [/dev/zero] as template!"}, {"torv.dat"},
       ""},
      {"log is a pipe", {"/checkkilled"}, "LogName pipe.log\r\n", [](DamagedInputTest& T) { T.Fifo("pipe.log"); },
       0, {"no need to store [fastecho.cfg] because it have no changes."}, {"pipe.log", "fastecho.cfg"}, ""},
      {"log is /dev/null", {"/checkkilled"}, "LogName /dev/null\r\n", Nothing, 0,
       {"no need to store [fastecho.cfg] because it have no changes."}, {"fastecho.cfg"}, ""},
      {"run journal is a pipe", {"/checkkilled"}, "", [](DamagedInputTest& T) { T.Fifo("torv.dat.journal"); },
       kExitIncomplete, {"!cannot read journal [./torv.dat.journal]; it is left as it is"},
       {"torv.dat.journal", "fastecho.cfg"}, ""},
      {"run journal of garbage", {"/checkkilled"}, "",
       [](DamagedInputTest& T) { PutFile(T.File("torv.dat.journal"), Garbage(3, 10000)); }, kExitIncomplete,
       {"!line 1 of journal [./torv.dat.journal] is damaged and ignored",
        "!journal [./torv.dat.journal] is left as it is: every run ends with 253 and /rename moves nothing until it "
        "is removed"},
       {"torv.dat.journal", "fastecho.cfg"}, ""},
      // No message follows the highest number there is: the write is refused,
      // the job's failure logged, and nothing is written.
      {"netmail holds 2147483647.msg (/notifylinks)", {"/notifylinks"}, "NotifyTemplate t.tpl\r\n",
       [](DamagedInputTest& T) {
         PutFile(T.File("t.tpl"), "lost: @AreaCount");
         T.PutNetmail(T.NetmailSpec(), Reply("x\r"));
         fs::rename(T.File("netmail/2.msg"), T.File("netmail/2147483647.msg"));
         T.QueueNotice();
       },
       255,
       {"[fnetmail\\] holds msg #2147483647, the highest number there is; no message follows it",
        "unable to write notice to primary netmail base!"},
       {"netmail/2147483647.msg", "torv.dat"}, ""},
      {"netmail holds 2147483647.msg (/unlink)", {"/unlink", "RU.POINT"}, "",
       [](DamagedInputTest& T) {
         T.PutNetmail(T.NetmailSpec(), Reply("x\r"));
         fs::rename(T.File("netmail/2.msg"), T.File("netmail/2147483647.msg"));
       },
       kExitIncomplete, {"unable to write to primary netmail base!"}, {"netmail/2147483647.msg", "fastecho.cfg"}, ""},
      {"CreateFlag is a pipe", {"/unlink", "RU.NOLINK"}, "CreateFlag fe.now\r\n",
       [](DamagedInputTest& T) { T.Fifo("fe.now"); }, 0, {"storing [fastecho.cfg]... ", "done!"}, {"fe.now"}, ""},
  });

  for (const tRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    fs::remove_all(File("netmail"));
    fs::remove_all(File("scan"));
    ReleaseFolderCache();  // folders made again behind this process's file layer
    // The tree's control file first: a keyword's first value counts.
    Prepare();
    PutFile(File("torv.ctl"), Row.Ctl + kJobTreeCtl);
    Row.Damage(*this);
    std::vector<std::string> Before;
    for (const std::string& F : Row.Kept) Before.push_back(Snapshot(F));

    const tRunResult R = RunTorv(Row.Args, Dir.Path(), kEndsWithinMs);
    EXPECT_FALSE(R.TimedOut);
    EXPECT_EQ(R.Signal, 0);
    EXPECT_EQ(R.ExitCode, Row.Code) << R.Output;
    for (const std::string& L : Row.Lines) EXPECT_NE(R.Output.find("\r\n" + L + "\r\n"), std::string::npos) << L;
    for (std::size_t I = 0; I < Row.Kept.size(); ++I) {
      EXPECT_TRUE(Snapshot(Row.Kept[I]) == Before[I]) << Row.Kept[I] << " changed";
    }
    EXPECT_FALSE(HostExists(File("sem/febusy.0")));
    if (!Row.NoticeHas.empty()) {
      const std::vector<tTestNetmail> Sent = ReadAll(NetmailSpec());
      EXPECT_EQ(Sent.size(), 1u);
      if (Sent.size() == 1) {
        EXPECT_NE(Sent[0].Body.find(Row.NoticeHas), std::string::npos) << Sent[0].Body;
      }
    }
    for (const std::string& F : Row.Kept) fs::remove(File(F));
  }
}

// A control file with a mistake ends the run before its first job, with 251
// and each mistake named: nothing is loaded, no busy flag is taken, no
// database, base or message is written, and there is no pause. Each file here
// would otherwise let a spoofed reply from an unknown node kill an area, erase
// its base and delete the reply.
TEST_P(DamagedInputTest, ControlFileMistakeEndsTheRunBeforeAnythingIsTaken) {
  struct tRow {
    std::string Ctl;  // before the tree's lines, so the mistake is on line Line
    int Line;
    std::string What;
  };
  const tRow Rows[] = {
      {"FromAdr 2:5020/10\r\n", 1, "unknown keyword [FromAdr]; did you mean [FromAddr]?"},
      {"FromAddr 2:5020/10\r\nKillScannedMsg Vaild\r\n", 2, "KillScannedMsg takes Yes, No or Valid, not [Vaild]"},
      {"FromAddr 2:5020/10\r\nMatchStr Area ([^ ]+) is not|\\1\r\n", 2,
       "template [\\1] of MatchStr uses \\1, but pattern [Area ([^ ]+) is not] has 1 group"},
      {"MatchStr (unclosed|\\0\r\n", 1, "pattern [(unclosed] of MatchStr does not compile: unmatched ()"},
      {"ExcludeArea (.*)*x\r\n", 1, "pattern [(.*)*X] of ExcludeArea does not compile: *+ operand could be empty"},
      {"DriveMap C: fido/c\r\n", 1, "folder [fido/c] of drive C: is not absolute (it must begin with /)"},
      {"DriveMap C: /fido/c\r\nDriveMap C: /fido/d\r\n", 2, "drive C: is mapped twice"},
      {"DenyCreateTime one week\r\n", 1,
       "DenyCreateTime takes a number of seconds (such as 604800 or $93A80), not [one week]"},
      {"Log Nromal\r\n", 1, "Log takes Debug, Normal or Calm, not [Nromal]"},
  };
  for (const tRow& Row : Rows) {
    SCOPED_TRACE(Row.Ctl);
    fs::remove_all(File("netmail"));
    ReleaseFolderCache();
    Prepare();
    PutFile(File("torv.ctl"), Row.Ctl + "RemoveBase Yes\r\nKillScannedMsg Valid\r\n" + kMatch + kJobTreeCtl);
    tTestNetmail Spoofed = Reply("Area RU.MSG is not available\r");
    Spoofed.FromAddr = "2:5020/99";
    PutNetmail(NetmailSpec(), Spoofed);
    QueueNotice();
    MakeBase("F" + File("msg/rumsg"));
    const std::map<std::string, std::string> Before = TreeFiles();
    ASSERT_GE(Before.size(), 5u);  // the control file, fastecho.cfg, torv.dat, the reply and the area's message
    const auto SemTime = fs::last_write_time(File("sem"));

    const tRunResult R = RunTorv({"/scan", "/notifylinks"}, Dir.Path(), kEndsWithinMs);
    EXPECT_EQ(R.ExitCode, 251) << R.Output;
    // The mistake's line number, the line as written, what is wrong.
    std::size_t LineStart = 0;
    for (int I = 1; I < Row.Line; ++I) LineStart = Row.Ctl.find("\r\n", LineStart) + 2;
    const std::string Written = Row.Ctl.substr(LineStart, Row.Ctl.find("\r\n", LineStart) - LineStart);
    EXPECT_NE(R.Output.find("\r\nwrong line [#" + std::to_string(Row.Line) + "] in [torv.ctl]\r\n  " + Written +
                            "\r\n  " + Row.What + "\r\n"),
              std::string::npos)
        << R.Output;
    EXPECT_NE(R.Output.find("\r\n1 mistake in [torv.ctl]; no job is run until it is mended\r\n... aborted!\r\n"),
              std::string::npos)
        << R.Output;
    EXPECT_EQ(R.Output.find("loading [fastecho.cfg]"), std::string::npos);
    EXPECT_EQ(R.Output.find("pause 3 second"), std::string::npos);
    EXPECT_EQ(R.Output.find(" done!"), std::string::npos);
    EXPECT_TRUE(TreeFiles() == Before);  // only the log was written
    EXPECT_EQ(fs::last_write_time(File("sem")), SemTime);  // no busy flag came and went
  }
}

// Control bytes in text from uplinks and the tosser (an area tag, a From name)
// reach the console and the log in caret form, so a reply cannot retitle or
// clear the sysop's terminal; what the run stores keeps the bytes as they came.
TEST_P(DamagedInputTest, ControlBytesOfOutsideTextAreShownInCaretForm) {
  Cfg.Areas.push_back({"RU.BEL\x07" "X", 1, 0, false, "msg\\bel\\", "Bell \x1b[5m area", 0, -1});
  Cfg.Nodes[2].Links.push_back("RU.BEL\x07" "X");
  Prepare(std::string(kMatch) + "NotifyTemplate t.tpl\r\n");
  PutFile(File("t.tpl"), "@BeginArea\r\n* @AreaName @AreaDesc\r\n@EndArea\r\n");
  tTestNetmail M = Reply("Area RU.\x1b]0;owned\x07 is not available\r"
                         "Area RU.BEL\x07X is not available\r"
                         "Area RU.\xA0\xE0\x7F is not available\r");
  M.From = "Area\x1b[2JFix";
  PutNetmail(NetmailSpec(), M);
  const std::map<std::string, std::string> Netmail = TreeFiles();

  const tRunResult R = Run({"/scan", "/notifylinks", "/dryrun"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const std::string Log = ReadFileBytes(File("torv.log"));
  for (const std::string* Text : {&R.Output, &Log}) {
    EXPECT_EQ(Text->find_first_of("\x1b\x07\x7f"), std::string::npos) << *Text;
    EXPECT_NE(Text->find(".area [RU.^[]0;owned^G] not found;\r\n"), std::string::npos) << *Text;
    EXPECT_NE(Text->find("valid msg #2: Area^[[2JFix (2:5020/10) -> Ivan Petrov (2:5020/1)"), std::string::npos);
    EXPECT_NE(Text->find(".area [RU.BEL^GX] removed;\r\n"), std::string::npos);
    // Bytes from 0x80 up are code page 866 letters: shown as they are.
    EXPECT_NE(Text->find(".area [RU.\xA0\xE0^?] not found;\r\n"), std::string::npos);
  }
  // The preview of the notice shows them in the same form.
  EXPECT_NE(R.Output.find("\r\n* RU.BEL^GX Bell ^[[5m area\r\n"), std::string::npos) << R.Output;
  EXPECT_TRUE(TreeFiles() == Netmail);  // a dry run
  EXPECT_EQ(Run({"/scan"}).ExitCode, 0);
  EXPECT_EQ(KilledTags(), std::vector<std::string>{"RU.BEL\x07X"});
  EXPECT_EQ(Notices()["2:5020/20"], std::vector<std::string>{"RU.BEL\x07X"});
}

// Walks whose length the input decides, each stopped by SIGTERM: @Random over
// a file with no line break for 100 gigabytes (a sparse file), and /scan
// through messages of lines on each of which three patterns spend their whole
// budget before they give up (on three lines of each message).
// Nothing is sent or changed.
TEST_P(DamagedInputTest, StopRequestEndsWalksTheInputMakesLong) {
  struct tRow {
    const char* Name;
    std::vector<std::string> Args;
    std::string Ctl;
    std::function<void(DamagedInputTest&)> Make;
    const char* Started;  // the line shown just before the walk
  };
  const tRow Rows[] = {
      {"@Random over a huge file", {"/notifylinks"}, "NotifyTemplate t.tpl\r\n",
       [](DamagedInputTest& T) {
         PutFile(T.File("t.tpl"), "tip: [@Random{huge.txt}]");
         PutFile(T.File("huge.txt"), "");
         fs::resize_file(T.File("huge.txt"), std::uintmax_t{100} << 30);
         T.QueueNotice();
       },
       "notifying links about killed areas..."},
      {"/scan through messages of lines patterns give up on", {"/scan"},
       "MatchStr ^(.+)+( )^.not found|\\0\r\nMatchStr ^(.+)+( )^.unknown|\\0\r\n"
       "MatchStr ^(.+)+( )^.refused|\\0\r\n",
       [](DamagedInputTest& T) {
         std::string Lines;
         for (int I = 0; I < 10; ++I) Lines += std::string(200, 'a') + "\r";
         for (int I = 0; I < 100; ++I) T.PutNetmail(T.NetmailSpec(), Reply(Lines));
       },
       "scanning netmail base..."},
  };
  for (const tRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    fs::remove_all(File("netmail"));
    ReleaseFolderCache();  // folders made again behind this process's file layer
    Prepare(Row.Ctl);
    Row.Make(*this);
    struct stat St;
    if (stat(File("huge.txt").c_str(), &St) == 0 && static_cast<std::uintmax_t>(St.st_blocks) * 512 > (1u << 20)) {
      fs::remove(File("huge.txt"));
      GTEST_SKIP() << "the file system of " << Dir.Path() << " has no sparse files";
    }
    const std::string Cfg = ReadFileBytes(File("fastecho.cfg"));
    const std::vector<std::string> Netmail = MsgFiles();
    tChildProcess Torv(kEndsWithinMs);
    ASSERT_TRUE(Torv.Start(TorvBinary(), Row.Args, Dir.Path()));
    ASSERT_TRUE(Torv.WaitForOutput(Row.Started));
    // Time to get into the walk, which a run without a stop check there would
    // end only after all of it. (A request sent earlier is taken before the
    // walk, with the same outcome.)
    usleep(500000);
    Torv.SendSignal(SIGTERM);
    const tRunResult R = Torv.Wait();
    fs::remove(File("huge.txt"));
    EXPECT_FALSE(R.TimedOut);
    EXPECT_EQ(R.ExitCode, 255) << R.Output;
    EXPECT_NE(R.Output.find("\r\nstop requested by signal [15]\r\n"), std::string::npos) << R.Output;
    EXPECT_EQ(ReadFileBytes(File("fastecho.cfg")), Cfg);
    EXPECT_EQ(MsgFiles(), Netmail);  // no notice written
    EXPECT_FALSE(HostExists(File("sem/febusy.0")));
  }
}

// A *.msg folder holding 1.msg, 2147483646.msg and 2147483647.msg: the scan
// reads each and asks for no number between them (one stat each would take
// hours), and the walk ends at the top of the number range without overflowing.
TEST_P(DamagedInputTest, HighMessageNumberIsReachedWithoutWalkingTheGap) {
  Prepare(std::string("KillScannedMsg Yes\r\n") + kMatch);
  PutNetmail(NetmailSpec(), Reply("Area RU.JAM is not available\r"));
  PutNetmail(NetmailSpec(), Reply("Area RU.MSG is not available\r"));
  fs::rename(File("netmail/2.msg"), File("netmail/1.msg"));
  PutNetmail(NetmailSpec(), Reply("Area RU.SQ is not available\r"));
  fs::rename(File("netmail/3.msg"), File("netmail/2147483646.msg"));
  fs::rename(File("netmail/4.msg"), File("netmail/2147483647.msg"));
  const tRunResult R = RunTorv({"/scan"}, Dir.Path(), 60000);
  ASSERT_FALSE(R.TimedOut);
  EXPECT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(KilledTags(), (std::vector<std::string>{"RU.JAM", "RU.MSG", "RU.SQ"}));
  EXPECT_EQ(LogCount("valid msg #1: AreaFix (2:5020/10) -> Ivan Petrov (2:5020/1)"), 1);
  EXPECT_EQ(LogCount("valid msg #2147483646: AreaFix (2:5020/10) -> Ivan Petrov (2:5020/1)"), 1);
  EXPECT_EQ(LogCount("valid msg #2147483647: AreaFix (2:5020/10) -> Ivan Petrov (2:5020/1)"), 1);
  EXPECT_EQ(MsgFiles(), std::vector<std::string>{});
}

// torv under an address-space limit far below what reading these files whole
// takes: a 2 GiB database (sparse) is refused before any of it is read, and of
// a 256 MiB reply only the first 16 MiB of text are read; the kill its tail
// asks for is not lost, because the message stays under KillScannedMsg Yes.
// (The sanitizers reserve terabytes of address space, so they cannot run it.)
TEST_P(DamagedInputTest, LargeFilesAreRefusedOrReadInPartUnderAMemoryLimit) {
#ifdef TORV_SANITIZE
  GTEST_SKIP() << "an address-space limit leaves no room for the sanitizers' shadow memory";
#else
  constexpr std::uintmax_t kMiB = 1u << 20;
  constexpr int kLimitMiB = 160;
  struct tRow {
    const char* Name;
    std::function<void(DamagedInputTest&)> Make;
    int Code;
    std::vector<std::string> Lines;
    std::vector<std::string> Killed;
    std::vector<std::string> Kept;  // files the run leaves as they were
  };
  const tRow Rows[] = {
      {"2 GiB database",
       [](DamagedInputTest& T) {
         PutFile(T.File("torv.dat"), EncodeDatabase(tKilledAreaList(), tNotifyLists()));
         fs::resize_file(T.File("torv.dat"), 2048 * kMiB);
       },
       252,
       {"invalid database [./torv.dat]. you must remove it!",
        "[./torv.dat]: it is larger than 256 MiB, more than any database of torv holds"},
       {},
       {}},
      {"256 MiB reply",
       [](DamagedInputTest& T) {
         T.PutNetmail(T.NetmailSpec(), Reply("Area RU.JAM is not available\r"));  // 2.msg
         T.PutNetmail(T.NetmailSpec(), Reply("Area RU.SQ is not available\r"));
         fs::resize_file(T.File("netmail/2.msg"), 256 * kMiB);
         std::fstream F(T.File("netmail/2.msg"), std::ios::in | std::ios::out | std::ios::binary);
         F.seekp(0, std::ios::end);
         F << "\rArea RU.MSG is not available\r";
       },
       0,
       {"msg #2 is longer than 16 MiB: the rest of its text was not scanned; it is kept", "done!"},
       {"RU.JAM", "RU.SQ"},
       {"netmail/2.msg"}},
  };
  for (const tRow& Row : Rows) {
    SCOPED_TRACE(Row.Name);
    fs::remove_all(File("netmail"));
    ReleaseFolderCache();  // folders made again behind this process's file layer
    Prepare(std::string("KillScannedMsg Yes\r\n") + kMatch);
    Row.Make(*this);
    struct stat St;
    for (const char* Big : {"torv.dat", "netmail/2.msg"}) {
      if (stat(File(Big).c_str(), &St) == 0 && static_cast<std::uintmax_t>(St.st_blocks) * 512 > 64 * kMiB) {
        fs::remove(File(Big));
        GTEST_SKIP() << "the file system of " << Dir.Path() << " has no sparse files";
      }
    }
    std::vector<std::string> Before;
    for (const std::string& F : Row.Kept) Before.push_back(ReadFileBytes(File(F)));
    std::vector<std::string> Args = {"-c", "ulimit -v " + std::to_string(kLimitMiB * 1024) + " && exec \"$0\" \"$@\"",
                                     TorvBinary(), "/scan"};
    const tRunResult R = RunProgram("/bin/sh", Args, Dir.Path(), {}, kEndsWithinMs);
    EXPECT_FALSE(R.TimedOut);
    EXPECT_EQ(R.ExitCode, Row.Code) << R.Output;
    for (const std::string& L : Row.Lines) EXPECT_NE(R.Output.find("\r\n" + L + "\r\n"), std::string::npos) << L;
    if (Row.Code == 0) {
      EXPECT_EQ(KilledTags(), Row.Killed);
    }
    for (std::size_t I = 0; I < Row.Kept.size(); ++I) {
      EXPECT_TRUE(ReadFileBytes(File(Row.Kept[I])) == Before[I]) << Row.Kept[I] << " changed";
    }
    EXPECT_FALSE(HostExists(File("netmail/3.msg")));  // the whole reply went as KillScannedMsg says
    fs::remove(File("torv.dat"));
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Models, DamagedInputTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
