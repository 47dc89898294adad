// torv.ctl into the options of tApplication (conversions, defaults, the first
// value winning, wrong lines), and the area filter built from three of them.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/application.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "support/fake_env.h"
#include "support/fecfg_builder.h"
#include "support/memory_areas.h"
#include "support/scratch_dir.h"
#include "util/strings.h"

namespace torv {

namespace {

// Writes a control file into a scratch folder, has a fresh application read it, and checks the
// resulting options, the count of wrong lines and the text left in the log. Tests that look at the
// log destroy the application first and then read the file back. The area filter tests skip the
// control file: they fill the areas from a written FastEcho configuration or from memory, hand
// over a tOptions with UseOptions, and ask Jobs() whether a tag is excluded. The drive map and the
// area factory reach beyond one application, so the tests using them also check or restore the
// state they leave.
class ControlFileTest : public ::testing::Test {
 protected:
  tInstalledFakeEnv Env;
  // Reads Text as the control file into a fresh application.
  std::unique_ptr<tApplication> Read(const std::string& Text) {
    PutFile(Dir / "torv.ctl", Text);
    auto App = std::make_unique<tApplication>(CurrentEnv());
    // Wrong lines do not make the read fail; they are counted in ControlFileMistakes, so texts
    // with mistakes pass here as well.
    EXPECT_FALSE(App->ReadControlFile(tShortString(Dir / "torv.ctl")));
    return App;
  }
  // One folder serves the whole test: a second call of Read replaces torv.ctl, while a log written
  // by an earlier call stays until the test removes it.
  tScratchDir Dir;
};

TEST_F(ControlFileTest, DefaultsWithoutKeywords) {
  auto App = Read("");
  EXPECT_EQ(App->Options().IncludeGroups, "*");
  EXPECT_EQ(App->Options().ExcludeGroups, "");
  // The default database lies beside the executable, not beside the control file, which is in the
  // scratch folder here.
  EXPECT_EQ(App->Options().DataBaseName, ExecutableDirectory(CurrentEnv()) + "TORV.dat");
  EXPECT_EQ(App->Options().DenyCreateTime, 666);
  EXPECT_TRUE(App->Options().EchoMailOnly);
  EXPECT_FALSE(App->Options().RemoveBase);
  EXPECT_EQ(App->Options().KillScannedMsg, ksmNo);
  EXPECT_EQ(App->Report().LogFile(), nullptr);
}

// Ties the Default column of kKeywords to what an empty file yields: if one changes without the
// other, the comparison fails under the keyword named by the trace.
TEST_F(ControlFileTest, KeywordGivenTheDefaultOfTheTableChangesNothing) {
  // A copy, not a reference: the application returned by Read is destroyed at the end of this
  // statement and its options go with it.
  const tOptions None = Read("")->Options();
  for (const tKeywordInfo& K : kKeywords) {
    if (K.Default.empty()) continue;
    SCOPED_TRACE(std::string(K.Keyword));
    EXPECT_EQ(Read(std::string(K.Keyword) + " " + std::string(K.Default) + "\r\n")->Options(), None);
  }
}

// A repeated keyword either keeps its first value, as FastEchoConfig does, or adds to a list, as
// FromName does. List values are converted first and compared afterwards, so different spellings
// of one value make one entry.
TEST_F(ControlFileTest, ValuesAndTheirConversions) {
  auto App = Read(
      "FastEchoConfig c:\\fe\\fastecho.cfg\r\n"
      "FastEchoConfig second.cfg\r\n"
      "FromName \"Area Fix\"\r\nFromName areafix\r\nFromName AREAFIX\r\n"
      "FromAddr 2:5020/1.0\r\nFromAddr 2:5020/1.3\r\nFromAddr 2:5020/1\r\n"
      "ToAddr 2:5020/9999.0@fidonet\r\n"
      "Subject re: areafix\r\n"
      "StopScanAfter --- \r\n"
      "MatchStr ^area (.*) not found | \"\\0\" |dropped\r\n"
      "MatchStr no bar here\r\n"
      "MatchStr |only template\r\n"
      "RemoveBase yes\r\nEchoMailOnly NO\r\nKillScannedMsg valid\r\n"
      "IncludeGroups ab1\r\nExcludeGroups c\r\n"
      "ExcludeArea ru\\.b\r\nExcludeArea RU\\.B\r\nExcludeArea ^local\r\n"
      "TorvDataBase data/torv.dat\r\n"
      "DenyCreateTime $ff\r\n"
      "NotifyArea MY.AREA\r\nCreateFlag flags/fe.now\r\nRenameAreas @Path\\@Area\r\n");
  EXPECT_EQ(App->Options().FastEchoConfig, "c:\\fe\\fastecho.cfg");
  // Three lines give two entries: the quotes are removed and the names upper-cased, after which
  // areafix and AREAFIX are the same.
  ASSERT_EQ(App->Options().FromNames.size(), 2u);
  EXPECT_EQ(App->Options().FromNames[0], "AREA FIX");
  EXPECT_EQ(App->Options().FromNames[1], "AREAFIX");
  // Point 0 is the node itself, so 2:5020/1.0 and 2:5020/1 are one entry and 2:5020/1.3 is the
  // second.
  ASSERT_EQ(App->Options().FromAddrs.size(), 2u);
  EXPECT_TRUE(App->Options().FromAddrs.Contains("2:5020/1"));
  EXPECT_TRUE(App->Options().FromAddrs.Contains("2:5020/1.3"));
  // Both the zero point and the domain after the @ are gone from the stored address.
  EXPECT_TRUE(App->Options().ToAddrs.Contains("2:5020/9999"));
  EXPECT_TRUE(App->Options().Subjects.Contains("RE: AREAFIX"));
  EXPECT_TRUE(App->Options().StopScanAfter.Contains("---"));
  ASSERT_EQ(App->Options().MatchPatterns.size(), 3u);
  ASSERT_EQ(App->Options().MatchTemplates.size(), 3u);
  EXPECT_EQ(App->Options().MatchPatterns[0], "^area (.*) not found");
  // The template ends at the second bar, so "dropped" is lost, and the quotes around it are
  // removed.
  EXPECT_EQ(App->Options().MatchTemplates[0], "\\0");
  EXPECT_EQ(App->Options().MatchPatterns[1], "no bar here");
  EXPECT_EQ(App->Options().MatchTemplates[1], "");
  EXPECT_EQ(App->Options().MatchPatterns[2], "only template");  // leading bars are skipped
  EXPECT_EQ(App->Options().MatchTemplates[2], "");
  EXPECT_TRUE(App->Options().RemoveBase);
  EXPECT_FALSE(App->Options().EchoMailOnly);
  EXPECT_EQ(App->Options().KillScannedMsg, ksmValid);
  EXPECT_EQ(App->Options().IncludeGroups, "AB1");
  EXPECT_EQ(App->Options().ExcludeGroups, "C");
  // Upper-casing makes ru\.b and RU\.B the same pattern, which is stored once.
  ASSERT_EQ(App->Options().ExcludeAreas.size(), 2u);
  EXPECT_EQ(App->Options().ExcludeAreas[0], "RU\\.B");
  EXPECT_EQ(App->Options().ExcludeAreas[1], "^LOCAL");
  EXPECT_EQ(App->Options().DataBaseName, "data/torv.dat");
  // A leading $ marks a hexadecimal number: $ff is 255.
  EXPECT_EQ(App->Options().DenyCreateTime, 255);
  EXPECT_EQ(App->Options().NotifyArea, "MY.AREA");
  EXPECT_EQ(App->Options().CreateFlag, "flags/fe.now");
  EXPECT_EQ(App->Options().RenameAreas, "@Path\\@Area");
}

// Looks at the options alone, not at the mistakes: several of these lines are wrong and would stop
// a job, yet each must leave a defined value.
TEST_F(ControlFileTest, WordValuesIgnoreCaseAndOthersKeepDefaults) {
  struct tCase {
    const char* Ctl;
    bool RemoveBase, EchoMailOnly;
    tKillScannedMsg Ksm;
    std::int32_t Deny;
  };
  // A wrong word leaves the default, so "RemoveBase maybe" gives false and "EchoMailOnly 0" gives
  // true. A wrong number does not: "1 day" gives 0, while a file without the keyword keeps 666, as
  // in the first row.
  const tCase Cases[] = {
      {"RemoveBase YES\r\nEchoMailOnly yes\r\nKillScannedMsg Yes\r\n", true, true, ksmYes, 666},
      {"RemoveBase maybe\r\nEchoMailOnly 0\r\nKillScannedMsg No\r\nDenyCreateTime 42 \r\n", false, true, ksmNo, 42},
      {"RemoveBase no\r\nEchoMailOnly No\r\nKillScannedMsg whatever\r\nDenyCreateTime -5\r\n", false, false, ksmNo, -5},
      {"DenyCreateTime 1 day\r\n", false, true, ksmNo, 0},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Ctl);
    auto App = Read(C.Ctl);
    EXPECT_EQ(App->Options().RemoveBase, C.RemoveBase);
    EXPECT_EQ(App->Options().EchoMailOnly, C.EchoMailOnly);
    EXPECT_EQ(App->Options().KillScannedMsg, C.Ksm);
    EXPECT_EQ(App->Options().DenyCreateTime, C.Deny);
  }
}

TEST_F(ControlFileTest, LogFromLogNameAndModeAndWrongLinesReported) {
  // The wrong lines are the fourth and the sixth. The blank fifth line is no mistake but still
  // counts in the numbering, so ScanArea=x is reported as #6.
  auto App = Read("Log calm\r\nLogName " + Dir / "logs/torv.log" + "\r\nLog Debug\r\nnonsense\r\n\r\nScanArea=x\r\n");
  ASSERT_NE(App->Report().LogFile(), nullptr);
  // The first Log line wins over the later "Log Debug", and it applies although it comes before
  // LogName.
  EXPECT_EQ(App->Report().LogFile()->Mode, lmCalm);
  EXPECT_EQ(App->ControlFileMistakes(), 2);
  // The application owns the log, so it is ended before the file is read back.
  App.reset();
  std::string Log = ReadFileBytes(Dir / "logs/torv.log");
  const std::string Ctl = Dir / "torv.ctl";
  EXPECT_NE(Log.find(" TORV wrong line [#4] in [" + Ctl + "]\r\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find(" TORV wrong line [#6] in [" + Ctl + "]\r\n"), std::string::npos);
  // No pause: a file with mistakes runs no job.
  EXPECT_EQ(Log.find("pause 3 second to check hands..."), std::string::npos);
}

TEST_F(ControlFileTest, DriveMapLinesMapDrivesForEveryPathTheRunOpens) {
  // The drive letter may be in either case and with or without its colon; quotes allow a folder
  // with a blank in its name.
  auto App = Read("DriveMap C: " + Dir / "c" + "\r\n"
                  "DriveMap d   \"" + Dir / "d d" + "\"\r\n"
                  "LogName C:\\logs\\torv.log\r\nLog Normal\r\n");
  EXPECT_EQ(App->ControlFileMistakes(), 0);
  // HostPath is not given the application, so the mapping it uses is shared state that reading the
  // control file has changed.
  EXPECT_EQ(HostPath("C:\\FE\\x"), Dir / "c/FE/x");
  EXPECT_EQ(HostPath("d:\\x"), Dir / "d d/x");
  // A drive without a mapping just loses its letter, and the backslashes become slashes.
  EXPECT_EQ(HostPath("E:\\x"), "/x");
  // LogName went through the map too: C:\logs\torv.log was created under the folder given for C:.
  EXPECT_TRUE(HostExists(Dir / "c/logs/torv.log"));
  App.reset();  // the table belongs to the run
  // Without its mapping C: is handled like E: above. A mapping left behind would change the paths
  // of whatever runs next in this process.
  EXPECT_EQ(HostPath("C:\\FE\\x"), "/FE/x");
}

// The counterpart of the test above with correct lines alone, so each case must also count no
// mistakes.
TEST_F(ControlFileTest, WordValuesIgnoreCase) {
  struct tCase {
    const char* Ctl;
    bool RemoveBase, EchoMailOnly;
    tKillScannedMsg Ksm;
    std::int32_t Deny;
  };
  // The rows with 0 and $0 matter because a wrong number also leaves 0; here the zero is a valid
  // value and must not be reported.
  const tCase Cases[] = {
      {"RemoveBase YES\r\nEchoMailOnly yes\r\nKillScannedMsg Yes\r\n", true, true, ksmYes, 666},
      {"RemoveBase no\r\nEchoMailOnly No\r\nKillScannedMsg No\r\nDenyCreateTime 42 \r\n", false, false, ksmNo, 42},
      {"DenyCreateTime -5\r\nLog cAlM\r\nWriteLongNames nO\r\n", false, true, ksmNo, -5},
      {"DenyCreateTime 0\r\n", false, true, ksmNo, 0},
      {"DenyCreateTime $0\r\n", false, true, ksmNo, 0},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Ctl);
    auto App = Read(C.Ctl);
    EXPECT_EQ(App->ControlFileMistakes(), 0);
    EXPECT_EQ(App->Options().RemoveBase, C.RemoveBase);
    EXPECT_EQ(App->Options().EchoMailOnly, C.EchoMailOnly);
    EXPECT_EQ(App->Options().KillScannedMsg, C.Ksm);
    EXPECT_EQ(App->Options().DenyCreateTime, C.Deny);
  }
}

// Every mistake is named: "wrong line [#n] in [path]", the line as written, and
// what is wrong with it. A file with mistakes runs no job (tests/e2e).
TEST_F(ControlFileTest, MistakesAreNamedWithTheLineAndWhatIsWrong) {
  struct tCase {
    std::string Ctl;
    int Line;          // of the mistake, in Ctl
    std::string What;  // what the third line of its report says
  };
  // Group references count from \0, so a pattern with one group allows \0 and \1 is already one
  // too many. In the template x\\0\0 the doubled backslash stands for itself and the 0 after it is
  // plain text; the final \0 is the reference reported. The ExcludeArea pattern appears with a
  // capital X because it is upper-cased before it is compiled, whereas MatchStr patterns keep
  // their case. A keyword close to a known one gets a suggestion; "nonsense" gets none.
  const tCase Cases[] = {
      {"FromName AreaFix\r\nFromAdr 2:5020/1 ; the uplink\r\n", 2,
       "unknown keyword [FromAdr]; did you mean [FromAddr]?"},
      {"nonsense\r\n", 1, "unknown keyword [nonsense]"},
      {"KilScannedMsg Yes\r\n", 1, "unknown keyword [KilScannedMsg]; did you mean [KillScannedMsg]?"},
      {"@Defnie X Y\r\n", 1, "unknown keyword [@Defnie]; did you mean [@Define]?"},
      {"ScanArea=x\r\n", 1, "keyword [ScanArea] must be followed by a blank, not by [=]"},
      {"KillScannedMsg Vaild\r\n", 1, "KillScannedMsg takes Yes, No or Valid, not [Vaild]"},
      {"Log Nromal\r\n", 1, "Log takes Debug, Normal or Calm, not [Nromal]"},
      {"RemoveBase maybe\r\n", 1, "RemoveBase takes Yes or No, not [maybe]"},
      {"EchoMailOnly 0\r\n", 1, "EchoMailOnly takes Yes or No, not [0]"},
      {"Log whatever\r\n", 1, "Log takes Debug, Normal or Calm, not [whatever]"},
      {"DenyCreateTime 1 day\r\n", 1,
       "DenyCreateTime takes a number of seconds (such as 604800 or $93A80), not [1 day]"},
      {"DenyCreateTime $\r\n", 1, "DenyCreateTime takes a number of seconds (such as 604800 or $93A80), not [$]"},
      {"MatchStr no bar here\r\n", 1,
       "MatchStr has no template after its pattern (pattern|template): it names no area"},
      {"MatchStr |only template\r\n", 1,
       "MatchStr has no template after its pattern (pattern|template): it names no area"},
      {"MatchStr |\r\n", 1, "MatchStr has no pattern (pattern|template)"},
      {"MatchStr ^area (.*)* not found|\\0\r\n", 1,
       "pattern [^area (.*)* not found] of MatchStr does not compile: *+ operand could be empty"},
      {"MatchStr ^area ([^ ]+) not found|\\1\r\n", 1,
       "template [\\1] of MatchStr uses \\1, but pattern [^area ([^ ]+) not found] has 1 group"},
      {"MatchStr ^area [^ ]+ not found|x\\\\0\\0\r\n", 1,
       "template [x\\\\0\\0] of MatchStr uses \\0, but pattern [^area [^ ]+ not found] has 0 groups"},
      {"ExcludeArea (.*)*x\r\n", 1, "pattern [(.*)*X] of ExcludeArea does not compile: *+ operand could be empty"},
      {"DriveMap C: /srv/c\r\nDriveMap c /srv/other\r\n", 2, "drive C: is mapped twice"},
      {"DriveMap C: srv/c\r\n", 1, "folder [srv/c] of drive C: is not absolute (it must begin with /)"},
      {"DriveMap C: /srv/../etc\r\n", 1, "folder [/srv/../etc] of drive C: goes up with .."},
      {"DriveMap C: D:\\fido\r\n", 1, "folder [D:\\fido] of drive C: is a DOS path; give a Linux folder"},
      {"DriveMap CC: /x\r\n", 1, "[CC:] is no drive letter (DriveMap C: /srv/fido/c)"},
      {"DriveMap 1: /x\r\n", 1, "[1:] is no drive letter (DriveMap C: /srv/fido/c)"},
      {"DriveMap E:\r\n", 1, "no folder given for drive E:"},
      // Control bytes of the line are shown in caret form.
      {"From\x1bName x\r\n", 1, "unknown keyword [From^[Name]; did you mean [FromName]?"},
  };
  const std::string Ctl = Dir / "torv.ctl";
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Ctl);
    // Each case starts without a log, so the searches below cannot find the report of an earlier
    // case.
    std::filesystem::remove(Dir / "torv.log");
    auto App = Read("LogName " + Dir / "torv.log" + "\r\nLog Debug\r\n" + C.Ctl);
    EXPECT_EQ(App->ControlFileMistakes(), 1);
    App.reset();
    const std::string Log = ReadFileBytes(Dir / "torv.log");
    const std::string Head = " TORV wrong line [#" + std::to_string(C.Line + 2) + "] in [" + Ctl + "]\r\n";
    const std::size_t At = Log.find(Head);
    ASSERT_NE(At, std::string::npos) << Log;
    // The line as written follows, then what is wrong with it.
    const std::size_t Second = Log.find("\r\n", At + Head.size());
    ASSERT_NE(Second, std::string::npos);
    // Second is the end of the line that repeats the input, so the next log line starts 2
    // characters later, after the CR LF, and " TORV" stands 17 characters into it. Comparing the
    // exact position proves that the reason follows directly and not somewhere further down.
    EXPECT_EQ(Log.find(" TORV   " + C.What + "\r\n", Second), Second + 2 + 17) << Log;
    EXPECT_EQ(Log.find("pause 3 second"), std::string::npos);
    // Searches the whole log, so the escape byte of the last case must be absent from the repeated
    // line as well as from the message.
    EXPECT_EQ(Log.find('\x1b'), std::string::npos);
  }
  // The line as written, comment and all, between the two.
  std::filesystem::remove(Dir / "torv.log");
  (void)Read("LogName " + Dir / "torv.log" + "\r\nLog Calm\r\n  FromAdr 2:5020/1 ; the uplink\r\n");
  // Of the five blanks after TORV three are the indent of the report and two belong to the line
  // itself, which shows that it is repeated untrimmed. The report also appears at the Calm level.
  EXPECT_NE(ReadFileBytes(Dir / "torv.log").find(" TORV     FromAdr 2:5020/1 ; the uplink\r\n"), std::string::npos);
}

TEST_F(ControlFileTest, ByteOrderMarkBeforeTheFirstLineIsSkipped) {
  // The literal is split after \xBF because the F of FastEchoConfig is a hexadecimal digit and
  // would otherwise be read as part of the escape.
  auto App = Read("\xEF\xBB\xBF" "FastEchoConfig fe.cfg\r\nFromName \xEF\xBB\xBFx\r\n");
  EXPECT_EQ(App->ControlFileMistakes(), 0);
  EXPECT_EQ(App->Options().FastEchoConfig, "fe.cfg");
  ASSERT_EQ(App->Options().FromNames.size(), 1u);
  EXPECT_NE(App->Options().FromNames[0], "X");  // only the one before line 1 is skipped
}

TEST_F(ControlFileTest, UnreadableControlFileFails) {
  // Read cannot be used here, since it creates the file and expects success.
  tApplication App(CurrentEnv());
  EXPECT_TRUE(App.ReadControlFile(tShortString(Dir / "missing.ctl")));
}

TEST_F(ControlFileTest, AreaFilter) {
  tFeCfgDesc D = FeCfgSample();  // RU.TEST A, RU.SQUISH B, RU.MSG A, RU.PASSIVE A, RU.OLD group '1'
  // Forty letters A with no B after them let (A+)+B try a huge number of ways to divide the run
  // before it can fail, which makes the matcher give up in the last case.
  D.Areas.push_back({std::string(40, 'A'), 3, 0, false, "", "", 0, -1});
  D.Areas.push_back({"NO.GROUP", 3, 40, false, "", "", 0, -1});
  WriteFeCfgFile(Dir / "fastecho.cfg", D);
  struct tCase {
    const char* Include;
    const char* Exclude;
    std::vector<std::string> Patterns;  // upper-cased, as the control file leaves them
    const char* Tag;
    bool Excluded;
  };
  // An area must be in the configuration, pass IncludeGroups, and be caught by neither
  // ExcludeGroups nor a pattern. A '*' anywhere in IncludeGroups admits every group, so "A*" lets
  // RU.SQUISH of group B through. NO.GROUP passes with '*' but not with a list of letters. Tags
  // are matched ignoring case: Ru.Test is caught by ^RU\.T.
  const tCase Cases[] = {
      {"*", "", {}, "ru.test", false},
      {"*", "", {}, "RU.NOWHERE", true},  // not in the configuration
      {"AB", "", {}, "RU.SQUISH", false},
      {"AB", "", {}, "RU.OLD", true},
      {"1", "", {}, "RU.OLD", false},
      {"*", "A", {}, "RU.TEST", true},
      {"*", "*", {}, "RU.TEST", false},  // '*' means nothing in ExcludeGroups
      {"A*", "", {}, "RU.SQUISH", false},
      {"*", "", {}, "NO.GROUP", false},
      {"AB", "", {}, "NO.GROUP", true},
      {"*", "", {"^RU\\.T", "X"}, "Ru.Test", true},
      {"*", "", {"^RU\\.T"}, "RU.MSG", false},
      {"*", "", {"(A+)+B"}, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", true},  // too costly: kept
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Tag);
    tApplication App(CurrentEnv());
    ASSERT_FALSE(App.Areas().Load(CurrentEnv(), Dir / "fastecho.cfg"));
    tOptions O;
    O.IncludeGroups = C.Include;
    O.ExcludeGroups = C.Exclude;
    for (const std::string& P : C.Patterns) O.ExcludeAreas.Insert(tShortString(P));
    App.UseOptions(std::move(O));
    EXPECT_EQ(App.Jobs().IsAreaExcluded(C.Tag), C.Excluded);
  }
}

// Groups named by words (fidoconfig's -g, crashmail's GROUP): a value with a
// comma is a list of names, compared ignoring case; without one, letters.
TEST_F(ControlFileTest, AreaFilterByGroupNames) {
  // Must come before the applications are made, as their Areas() are to be the in-memory kind
  // filled below.
  SetAreaConfigFactory(&NewMemoryAreas);
  struct tCase {
    const char* Include;
    const char* Exclude;
    const char* Tag;
    bool Excluded;
  };
  // The comma decides how a value is read: "FIDO," is a list with one name, while "F" is a letter
  // and does not admit the group FIDO. A single-letter group such as L can still be named by its
  // letter. The empty item after the comma in "FIDO," does not match the area without a group, but
  // a '*' item admits it. Blanks after a comma are ignored.
  const tCase Cases[] = {
      {"FIDO,RELAY", "", "RU.FIDO", false},  {"fido, relay", "", "RU.RELAY", false},
      {"FIDO,RELAY", "", "RU.LOCAL", true},  {"FIDO,", "", "RU.NONE", true},
      {"*", "relay,x", "RU.RELAY", true},    {"*", "relay,x", "RU.FIDO", false},
      {"F", "", "RU.FIDO", true},            {"*", "", "RU.NONE", false},
      {"*,LOCAL", "", "RU.NONE", false},     {"*", "RELAY", "RU.RELAY", false},  // letters: no group R-E-L-A-Y
      {"L", "", "RU.L", false},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Include) + " / " + C.Exclude + " / " + C.Tag);
    tApplication App(CurrentEnv());
    // The cast to a reference throws if the factory was not used, so a wrong kind of area list
    // cannot go unnoticed.
    auto& M = dynamic_cast<tMemoryAreas&>(App.Areas());
    for (const char* G : {"FIDO", "relay", "Local", "", "L"}) {
      tMemoryAreas::tArea A;
      A.Group = G;
      A.Tag = UpStr(std::string(G).empty() ? "RU.NONE" : "RU." + std::string(G));
      M.AreaList.push_back(A);
    }
    tOptions O;
    // Upper-cases as the control file reader does, so the filter gets "FIDO, RELAY" and has to
    // match it with the group "relay".
    O.IncludeGroups = UpStr(C.Include);
    O.ExcludeGroups = UpStr(C.Exclude);
    App.UseOptions(std::move(O));
    EXPECT_EQ(App.Jobs().IsAreaExcluded(C.Tag), C.Excluded);
  }
  // The factory outlives this test, so it is reset for the tests that load a FastEcho
  // configuration.
  SetAreaConfigFactory(nullptr);
}

// Two areas make the same pattern give up, so a report per area would appear twice in the log.
TEST_F(ControlFileTest, PatternThatGivesUpIsReportedOncePerRun) {
  tFeCfgDesc D = FeCfgSample();
  D.Areas.push_back({std::string(40, 'A'), 3, 0, false, "", "", 0, -1});
  D.Areas.push_back({std::string(41, 'A'), 3, 0, false, "", "", 0, -1});
  WriteFeCfgFile(Dir / "fastecho.cfg", D);
  {
    // The inner block ends the application, and with it the log, before the file is read.
    tApplication App(CurrentEnv());
    App.Report().UseLogFile(std::make_unique<tLog>(CurrentEnv(), Dir / "torv.log", "TORV", lmDebug));
    ASSERT_FALSE(App.Areas().Load(CurrentEnv(), Dir / "fastecho.cfg"));
    tOptions O;
    O.ExcludeAreas.Insert(tShortString("(A+)+B"));
    App.UseOptions(std::move(O));
    EXPECT_TRUE(App.Jobs().IsAreaExcluded(std::string(40, 'A')));
    EXPECT_TRUE(App.Jobs().IsAreaExcluded(std::string(41, 'A')));
    // Giving up affects the tag being matched, not the pattern as a whole: RU.TEST has no A, fails
    // to match at once and stays included.
    EXPECT_FALSE(App.Jobs().IsAreaExcluded("RU.TEST"));
  }
  std::string Log = ReadFileBytes(Dir / "torv.log");
  std::size_t First = Log.find("pattern [(A+)+B]");
  ASSERT_NE(First, std::string::npos) << Log;
  // The search resumes one character after the first hit, so a second report of the pattern would
  // be found.
  EXPECT_EQ(Log.find("pattern [(A+)+B]", First + 1), std::string::npos);
}

}  // namespace

}  // namespace torv
