// The standard function macros and the clock macros, through expansion.
#include "template/macro_functions.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <string>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/random.h"
#include "platform/signals.h"
#include "support/scratch_dir.h"
#include "template/macro_table.h"
#include "support/fake_env.h"

namespace torv {

namespace {

// Checks the standard macros by expanding short texts through Ex and comparing the results. Each
// Ex call is one expansion, which matters for @AddMac and @RemMac, whose effect starts with the
// next call on the same table. The RandomFiles tests draw lines from real files, and their
// tFakeEnv supplies the stop request and counts the reads.
std::string Ex(tMacroTable& T, std::string S) {
  T.Expand(S);
  return S;
}

struct tCase {
  std::string Text;
  std::string Want;
};

// @Size starts in Kb and moves to a larger unit while the number is too wide, dropping fractions:
// 123456789 is 120563 Kb, too wide for 5, so it becomes 117Mb. @ToDec does not check digits
// against the base, so 19 in base 2 is 1 * 2 + 9 = 11. @FromDec treats -1 as an unsigned 32-bit
// value.
TEST(MacroFunctions, Results) {
  tMacroTable T(CurrentEnv());
  // When centring leaves an odd number of fill characters, the extra one goes to the right: "abc"
  // in 6 gets one before and two after. Text that is too long loses its start with LEFT, its end
  // with RIGHT and both sides with CENTER. An unknown mode pads like CENTER but never cuts. A
  // width of 300 is held to 255, hence 254 zeros and the 1.
  const tCase Cases[] = {
      {"@Pad{LEFT|0|5|42}", "00042"},
      {"@Pad{left|0|5|42}", "00042"},
      {"@Pad{RIGHT|.|6|abc}", "abc..."},
      {"@Pad{CENTER|*|7|abc}", "**abc**"},
      {"@Pad{CENTER|*|6|abc}", "*abc**"},
      {"@Pad{LEFT| |3|abcdef}", "def"},
      {"@Pad{RIGHT| |3|abcdef}", "abc"},
      {"@Pad{CENTER| |3|abcdef}", "bcd"},
      {"@Pad{RIGHT||20|x}", ""},  // empty fields do not count: the width is "x"
      {"@Pad{MIDDLE|*|7|abc}", "**abc**"},
      {"@Pad{MIDDLE|*|2|abc}", "abc"},
      {"@Pad{LEFT|*|-1|abc}", ""},
      {"@Pad{CENTER|*|-1|abc}", ""},
      {"@Pad{MIDDLE|*|-1|abc}", "abc"},
      {"@Pad{LEFT|0|300|1}", std::string(254, '0') + "1"},
      {"@Num{.|100}", "100"},
      {"@Num{ |1000000}", "1 000 000"},
      {"@Num{,|1234567}", "1,234,567"},
      {"@Num{,|1234}", "1,234"},
      {"@Num{,|12a4}", "12a4"},
      {"@Num{,|}", ""},
      {"@Size{4|2048}", "2Kb"},
      {"@Size{3|500}", "0Kb"},
      {"@Size{5|123456789}", "117Mb"},
      {"@Size{1|2147483647}", "1Gb"},  // no unit after Gb
      {"@Size{x|y}", "0Kb"},
      {"@FromDec{255|16}", "ff"},
      {"@FromDec{0|2}", "0"},
      {"@FromDec{35|36}", "z"},
      {"@FromDec{5|1}", ""},
      {"@FromDec{5|37}", ""},
      {"@FromDec{-1|16}", "ffffffff"},
      {"@ToDec{FF|16}", "255"},
      {"@ToDec{19|2}", "11"},
      {"@ToDec{z|36}", "35"},
      {"@ToDec{10|37}", "0"},
      {"@UpStr{ab\xA0\xEF\xF1!}", "AB\x80\x9F\xF0!"},
      {"@LoStr{AB\x80\x9F\xF0!}", "ab\xA0\xEF\xF1!"},
      {"@Trim{START|xxabcxx|x}", "abcxx"},
      {"@Trim{end|xxabcxx|x}", "xxabc"},
      {"@Trim{both|xxabcxx|x}", "abc"},
      {"@Trim{both|  a  }", "  a  "},
      {"@JustFileName{C:\\dir\\file.txt}", "file.txt"},
      {"@JustPathName{a\\b\\c}", "a\\b"},
      {"@JustPathName{C:\\x}", "C:\\"},
      {"@JustExtension{archive.tar.gz}", "gz"},
      {"@JustExtension{dir.d\\file}", ""},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(Ex(T, C.Text), C.Want);
  }
}

TEST(MacroFunctions, AddMacAndRemMacActFromTheNextExpansion) {
  tMacroTable T(CurrentEnv());
  EXPECT_EQ(Ex(T, "@AddMac{@Who|World|no}@Who"), "@Who");
  EXPECT_EQ(Ex(T, "Hello @who"), "Hello World");
  EXPECT_EQ(Ex(T, "@AddMac{@@Who|World|Yes}"), "");  // unescaped, @Who would be replaced
  // With Yes as the third field case matters, and the name counts in capitals: defined as @Who, it
  // answers to @WHO but not to @who.
  EXPECT_EQ(Ex(T, "Hello @who"), "Hello @who");
  EXPECT_EQ(Ex(T, "Hello @WHO"), "Hello World");
  EXPECT_EQ(Ex(T, "@RemMac{@@WHO}"), "");
  EXPECT_EQ(Ex(T, "Hello @WHO"), "Hello @WHO");
  // Built-in macros can be removed in the same way as added ones.
  EXPECT_EQ(Ex(T, "@RemMac{@@cSec}"), "");
  EXPECT_EQ(Ex(T, "@cSec"), "@cSec");
}

TEST(MacroFunctions, ClockAndLineBreakMacros) {
  // One-digit values show that the single-field macros add no leading zero, while the date and
  // time strings do: day 5 is "5" alone but "05" in the date.
  const tLocalTime Fixed{2001, 3, 5, 9, 7, 0, 0};
  tFakeEnv Env;
  Env.SetLocalNow(Fixed);
  tMacroTable T(Env);
  EXPECT_EQ(Ex(T, "@cSec @cMin @cHour @cDay @cMonth @cYear @cTextMonth @cDateStr @cTimeStr"),
            "0 7 9 5 3 2001 Mar 05/03/01 09:07:00");
  EXPECT_EQ(Ex(T, "@CDAY@@cday@SymbCR@SymbLF"), "5@cday\r\n");
}

class RandomFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path, Dir / Name would point into the root directory.
    ASSERT_FALSE(Dir.Path().empty());
    // A fixed seed makes the draws repeatable, so a failure can be reproduced.
    RandomSeed(12345);
  }
  std::string Write(const std::string& Name, const std::string& Bytes) {
    std::string Path = Dir / Name;
    PutFile(Path, Bytes);
    return Path;
  }
  // The distinct results of many calls.
  std::set<std::string> Draws(const std::string& Path) {
    std::set<std::string> Seen;
    // With four lines, the chance that 200 draws miss one of them is negligible.
    for (int I = 0; I < 200; ++I) Seen.insert(Ex(T, "@Random{" + Path + "}"));
    return Seen;
  }
  tFakeEnv Env;  // what @Random reads through
  tScratchDir Dir;
  // Declared after Env because members are built in declaration order and this one is given Env.
  tMacroTable T{Env};
};

TEST_F(RandomFiles, LinesWithoutIndex) {
  EXPECT_EQ(Ex(T, "@Random{" + Dir / "missing.txt}"), "[" + Dir / "missing.txt] is not found :-)");
  EXPECT_EQ(Draws(Write("empty.txt", "")), std::set<std::string>{""});
  EXPECT_EQ(Draws(Write("one.txt", "only\r\n")), std::set<std::string>{"only"});
  // Every line end form; the break at the end makes no extra line.
  EXPECT_EQ(Draws(Write("four.txt", "a\rb\nc\r\nd\n\r")), (std::set<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(Draws(Write("long.txt", std::string(300, 'x'))), std::set<std::string>{std::string(255, 'x')});
}

TEST_F(RandomFiles, IndexFile) {
  const std::string Text = "first\r\nsecond\r\nthird\r\n";
  const std::string Path = Write("tips.txt", Text);
  // The entry is a byte offset of four bytes, low byte first: "first\r\n" takes 7 bytes, so 7 is
  // where "second" starts.
  Write("tips.sdx", std::string("\x07\x00\x00\x00", 4));
  EXPECT_EQ(Draws(Path), std::set<std::string>{"second"});
  Write("tips.sdx", std::string("\xFF\x00\x00\x00", 4));  // past the end of the text
  EXPECT_EQ(Draws(Path), std::set<std::string>{""});
  Write("tips.sdx", "");  // no entry: the lines are counted instead
  EXPECT_EQ(Draws(Path), (std::set<std::string>{"first", "second", "third"}));
}

TEST_F(RandomFiles, OnlyRegularFilesAreRead) {
  ASSERT_EQ(mkfifo((Dir / "pipe.txt").c_str(), 0600), 0);
  EXPECT_EQ(Draws("/dev/zero"), std::set<std::string>{""});  // its lines never end
  EXPECT_EQ(Draws(Dir / "pipe.txt"), std::set<std::string>{""});  // its open would wait
  const std::string Path = Write("tips.txt", "first\r\nsecond\r\n");
  ASSERT_EQ(mkfifo((Dir / "tips.sdx").c_str(), 0600), 0);  // an index that is not a file is not used
  EXPECT_EQ(Draws(Path), (std::set<std::string>{"first", "second"}));
}

TEST_F(RandomFiles, StopRequestEndsTheWalkOverTheLines) {
  std::string Many;
  for (int I = 0; I < 10000; ++I) Many += "line\r\n";
  const std::string Path = Write("many.txt", Many);
  Env.RequestStop(SIGTERM);
  ASSERT_TRUE(StopRequested(Env));
  EXPECT_EQ(Ex(T, "@Random{" + Path + "}"), "");
  Env.RequestStop(0);
  EXPECT_EQ(Ex(T, "@Random{" + Path + "}"), "line");
}

// Without an index the text is read once per call, whichever line is drawn,
// and every line still comes up.
TEST_F(RandomFiles, TextWithoutIndexIsReadInOnePass) {
  std::string Lines;
  for (int I = 0; I < 2000; ++I) Lines += "tip number " + std::to_string(I) + std::string(80, '.') + "\r\n";
  const std::string Path = Write("tips.txt", Lines);
  // One pass: the 4096-byte reads of the text, and those that find its end.
  const int PassReads = static_cast<int>(Lines.size() / 4096) + 3;
  std::set<std::string> Seen;
  const int Calls = 50;
  for (int I = 0; I < Calls; ++I) Seen.insert(Ex(T, "@Random{" + Path + "}"));
  EXPECT_LE(Env.Calls().Reads, Calls * PassReads);
  // Among 50 draws from 2000 lines, less than one repeat is expected on average.
  EXPECT_GT(Seen.size(), 40u);
  std::map<std::string, int> Drawn;  // each of four lines comes up about a quarter of the time
  const std::string Four = Write("four.txt", "a\r\nb\r\nc\r\nd\r\n");
  // Each line is expected 1000 times with a standard deviation of about 27, so a margin of 200
  // fails only for a skewed choice.
  for (int I = 0; I < 4000; ++I) ++Drawn[Ex(T, "@Random{" + Four + "}")];
  for (const char* L : {"a", "b", "c", "d"}) {
    EXPECT_GT(Drawn[L], 800) << L;
    EXPECT_LT(Drawn[L], 1200) << L;
  }
}

TEST_F(RandomFiles, LineThatCallsItselfStops) {
  const std::string Path = Dir / "loop.txt";
  // The capitals tell the file's line from the calling text: the result shows that the line was
  // drawn once and its own call left unexpanded.
  Write("loop.txt", "@RANDOM{" + Path + "}\r\n");
  EXPECT_EQ(Ex(T, "@Random{" + Path + "}"), "@RANDOM{" + Path + "}");
}

}  // namespace

}  // namespace torv
