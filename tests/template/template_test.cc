// Template processing: comments, area blocks, @AreaCount, line ends and the
// final empty line.
#include "platform/env.h"
#include "template/template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torv {

namespace {

// Gives small template bodies and a list of areas to tTemplate::Process, which rewrites the body
// in place, and compares the whole output including its line ends. Processed works on a copy of
// the body and falls back on these three areas when a test names none. The table tests make a new
// template for each case because area macros can outlive a run, and one test reuses a template to
// show exactly that.
const std::vector<tAreaEntry> kThree = {
    {"A.ONE", "First", 983783220},  // 2001-03-05 09:07:00
    {"B.TWO", "Second", 0},
    {"C.THREE", "Third", 946684799},  // 1999-12-31 23:59:59
};

std::string Processed(tTemplate& T, std::string Body, const std::vector<tAreaEntry>& Areas = kThree) {
  T.Process(Areas, &Body);
  return Body;
}

TEST(TemplateProcess, Lines) {
  struct {
    const char* Body;
    const char* Want;
  } const Cases[] = {
      {"Total; see below\r\n; note\r\nEnd", "Total\r\nEnd\r\n"},
      {"a\r\n", "a\r\n\r\n"},  // a final line break makes a final empty line
      {"a\rb\nc\r\nd\n\re", "a\r\nb\r\nc\r\nd\r\ne\r\n"},
      {"@AreaCount\r\n@AreaCount\r\n; x\r\n@AreaCount", "@AreaCount\r\n0\r\n0\r\n"},
      {"x @EndArea y", "x @EndArea y\r\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Body);
    tTemplate T(CurrentEnv());
    EXPECT_EQ(Processed(T, C.Body), C.Want);
  }
}

TEST(TemplateProcess, AreaBlocks) {
  struct {
    const char* Body;
    const char* Want;
  } const Cases[] = {
      {"Head @AreaCount\r\n@BeginArea\r\n* @AreaName (@AreaDesc)\r\n@EndArea\r\nTotal @AreaCount\r\n@AreaName",
       "Head @AreaCount\r\n* A.ONE (First)\r\n* B.TWO (Second)\r\n* C.THREE (Third)\r\nTotal 3\r\n@AreaName\r\n"},
      // A block that runs to the end of the text, and one whose end is the last line.
      {"x\r\n@beginarea\r\n@AreaName\r\n", "x\r\nA.ONE\r\n\r\nB.TWO\r\n\r\nC.THREE\r\n\r\n\r\n"},
      {"@BeginArea\r\n@AreaName\r\n@EndArea", "A.ONE\r\nB.TWO\r\nC.THREE\r\n\r\n"},
      // An empty first line, comments and keywords anywhere in a line, any case.
      {"list: @BEGINAREA here\r\n\r\n; dropped\r\n@AreaName ; @EndArea in a comment\r\n--@endAREA--\r\nend",
       "\r\nA.ONE \r\n\r\nB.TWO \r\n\r\nC.THREE \r\nend\r\n"},
      {"@BeginArea\r\n@BeginArea @AreaName\r\n@EndArea\r\n@BeginArea\r\n@EndArea\r\n@AreaCount",
       "@BeginArea A.ONE\r\n@BeginArea B.TWO\r\n@BeginArea C.THREE\r\n6\r\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Body);
    tTemplate T(CurrentEnv());
    EXPECT_EQ(Processed(T, C.Body), C.Want);
  }
}

// Process stops as soon as its output passes OutputLimit and tells how many
// areas of the first block ran within it.
TEST(TemplateProcess, OutputLimit) {
  struct {
    const char* Body;
    std::size_t Limit;
    bool Over, InBlock;
    std::size_t Fitted;
  } const Cases[] = {
      // "Head\r\n" 6, each area 7 ("A.ONE\r\n") or 7/9, "End\r\n" 5: 34 in all.
      {"Head\r\n@BeginArea\r\n@AreaName\r\n@EndArea\r\nEnd", 34, false, false, 3},
      {"Head\r\n@BeginArea\r\n@AreaName\r\n@EndArea\r\nEnd", 33, true, false, 3},  // the last line
      {"Head\r\n@BeginArea\r\n@AreaName\r\n@EndArea\r\nEnd", 20, true, true, 2},  // in the third area
      {"Head\r\n@BeginArea\r\n@AreaName\r\n@EndArea\r\nEnd", 12, true, true, 0},  // in the first area
      {"Head\r\n@BeginArea\r\n@AreaName\r\n@EndArea\r\nEnd", 5, true, false, 0},  // before the block
      {"@BeginArea\r\n@AreaName\r\n@AreaDesc\r\n@EndArea", 14, true, true, 1},   // inside an area's lines
      {"no block at all, just a long line", 10, true, false, 0},
      {"@BeginArea\r\n@AreaName\r\n@EndArea\r\n@BeginArea\r\n@AreaName\r\n@EndArea", 30, true, true, 3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Body) + " / " + std::to_string(C.Limit));
    tTemplate T(CurrentEnv());
    T.OutputLimit = C.Limit;
    std::string Body = C.Body;
    T.Process(kThree, &Body);
    EXPECT_EQ(T.Overflowed(), C.Over);
    EXPECT_EQ(T.OverflowedInBlock(), C.InBlock);
    EXPECT_EQ(T.AreasFitted(), C.Fitted);
    EXPECT_FALSE(T.Stopped());
    // It stops at the line that passed the limit (none here is longer than 35).
    EXPECT_LE(Body.size(), C.Limit + 35);
  }
  // The limit is 1 MiB by default.
  EXPECT_EQ(tTemplate(CurrentEnv()).OutputLimit, std::size_t{1} << 20);
}

TEST(TemplateProcess, PerAreaTimeMacros) {
  tTemplate T(CurrentEnv());
  EXPECT_EQ(Processed(T, "@BeginArea\r\n@aSec @aMin @aHour @aDay @aMonth @aYear @aTextMonth @aDateStr @aTimeStr\r\n@EndArea",
                {{"A", "", 983783220}, {"B", "", 946684799}}),
            "0 7 9 5 3 2001 Mar 05/03/01 09:07:00\r\n59 59 23 31 12 1999 Dec 31/12/99 23:59:59\r\n\r\n");
}

TEST(TemplateProcess, AreaMacrosStayAfterABlockThatRunsToTheEnd) {
  tTemplate T(CurrentEnv());
  Processed(T, "@BeginArea\r\n@AreaName");
  ASSERT_NE(T.MacroTable().FindMacro("@AreaName"), nullptr);
  EXPECT_EQ(T.MacroTable().FindMacro("@AreaName")->Value, "C.THREE");
  Processed(T, "@BeginArea\r\n@EndArea");
  EXPECT_EQ(T.MacroTable().FindMacro("@AreaName"), nullptr);
}

TEST(TemplateProcess, NothingToDo) {
  tTemplate T(CurrentEnv());
  EXPECT_EQ(Processed(T, "@UpStr{x}", {}), "@UpStr{x}");
  EXPECT_EQ(Processed(T, ""), "");
  T.Process(kThree, nullptr);
}

TEST(TemplateProcess, AreaNamesAreData) {
  tTemplate T(CurrentEnv());
  std::vector<std::string> Inserted;
  T.MacroTable().AddFunction("@InsertFile", [&Inserted](tMacroTable&, tShortString& A) {
    Inserted.push_back(A.str());
    A.clear();
  });
  EXPECT_EQ(Processed(T, "@BeginArea\r\n[@Pad{RIGHT|.|26|@UpStr{@AreaName}}] @AreaDesc\r\n@EndArea",
                {{"@InsertFile{/etc/shadow}", "@insertfile{/etc/passwd}", 0}}),
            "[@INSERTFILE{/ETC/SHADOW...}] @insertfile{/etc/passwd}\r\n\r\n");
  EXPECT_TRUE(Inserted.empty());
}

}  // namespace

}  // namespace torv
