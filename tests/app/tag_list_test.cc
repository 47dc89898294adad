// Lists of area tags: echolists as uplinks send them, comments, line ends
// of every kind, and lists that are too large or cannot be read.
#include "app/tag_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/env.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

std::vector<std::string> Strings(const std::vector<tShortString>& Tags) {
  std::vector<std::string> Out;
  for (const tShortString& T : Tags) Out.push_back(T.str());
  return Out;
}

TEST(TagListTest, TakesTheFirstWordOfEachAreaLine) {
  struct tCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Tags;
  } const Cases[] = {
      {"echolist", "RU.LINUX     Linux talk\r\nRU.FIDO\tFidoNet\r\n", {"RU.LINUX", "RU.FIDO"}},
      {"comments and blank lines", "; list of 2:5020/10\n# made 2027-01-01\n\n   \nRU.A\n  ;RU.B\n", {"RU.A"}},
      {"leading blanks, no last line end", "  RU.A desc\n\tRU.B", {"RU.A", "RU.B"}},
      {"CR alone and LF CR", "RU.A\rRU.B\n\rRU.C", {"RU.A", "RU.B", "RU.C"}},
      {"a tag with # inside", "RU.C#\n", {"RU.C#"}},
      {"empty", "", {}},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Strings(ParseTagList(C.Text)), C.Tags);
  }
  // A word longer than a tag can be is cut, not taken whole.
  EXPECT_EQ(ParseTagList(std::string(300, 'X'))[0].size(), kShortStringMax);
}

TEST(TagListTest, FileThatIsMissingTooLargeOrNoFileIsRefused) {
  tScratchDir Dir;
  PutFile(Dir / "list.na", "RU.A\r\n");
  PutFile(Dir / "huge.na", std::string(kTagListMax + 1, 'A'));
  std::vector<tShortString> Tags;
  tShortString Why;
  ASSERT_FALSE(ReadTagList(CurrentEnv(), tShortString(Dir / "list.na"), &Tags, &Why));
  EXPECT_EQ(Strings(Tags), std::vector<std::string>{"RU.A"});
  for (const std::string& Bad : {Dir / "none.na", Dir / "huge.na", Dir.Path()}) {
    SCOPED_TRACE(Bad);
    Why = "";
    EXPECT_TRUE(ReadTagList(CurrentEnv(), tShortString(Bad), &Tags, &Why));
    EXPECT_NE(Why.view().find("[" + Bad + "]"), std::string::npos) << Why.str();
  }
}

}  // namespace

}  // namespace torv
