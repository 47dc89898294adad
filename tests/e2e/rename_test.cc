// /rename from outside: bases moved to the paths the pattern gives, the new
// paths in fastecho.cfg, and the bases that must stay where they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fecfg/fastecho_config.h"
#include "platform/env.h"
#include "platform/file.h"
#include "support/job_tree.h"
#include "support/share_holder.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

std::string Host(std::string Dos) {
  for (char& C : Dos) C = C == '\\' ? '/' : C;
  return Dos;
}

class RenameTest : public tJobTreeModelTest {
 protected:
  std::string PathOf(std::string_view Name) {
    tFastEchoConfig C;
    EXPECT_FALSE(C.Load(CurrentEnv(), File("fastecho.cfg")));
    return C.AreaPath(C.FindArea(Name)).str();
  }
  // Every file of the tree below Rel with its contents.
  std::map<std::string, std::string> FilesUnder(const std::string& Rel) {
    std::map<std::string, std::string> Files;
    if (!fs::exists(File(Rel))) return Files;
    for (const auto& E : fs::recursive_directory_iterator(File(Rel))) {
      if (E.is_regular_file()) Files[fs::relative(E.path(), Dir.Path()).string()] = ReadFileBytes(E.path().string());
    }
    return Files;
  }
};

TEST_P(RenameTest, WithoutPatternNothingHappens) {
  Prepare();
  MakeBase("J" + File("jam/rujam"));
  tRunResult R = Run({"/rename"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_NE(R.Output.find("\r\nrenameing areas...\r\ndone!\r\nno need to store"), std::string::npos) << R.Output;
  EXPECT_TRUE(fs::exists(File("jam/rujam.jhr")));
}

TEST_P(RenameTest, MovesBasesAndRecordsTheNewPaths) {
  Prepare("RenameAreas @GroupPath\\@AreaPath\r\nExcludeArea ^RU\\.(NET|NOLINK)$\r\n");
  MakeBase("S" + File("sq/rusq"));
  fs::remove(File("sq/rusq.sql"));  // the optional file may be missing
  MakeBase("F" + File("msg/rumsg"));
  MakeBase("F" + File("odd/dir"));
  MakeBase("S" + File("sq/point"));
  tShareHolder Holder(File("sq/point.sqd"), kAccessRead + kDenyNone);
  ASSERT_TRUE(Holder.Holding());
  tRunResult R = Run({"/rename"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;

  EXPECT_EQ(LogLevel("renameing areas..."), '!');
  EXPECT_EQ(LogLevel(".renameing base from [sq\\rusq] to [sq\\RU\\SQ]..."), '.');
  EXPECT_EQ(LogLevel(".base of area [RU.SQ] renamed!"), '?');
  EXPECT_EQ(PathOf("RU.SQ"), "sq\\RU\\SQ");
  EXPECT_TRUE(fs::exists(File("sq/RU/SQ.sqd")));
  EXPECT_TRUE(fs::exists(File("sq/RU/SQ.sqi")));
  EXPECT_FALSE(fs::exists(File("sq/rusq.sqd")));

  // A *.msg area of group A: its message files move into the new directory.
  EXPECT_EQ(PathOf("RU.MSG"), "jam\\RU\\MSG");
  EXPECT_TRUE(fs::exists(File("jam/RU/MSG/2.msg")));
  EXPECT_FALSE(fs::exists(File("msg/rumsg/2.msg")));

  EXPECT_EQ(LogLevel("!base of area [RU.POINT] locked"), '!');
  EXPECT_EQ(PathOf("RU.POINT"), "sq\\point");
  EXPECT_TRUE(fs::exists(File("sq/point.sqd")));

  // Excluded, pass-through and storage code 5 areas are not touched; only
  // the last is logged as one that cannot be renamed.
  for (const char* Name : {"RU.NET", "RU.NOLINK", "RU.PASS", "RU.ODD"})
    EXPECT_EQ(PathOf(Name), Cfg.Areas[AreaIndex(Name)].Path) << Name;
  EXPECT_TRUE(fs::exists(File("odd/dir/2.msg")));
  EXPECT_EQ(LogLevel("!cannot rename base of area [RU.ODD]"), '!');
  EXPECT_EQ(R.Output.find("[RU.PASS]"), std::string::npos);
}

TEST_P(RenameTest, OneAreaAtATime) {
  struct tCase {
    const char* Name;
    const char* Pattern;
    tFeAreaDesc Area;     // replaces RU.NOLINK (group A, no links)
    std::string NewPath;  // "" when the base must stay where it is
    std::string Line;     // a log line that must be there, with its level mark
    char Level;
  };
  const std::string Long = "RU.A.VERY.LONG.AREA.NAME.THAT.GOES.ON.AND.ON.FOREVER";
  const tCase Cases[] = {
      {"same path in other letters",
       "@GroupPath\\@AreaPath",
       {"RU.NOLINK", 3, 0, false, "JAM\\ru\\Nolink", "", 0, -1},
       "",
       "",
       0},
      {"cut to 54 characters",
       "@GroupPath\\echo\\@AreaPath",
       {Long, 3, 0, false, "jam\\long", "", 0, -1},
       std::string("jam\\echo\\RU\\A\\VERY\\LONG\\AREA\\NAME\\THAT\\GOES\\ON\\AND\\ON\\FOREVER").substr(0, 54),
       ".base of area [" + Long + "] renamed!",
       '?'},
      {"\"..\" written in the pattern",
       "@GroupPath\\..\\moved\\@AreaPath",
       {"RU.NOLINK", 3, 0, false, "jam\\nolink", "", 0, -1},
       "jam\\..\\moved\\RU\\NOLINK",
       ".base of area [RU.NOLINK] renamed!",
       '?'},
      // A broken guard would move the base to the top of the test tree.
      {"\"..\" from the tag",
       "@GroupPath\\@AreaName",
       {"..\\ESCAPE", 3, 0, false, "jam\\esc", "", 0, -1},
       "",
       "!cannot rename base of area [..\\ESCAPE]",
       '!'},
      {"\"..\" from the tag and the pattern",
       "@GroupPath\\@AreaName.",
       {".", 3, 0, false, "jam\\dot", "", 0, -1},
       "",
       "!cannot rename base of area [.]",
       '!'},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetUp();
    Cfg.Areas[AreaIndex("RU.NOLINK")] = C.Area;
    Prepare(std::string("RenameAreas ") + C.Pattern + "\r\nIncludeGroups A\r\nExcludeArea ^RU\\.(MSG|NET|JAM)$\r\n");
    fs::remove_all(File("jam"));
    fs::remove_all(File("JAM"));
    fs::remove_all(File("moved"));
    MakeBase("J" + File(Host(C.Area.Path)));
    const std::string Jdt = ReadFileBytes(File(Host(C.Area.Path) + ".jdt"));
    tRunResult R = Run({"/rename"});
    ASSERT_EQ(R.ExitCode, 0) << R.Output;
    if (!C.Line.empty()) {
      EXPECT_EQ(LogLevel(C.Line), C.Level) << R.Output;
    }
    const std::string Where = C.NewPath.empty() ? C.Area.Path : C.NewPath;
    EXPECT_EQ(PathOf(C.Area.Name), Where);
    EXPECT_EQ(ReadFileBytes(File(Host(Where) + ".jdt")), Jdt);
    if (C.NewPath.empty()) {
      EXPECT_EQ(LogLevel(".renameing base from [" + C.Area.Path + "] to ["), 0);
      EXPECT_EQ(LogLevel("no need to store [fastecho.cfg] because it have no changes."), '!');
    } else {
      EXPECT_FALSE(fs::exists(File(Host(C.Area.Path) + ".jhr")));
    }
  }
}

TEST_P(RenameTest, SecondAreaMappedToTheSamePathIsRefused) {
  Prepare("RenameAreas jam\\shared\r\nIncludeGroups A\r\nExcludeArea ^RU\\.(MSG|NET)$\r\n");
  MakeBase("J" + File("jam/rujam"));
  MakeBase("J" + File("jam/nolink"));
  MakeBase("J" + File("jam/nolink"));  // two messages: its files differ from RU.JAM's
  const std::map<std::string, std::string> First = FilesUnder("jam");
  tRunResult R = Run({"/rename"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(LogLevel(".base of area [RU.JAM] renamed!"), '?');
  EXPECT_EQ(LogLevel("!cannot rename base of area [RU.NOLINK]"), '!');
  EXPECT_EQ(PathOf("RU.JAM"), "jam\\shared");
  EXPECT_EQ(PathOf("RU.NOLINK"), "jam\\nolink");
  // Every file is where its area's path says, with its old contents.
  std::map<std::string, std::string> Want;
  for (const auto& [Name, Bytes] : First) {
    std::string Moved = Name;
    if (Moved.rfind("jam/rujam", 0) == 0) Moved = "jam/shared" + Moved.substr(9);
    Want[Moved] = Bytes;
  }
  EXPECT_EQ(FilesUnder("jam"), Want);
}

TEST_P(RenameTest, LocalAreaWithoutPathIsNotRenamed) {
  // The base spec of a *.msg area without a path would name the *.msg files of the
  // current directory.
  Cfg.Areas[AreaIndex("RU.NOLINK")] = {"RU.NOLINK", 1, 0, false, "", "", 0, -1};
  Prepare("RenameAreas @GroupPath\\@AreaPath\r\nIncludeGroups A\r\nExcludeArea ^RU\\.(MSG|NET|JAM)$\r\n");
  PutFile(File("1.msg"), std::string(200, 'x'));
  tRunResult R = Run({"/rename"});
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  EXPECT_EQ(LogLevel("!cannot rename base of area [RU.NOLINK]"), '!') << R.Output;
  EXPECT_TRUE(fs::exists(File("1.msg")));
  EXPECT_EQ(PathOf("RU.NOLINK"), "");
}

INSTANTIATE_TEST_SUITE_P(Models, RenameTest, ::testing::ValuesIn(kAreaModels), AreaModelName);

}  // namespace

}  // namespace torv
