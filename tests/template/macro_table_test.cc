// Expansion rules of the macro table: text macros, function calls, escapes,
// cuts, the expansion guard and the handling of data values.
#include "platform/env.h"
#include "template/macro_table.h"

#include <gtest/gtest.h>

#include <string>

namespace torv {

namespace {

std::string Ex(tMacroTable& T, std::string S) {
  T.Expand(S);
  return S;
}

struct tCase {
  const char* Text;
  const char* Want;
};

TEST(TextMacros, CaseExactAndEscapes) {
  tMacroTable T(CurrentEnv());
  T.Define("@Day", "5", false);
  T.Define("@Who", "World", true);
  T.Define("@1", "one", true);
  T.Define("@X", "x", false);  // shorter than three characters
  T.Define("Y", "y", false);
  T.Define("@Q", "@", false);
  const tCase Cases[] = {
      {"@Day @day @DAY", "5 5 5"},
      {"@@Day", "@Day"},
      {"@@@Day", "@@Day"},
      {"@DayX", "5X"},  // no word boundaries
      {"@who @Who @WHO", "@who @Who World"},
      {"@1", "one"},
      {"@@X and @X", "@X and x"},
      {"@Y", "Y"},
      {"@Q@Q", "@@"},  // an '@' inserted by the macro itself does not escape its next occurrence
      {"no macro @here", "no macro @here"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Ex(T, C.Text), C.Want);
  }
}

TEST(TextMacros, OrderOfDefinitionDecidesRescanning) {
  tMacroTable Before(tMacroTable::tEmpty{});
  Before.Define("@A", "x@B", false);
  Before.Define("@B", "y", false);
  EXPECT_EQ(Ex(Before, "@A"), "xy");
  // A redefinition keeps its place in the order.
  Before.Define("@a", "z@B", false);
  EXPECT_EQ(Ex(Before, "@A"), "zy");

  tMacroTable After(tMacroTable::tEmpty{});
  After.Define("@B", "y", false);
  After.Define("@A", "x@B", false);
  EXPECT_EQ(Ex(After, "@A"), "x@B");

  // A value is never scanned again by its own macro.
  After.Define("@R", "@R@R", false);
  EXPECT_EQ(Ex(After, "@R"), "@R@R");

  After.Undefine("@b");
  EXPECT_EQ(Ex(After, "@B"), "@B");
  After.Undefine("@none");
  EXPECT_EQ(After.TextMacros().size(), 2u);
}

TEST(FunctionCalls, BracesEscapesNestingAndRescans) {
  tMacroTable T(CurrentEnv());
  const tCase Cases[] = {
      {"@UpStr{abc", "ABC"},
      {"@UpStr{a}b}", "Ab}"},
      {"@@UpStr{abc}", "@UpStr{abc}"},
      {"x@@upstr{abc}", "x@upstr{abc}"},
      {"@UpStr{a @Trim{ALL| b |  } c}", "A B C"},
      {"@UpStr{a}@LoStr{B}", "Ab"},
      {"@Unknown{x} @", "@Unknown{x} @"},
      // Results are searched again, but only for calls written in upper case.
      {"@JustFileName{@@UPSTR{abc}}", "ABC"},
      {"@JustFileName{@@upstr{abc}}", "@upstr{abc}"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Ex(T, C.Text), C.Want);
  }
}

TEST(FunctionCalls, TextMacrosComeFirstAndFunctionsCanBeOff) {
  tMacroTable T(CurrentEnv());
  T.Define("@Name", "joe", false);
  EXPECT_EQ(Ex(T, "@UpStr{@Name}"), "JOE");
  T.FunctionsEnabled = false;
  EXPECT_EQ(Ex(T, "@UpStr{@Name}"), "@UpStr{joe}");
}

TEST(Cuts, ArgumentShortStringAndLongText) {
  tMacroTable T(CurrentEnv());
  EXPECT_EQ(Ex(T, "@UpStr{" + std::string(300, 'a') + "}!"), std::string(255, 'A') + "!");

  T.Define("@Big", std::string(255, 'x'), false);
  std::string Long;
  for (int I = 0; I < 1000; ++I) Long += "@Big";
  EXPECT_EQ(Ex(T, Long), std::string(kLongTextMax, 'x'));

  tShortString S("@Big@Big");
  T.ExpandString(S);
  EXPECT_EQ(S, std::string(255, 'x'));
}

TEST(FunctionCalls, EndlessExpansionStops) {
  tMacroTable T(tMacroTable::tEmpty{});
  int Calls = 0;
  T.AddFunction("@Loop", [&Calls](tMacroTable&, tShortString& A) {
    ++Calls;
    A = "@LOOP{" + A + "}";
  });
  EXPECT_EQ(Ex(T, "a @Loop{x} b"), "a @LOOP{x} b");
  EXPECT_EQ(Calls, kMaxCallsPerText);
}

// Values from the network may hold anything; they must never run a function.
class DataValues : public ::testing::Test {
 protected:
  void SetUp() override {
    T.AddFunction("@InsertFile", [this](tMacroTable&, tShortString& A) {
      Inserted.push_back(A.str());
      A.clear();
    });
  }
  tMacroTable T{CurrentEnv()};
  std::vector<std::string> Inserted;
};

TEST_F(DataValues, NeverStartACall) {
  T.Define("@AreaName", "@InsertFile{/etc/shadow}", false, mvkData);
  T.Define("@Later", "L", false);
  const tCase Cases[] = {
      {"@AreaName", "@InsertFile{/etc/shadow}"},
      {"@UpStr{@AreaName}", "@INSERTFILE{/ETC/SHADOW}"},
      {"@Pad{RIGHT|.|26|@AreaName}", "@InsertFile{/etc/shadow...}"},  // the data's '}' ends the call
      {"@LoStr{@UpStr{@AreaName}}", "@insertfile{/etc/shadow}"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Ex(T, C.Text), C.Want);
  }
  EXPECT_TRUE(Inserted.empty());
  // The same text from the template itself does run.
  EXPECT_EQ(Ex(T, "@InsertFile{x}"), "");
  EXPECT_EQ(Inserted.size(), 1u);
}

TEST_F(DataValues, AreInsertedAsPlainText) {
  T.Define("@AreaName", "@Later", false, mvkData);
  T.Define("@AreaDesc", "x@", false, mvkData);
  T.Define("@Text", "@Later", false);
  T.Define("@Later", "L", false);
  const tCase Cases[] = {
      {"@AreaName", "@Later"},  // no macro is found inside data
      {"@Text", "L"},
      {"@AreaDesc@Later", "x@L"},  // a data '@' escapes nothing
      {"@AreaDesc@UpStr{a}", "x@A"},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Ex(T, C.Text), C.Want);
  }
}

TEST_F(DataValues, AddMacKeepsTheMarks) {
  T.Define("@AreaName", "@InsertFile{/etc/shadow", false, mvkData);
  T.Define("@AreaDesc", "desc", false, mvkData);
  EXPECT_EQ(Ex(T, "@AddMac{@Copy|@AreaName|no}"), "");
  EXPECT_EQ(Ex(T, "@AddMac{@Mixed|@@UpStr{@AreaDesc|no}"), "");
  EXPECT_EQ(Ex(T, "@Copy}"), "@InsertFile{/etc/shadow}");
  // The call the template wrote into the value still works on the data.
  EXPECT_EQ(Ex(T, "@Mixed}"), "DESC");
  EXPECT_TRUE(Inserted.empty());
}

}  // namespace

}  // namespace torv
