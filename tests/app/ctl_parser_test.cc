// The control file's line rules: which lines are keyword lines, what value
// each keeps, @Define, line ends and the numbers of wrong lines.
#include "app/ctl_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/scratch_dir.h"

namespace torv {

namespace {

class CtlParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Dir.Path().empty());
    P.AddStandardKeywords();
  }
  std::string Write(const std::string& Text) {
    std::string Path = Dir / "torv.ctl";
    PutFile(Path, Text);
    return Path;
  }
  tScratchDir Dir;
  tCtlParser P{CurrentEnv()};
};

TEST_F(CtlParserTest, LineRules) {
  struct tCase {
    const char* Line;
    int Keyword;        // -1: no value is kept
    const char* Value;  // the value kept
    bool Bad;
  };
  const tCase Cases[] = {
      {"FastEchoConfig /fe/fastecho.cfg", ckFastEchoConfig, "/fe/fastecho.cfg", false},
      {"  fromname   \t \"Area Fix\"  ", ckFromName, "Area Fix", false},
      {"ScanArea\tF/net", ckScanArea, "F/net", false},
      {"Subject=info", -1, "", true},
      {"FromNameX Bob", -1, "", true},
      {"MatchStr", -1, "", false},                       // keyword alone: accepted, no value
      {"Subject \"\"", -1, "", false},                   // quotes only: accepted, no value
      {"ToName \"a;b\"", ckToName, "a", false},           // comment cuts inside quotes
      {"; only a comment", -1, "", false},
      {"   \t ", -1, "", false},
      {"LogName log\\torv.log", ckLogName, "log\\torv.log", false},
      {"Log Debug", ckLog, "Debug", false},               // not taken for LogName
      {"NotifyAreaTemplate n.tpl", ckNotifyAreaTemplate, "n.tpl", false},
      {"NotifyArea MY.AREA", ckNotifyArea, "MY.AREA", false},
      {"\"\"\"x y\"\"", -1, "", true},
      {"@DefineX a b", -1, "", true},
  };
  int LineNo = 0;
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    ++LineNo;
    tCtlParser One(CurrentEnv());
    One.AddStandardKeywords();
    One.ParseLine(C.Line, LineNo);
    int Total = 0;
    for (int K = 0; K < ckKeywordCount; ++K) Total += One.ValueCount(K);
    if (C.Keyword < 0) {
      EXPECT_EQ(Total, 0);
    } else {
      EXPECT_EQ(Total, 1);
      EXPECT_EQ(One.First(C.Keyword), C.Value);
    }
    EXPECT_EQ(One.BadLineCount(), C.Bad ? 1 : 0);
    if (C.Bad) {
      EXPECT_EQ(One.BadLine(0), LineNo);
    }
  }
}

TEST_F(CtlParserTest, MacrosInLines) {
  P.ParseLine("@Define @Root /fido extra words", 1);  // the value keeps its first word
  P.ParseLine("@define", 2);                          // nothing remains: accepted
  P.ParseLine("FastEchoConfig @ROOT/fastecho.cfg", 3);
  P.ParseLine("@Define @Key ScanArea", 4);
  P.ParseLine("@key F@root/net", 5);                  // a macro may make the keyword
  P.ParseLine("NotifyArea @UpStr{x}", 6);             // functions stay literal
  P.ParseLine("CreateFlag a@SymbCRb", 7);             // built-in macros are known
  EXPECT_EQ(P.First(ckFastEchoConfig), "/fido/fastecho.cfg");
  EXPECT_EQ(P.First(ckScanArea), "F/fido/net");
  EXPECT_EQ(P.First(ckNotifyArea), "@UpStr{x}");
  EXPECT_EQ(P.First(ckCreateFlag), "a\rb");
  EXPECT_EQ(P.BadLineCount(), 0);
}

TEST_F(CtlParserTest, ValuesInFileOrderAndOutOfRange) {
  P.ParseLine("ExcludeArea B", 1);
  P.ParseLine("ExcludeArea A", 2);
  EXPECT_EQ(P.ValueCount(ckExcludeArea), 2);
  EXPECT_EQ(P.Value(ckExcludeArea, 0), "B");
  EXPECT_EQ(P.Value(ckExcludeArea, 1), "A");
  EXPECT_EQ(P.Value(ckExcludeArea, 2), "");
  EXPECT_EQ(P.Value(-1, 0), "");
  EXPECT_EQ(P.ValueCount(ckKeywordCount), 0);
  EXPECT_EQ(P.BadLine(5), 0);
}

TEST_F(CtlParserTest, ReadFileLineEndsAndNumbers) {
  // CR, LF, CR LF and LF CR each end one line; an empty line still counts.
  std::string Path = Write("bad1\rScanArea a\nbad3\r\n\r\nbad5\n\rbad6\n\n\nNotifyArea x");
  ASSERT_FALSE(P.ReadFile(Path));
  EXPECT_EQ(P.First(ckScanArea), "a");
  EXPECT_EQ(P.First(ckNotifyArea), "x");
  std::vector<std::int32_t> Bad;
  for (int I = 0; I < P.BadLineCount(); ++I) Bad.push_back(P.BadLine(I));
  EXPECT_EQ(Bad, (std::vector<std::int32_t>{1, 3, 5, 6}));
}

TEST_F(CtlParserTest, ValuesAndBadLinesKeepTheLineAsWritten) {
  // A UTF-8 byte-order mark before line 1 is no part of it; one later is.
  std::string Path = Write("\xEF\xBB\xBFScanArea a ; here\r\n\xEF\xBB\xBFNotifyArea x\r\n  bad  ; why\r\n");
  ASSERT_FALSE(P.ReadFile(Path));
  EXPECT_EQ(P.First(ckScanArea), "a");
  EXPECT_EQ(P.ValueLine(ckScanArea, 0).No, 1);
  EXPECT_EQ(P.ValueLine(ckScanArea, 0).Text, "ScanArea a ; here");
  EXPECT_EQ(P.ValueLine(ckScanArea, 1).No, 0);
  ASSERT_EQ(P.BadLineCount(), 2);
  EXPECT_EQ(P.BadLine(0), 2);
  EXPECT_EQ(P.BadLineText(0), "\xEF\xBB\xBFNotifyArea x");
  EXPECT_EQ(P.BadLine(1), 3);
  EXPECT_EQ(P.BadLineText(1), "  bad  ; why");
  EXPECT_EQ(P.BadLineText(2), "");
}

TEST_F(CtlParserTest, LongLineCutAt255) {
  std::string Value(300, 'v');
  std::string Path = Write("ScanArea " + Value + "\nNotifyArea y\n");
  ASSERT_FALSE(P.ReadFile(Path));
  EXPECT_EQ(P.First(ckScanArea), std::string(255 - 9, 'v'));
  EXPECT_EQ(P.First(ckNotifyArea), "y");
  EXPECT_EQ(P.BadLineCount(), 0);
}

TEST_F(CtlParserTest, ReadFileFailures) {
  EXPECT_TRUE(P.ReadFile(Dir / "missing.ctl"));
  EXPECT_TRUE(P.ReadFile(Dir.Path()));  // a directory is no control file
  ASSERT_EQ(mkfifo((Dir / "fifo.ctl").c_str(), 0600), 0);
  EXPECT_TRUE(P.ReadFile(Dir / "fifo.ctl"));  // would block the open
  tCtlParser Empty(CurrentEnv());                 // no keywords
  EXPECT_TRUE(Empty.ReadFile(Write("ScanArea a\n")));
  if (geteuid() != 0) {
    std::string Path = Write("ScanArea a\n");
    chmod(Path.c_str(), 0);
    EXPECT_TRUE(P.ReadFile(Path));
  }
}

}  // namespace

}  // namespace torv
