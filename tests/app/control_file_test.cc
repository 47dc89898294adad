// torv.ctl into the options of tApplication (conversions, defaults, the first
// value winning, wrong lines), and the area filter built from three of them.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>

#include "app/application.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "support/fake_env.h"
#include "support/fecfg_builder.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

// Writes small control files to a scratch directory, lets a fresh tApplication read them and
// checks the options it then holds. Read is the common path and hands the application to the test,
// which destroys it early where the log is to be examined or the drive map must be gone. A stop
// request made through Env before reading cuts short the pause that follows wrong lines. The area
// filter tests use no control file: they load a generated configuration and set the filter options
// directly.
class ControlFileTest : public ::testing::Test {
 protected:
  tInstalledFakeEnv Env;
  // Reads Text as the control file into a fresh application.
  std::unique_ptr<tApplication> Read(const std::string& Text) {
    PutFile(Dir / "torv.ctl", Text);
    auto App = std::make_unique<tApplication>();
    // ReadControlFile returns true on failure. EXPECT is used because the ASSERT macros return
    // without a value, which a function with a result cannot do.
    EXPECT_FALSE(App->ReadControlFile(tShortString(Dir / "torv.ctl")));
    return App;
  }
  tScratchDir Dir;
};

TEST_F(ControlFileTest, DefaultsWithoutKeywords) {
  // An empty file is still a successful read. With no LogName in it, no logger is made.
  auto App = Read("");
  EXPECT_EQ(App->IncludeGroups, "*");
  EXPECT_EQ(App->ExcludeGroups, "");
  EXPECT_EQ(App->DataBaseName, ExecutableDirectory() + "TORV.dat");
  EXPECT_EQ(App->DenyCreateTime, 666);
  EXPECT_TRUE(App->EchoMailOnly);
  EXPECT_FALSE(App->RemoveBase);
  EXPECT_EQ(App->KillScannedMsg, ksmNo);
  EXPECT_EQ(App->Logger, nullptr);
}

TEST_F(ControlFileTest, ValuesAndTheirConversions) {
  // Repeated keywords act in two ways: a single option such as FastEchoConfig keeps its first
  // value, while the list options collect different values and drop repeats.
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
  EXPECT_EQ(App->FastEchoConfig, "c:\\fe\\fastecho.cfg");
  // Three lines leave two names, because quotes are removed and "areafix" and "AREAFIX" are equal
  // once in upper case.
  ASSERT_EQ(App->FromNames.size(), 2u);
  EXPECT_EQ(App->FromNames[0], "AREA FIX");
  EXPECT_EQ(App->FromNames[1], "AREAFIX");
  // Point 0 is the node itself, so "2:5020/1.0" and "2:5020/1" are one entry, while point 3 stays
  // separate.
  ASSERT_EQ(App->FromAddrs.size(), 2u);
  EXPECT_TRUE(App->FromAddrs.Contains("2:5020/1"));
  EXPECT_TRUE(App->FromAddrs.Contains("2:5020/1.3"));
  // Both the domain and the zero point are removed before the address is stored.
  EXPECT_TRUE(App->ToAddrs.Contains("2:5020/9999"));
  EXPECT_TRUE(App->Subjects.Contains("RE: AREAFIX"));
  EXPECT_TRUE(App->StopScanAfter.Contains("---"));
  ASSERT_EQ(App->MatchPatterns.size(), 3u);
  // Patterns and templates are matched by index, so a line without a template must still add an
  // empty one, or later pairs would shift.
  ASSERT_EQ(App->MatchTemplates.size(), 3u);
  // The line is split at its bars and blanks around the parts are removed. The second part also
  // loses its quotes, and the third is ignored.
  EXPECT_EQ(App->MatchPatterns[0], "^area (.*) not found");
  EXPECT_EQ(App->MatchTemplates[0], "\\0");
  EXPECT_EQ(App->MatchPatterns[1], "no bar here");
  EXPECT_EQ(App->MatchTemplates[1], "");
  EXPECT_EQ(App->MatchPatterns[2], "only template");  // leading bars are skipped
  EXPECT_EQ(App->MatchTemplates[2], "");
  EXPECT_TRUE(App->RemoveBase);
  EXPECT_FALSE(App->EchoMailOnly);
  EXPECT_EQ(App->KillScannedMsg, ksmValid);
  EXPECT_EQ(App->IncludeGroups, "AB1");
  EXPECT_EQ(App->ExcludeGroups, "C");
  ASSERT_EQ(App->ExcludeAreas.size(), 2u);
  // Upper-casing makes the two spellings of this pattern one entry; the backslash stays.
  EXPECT_EQ(App->ExcludeAreas[0], "RU\\.B");
  EXPECT_EQ(App->ExcludeAreas[1], "^LOCAL");
  EXPECT_EQ(App->DataBaseName, "data/torv.dat");
  // The dollar sign marks a hexadecimal number, so "$ff" is 15 * 16 + 15 = 255.
  EXPECT_EQ(App->DenyCreateTime, 255);
  EXPECT_EQ(App->NotifyArea, "MY.AREA");
  EXPECT_EQ(App->CreateFlag, "flags/fe.now");
  // Letter case is kept here, unlike in names, subjects and patterns.
  EXPECT_EQ(App->RenameAreas, "@Path\\@Area");
}

TEST_F(ControlFileTest, WordValuesIgnoreCaseAndOthersKeepDefaults) {
  struct tCase {
    const char* Ctl;
    bool RemoveBase, EchoMailOnly;
    tKillScannedMsg Ksm;
    std::int32_t Deny;
  };
  // An unknown word leaves the default: "maybe" does not set RemoveBase and "0" does not clear
  // EchoMailOnly. A malformed number does not: "1 day" gives 0 instead of 666, while the blank
  // after "42" does no harm.
  const tCase Cases[] = {
      {"RemoveBase YES\r\nEchoMailOnly yes\r\nKillScannedMsg Yes\r\n", true, true, ksmYes, 666},
      {"RemoveBase maybe\r\nEchoMailOnly 0\r\nKillScannedMsg No\r\nDenyCreateTime 42 \r\n", false, true, ksmNo, 42},
      {"RemoveBase no\r\nEchoMailOnly No\r\nKillScannedMsg whatever\r\nDenyCreateTime -5\r\n", false, false, ksmNo, -5},
      {"DenyCreateTime 1 day\r\n", false, true, ksmNo, 0},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Ctl);
    auto App = Read(C.Ctl);
    EXPECT_EQ(App->RemoveBase, C.RemoveBase);
    EXPECT_EQ(App->EchoMailOnly, C.EchoMailOnly);
    EXPECT_EQ(App->KillScannedMsg, C.Ksm);
    EXPECT_EQ(App->DenyCreateTime, C.Deny);
  }
}

TEST_F(ControlFileTest, LogFromLogNameAndModeAndWrongLinesReported) {
  // A stop request cuts the 3-second pause short.
  Env.RequestStop(SIGTERM);
  // The mode is given before the log has a name, so it must be remembered until the log is opened,
  // and the later "Log Debug" loses to it. The empty fifth line is counted but not reported, which
  // makes the last wrong line number 6.
  auto App = Read("Log calm\r\nLogName " + Dir / "logs/torv.log" + "\r\nLog Debug\r\nnonsense\r\n\r\nScanArea=x\r\n");
  ASSERT_NE(App->Logger, nullptr);
  EXPECT_EQ(App->Logger->Mode, lmCalm);
  // Ends the application, and its logger with it, before the file is read.
  App.reset();
  std::string Log = ReadFileBytes(Dir / "logs/torv.log");
  const std::string Ctl = Dir / "torv.ctl";
  EXPECT_NE(Log.find(" TORV wrong line [#4] in [" + Ctl + "]\r\n"), std::string::npos) << Log;
  EXPECT_NE(Log.find(" TORV wrong line [#6] in [" + Ctl + "]\r\n"), std::string::npos);
  EXPECT_NE(Log.find(" TORV pause 3 second to check hands...\r\n"), std::string::npos);
}

TEST_F(ControlFileTest, DriveMapLinesMapDrivesForEveryPathTheRunOpens) {
  Env.RequestStop(SIGTERM);  // cuts the pause after the wrong values short
  // A drive may be written with or without its colon and in either case. Quotes allow a blank
  // inside the directory.
  auto App = Read("DriveMap C: " + Dir / "c" + "\r\n"
                  "DriveMap d   \"" + Dir / "d d" + "\"\r\n"
                  "LogName C:\\logs\\torv.log\r\nLog Normal\r\n"
                  "DriveMap C: /elsewhere\r\nDriveMap CC: /x\r\nDriveMap 1: /x\r\nDriveMap E:\r\n");
  EXPECT_EQ(HostPath("C:\\FE\\x"), Dir / "c/FE/x");
  EXPECT_EQ(HostPath("d:\\x"), Dir / "d d/x");
  // The only line for E: has no directory and is refused, so the drive stays unmapped and its
  // letter is simply dropped.
  EXPECT_EQ(HostPath("E:\\x"), "/x");
  App.reset();  // the table belongs to the run
  EXPECT_EQ(HostPath("C:\\FE\\x"), "/FE/x");
  // The log is found under the directory mapped to C:, so the map already applies to paths named
  // in the same control file.
  const std::string Log = ReadFileBytes(Dir / "c/logs/torv.log");
  const std::string Ctl = Dir / "torv.ctl";
  // Each is refused for its own reason: a drive already mapped, two letters, a digit, and no
  // directory.
  for (const char* Value : {"C: /elsewhere", "CC: /x", "1: /x", "E:"}) {
    SCOPED_TRACE(Value);
    EXPECT_NE(Log.find(" TORV wrong DriveMap [" + std::string(Value) + "] in [" + Ctl + "]\r\n"), std::string::npos)
        << Log;
  }
  EXPECT_NE(Log.find(" TORV pause 3 second to check hands...\r\n"), std::string::npos);
}

TEST_F(ControlFileTest, UnreadableControlFileFails) {
  tApplication App;
  EXPECT_TRUE(App.ReadControlFile(tShortString(Dir / "missing.ctl")));
}

TEST_F(ControlFileTest, AreaFilter) {
  tFeCfgDesc D = FeCfgSample();  // RU.TEST A, RU.SQUISH B, RU.MSG A, RU.PASSIVE A, RU.OLD group '1'
  D.Areas.push_back({std::string(40, 'A'), 3, 0, false, "", "", 0, -1});
  D.Areas.push_back({"NO.GROUP", 3, 40, false, "", "", 0, -1});
  WriteFeCfgFile(Dir / "fastecho.cfg", D);
  // Excluded is the expected answer for Tag. An ExcludeGroups match wins over '*' in
  // IncludeGroups, and a '*' beside other letters still admits every group, so "A*" lets RU.SQUISH
  // of group B through. One matching pattern is enough to exclude an area.
  struct tCase {
    const char* Include;
    const char* Exclude;
    std::vector<std::string> Patterns;  // upper-cased, as the control file leaves them
    const char* Tag;
    bool Excluded;
  };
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
    // A new application for each case keeps patterns from carrying over to the next.
    tApplication App;
    // Load returns false on success. The configuration is needed because a tag it does not contain
    // counts as excluded.
    ASSERT_FALSE(App.Config.Load(Dir / "fastecho.cfg"));
    App.IncludeGroups = C.Include;
    App.ExcludeGroups = C.Exclude;
    for (const std::string& P : C.Patterns) App.ExcludeAreas.Insert(tShortString(P));
    EXPECT_EQ(App.IsAreaExcluded(C.Tag), C.Excluded);
  }
}

TEST_F(ControlFileTest, PatternThatGivesUpIsReportedOncePerRun) {
  tFeCfgDesc D = FeCfgSample();
  D.Areas.push_back({std::string(40, 'A'), 3, 0, false, "", "", 0, -1});
  // A second, different tag makes the same pattern give up again, so the test can tell one report
  // per run from one per area.
  D.Areas.push_back({std::string(41, 'A'), 3, 0, false, "", "", 0, -1});
  WriteFeCfgFile(Dir / "fastecho.cfg", D);
  {
    tApplication App;
    App.Logger = std::make_unique<tLog>(Dir / "torv.log", "TORV", lmDebug);
    ASSERT_FALSE(App.Config.Load(Dir / "fastecho.cfg"));
    // Nested repeats can split a row of A's in exponentially many ways, and with no B at the end a
    // backtracking matcher would try them all.
    App.ExcludeAreas.Insert(tShortString("(A+)+B"));
    EXPECT_TRUE(App.IsAreaExcluded(std::string(40, 'A')));
    EXPECT_TRUE(App.IsAreaExcluded(std::string(41, 'A')));
    // Giving up on one tag must not turn the pattern into a match for others: this tag has no A
    // and fails quickly.
    EXPECT_FALSE(App.IsAreaExcluded("RU.TEST"));
  }
  std::string Log = ReadFileBytes(Dir / "torv.log");
  std::size_t First = Log.find("pattern [(A+)+B]");
  ASSERT_NE(First, std::string::npos) << Log;
  // Starting one past the first hit means only a second report could be found.
  EXPECT_EQ(Log.find("pattern [(A+)+B]", First + 1), std::string::npos);
}

}  // namespace

}  // namespace torv
