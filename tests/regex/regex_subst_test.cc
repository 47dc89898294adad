// Substitution: template expansion, the 255-character cut of RegSubst and the
// lower form with its 65535-byte scratch buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "regex/reg_exp.h"
#include "regex/regex.h"

namespace torv {

namespace {

TEST(RegexSubst, TemplateExpansion) {
  struct {
    const char* Pattern;
    const char* Text;
    const char* Template;
    const char* Expected;
  } const Cases[] = {
      {"area (.*) (.*)", "area ECHO1 ok", "+\\0 [\\1] &", "+ECHO1 [ok] area ECHO1 ok"},
      {"b", "abc", "<&>", "<b>"},
      {"(a)|(b)", "b", "[\\0][\\1]", "[][b]"},  // a group that took no part inserts nothing
      {"(a)", "a", "\\2\\9x", "x"},              // beyond the groups, and "\9", insert nothing
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "\\8\\9\\0", "ia"},
      {"a", "a", "\\&\\\\", "&\\"},
      {"a", "a", "x\\n\\t\\x41\\101", "x\n\tA" "01"},  // digits are group numbers, not octal
      {"a", "a", "\\q\\xz", "qxz"},
      {"a", "a", "end\\", "end\\"},  // a final backslash stands for itself
      {"a", "a", "ab\\x00cd", "ab"},  // a NUL ends the result
      {"^", "abc", "[&]", "[]"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Pattern) + " / " + C.Template);
    EXPECT_EQ(RegSubst(C.Pattern, C.Text, C.Template, true), C.Expected);
    std::unique_ptr<char[]> Low = RegSubstText(C.Pattern, C.Text, C.Template, true);
    ASSERT_NE(Low, nullptr);
    EXPECT_STREQ(Low.get(), C.Expected);
  }
}

TEST(RegexSubst, NothingWithoutAMatch) {
  tRegResult R = rrMatch;
  EXPECT_EQ(RegSubst("x", "abc", "&", false, &R), "");
  EXPECT_EQ(R, rrNoMatch);
  EXPECT_EQ(RegSubst("", "abc", "&", false), "");
  EXPECT_EQ(RegSubst("a", "", "&", false), "");
  EXPECT_EQ(RegSubst("a", "a", "", false), "");
  EXPECT_EQ(RegSubst("(a", "a", "&", false), "");
  EXPECT_EQ(RegSubstText("x", "abc", "&", false), nullptr);
  EXPECT_EQ(RegSubstText(nullptr, "abc", "&", false), nullptr);
  EXPECT_EQ(RegSubstText("a", "a", nullptr, false), nullptr);
  tRegExp Re("a");
  char Out[8];
  EXPECT_TRUE(Re.Substitute("&", Out, sizeof Out));  // no execution yet
  EXPECT_STREQ(Re.LastError(), "NULL parm to regsub");
}

TEST(RegexSubst, ResultLengthLimits) {
  const std::string Text(100, 'x');
  EXPECT_EQ(RegSubst("x*", Text, "&&&", false), std::string(255, 'x'));

  const std::string Long(1000, 'y');
  std::unique_ptr<char[]> All = RegSubstText("y*", Long.c_str(), "<&>", false);
  ASSERT_NE(All, nullptr);
  EXPECT_EQ(std::strlen(All.get()), 1002u);

  std::string Many(70, '&');
  std::unique_ptr<char[]> Cut = RegSubstText("y*", Long.c_str(), Many.c_str(), false);
  ASSERT_NE(Cut, nullptr);
  EXPECT_EQ(std::strlen(Cut.get()), 65534u);
}

TEST(RegexSubst, SubstituteUsesTheLastSuccessfulExecution) {
  tRegExp Re("(b+)");
  const char* First = "abbc";
  ASSERT_EQ(Re.Execute(First, true), rrMatch);
  EXPECT_EQ(Re.Execute("xyz", true), rrNoMatch);
  char Out[16];
  ASSERT_FALSE(Re.Substitute("[\\0]", Out, sizeof Out));
  EXPECT_STREQ(Out, "[bb]");
  ASSERT_FALSE(Re.Substitute("&&&&&&&&", Out, 6));  // cut to the buffer
  EXPECT_STREQ(Out, "bbbbb");
}

}  // namespace

}  // namespace torv
