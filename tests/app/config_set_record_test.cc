// The config-set record: what a store of several files leaves for the next run.
#include "app/config_set_record.h"

#include <gtest/gtest.h>

namespace torv {
namespace {

// Encodes a record of two files and decodes it again, then damages the text in three ways and
// expects the decoder to refuse it: cut at each shorter length, with each byte replaced in turn,
// and with text appended. A path that is empty or holds a tab, a newline or a NUL must make the
// encoder return an empty string. An empty list is different: it still gives a record that
// decodes.
std::vector<tConfigSetFile> TwoFiles() {
  return {{"/etc/fido/config", "/etc/fido/.config.12.1.tmp", 5, ConfigSetHash("hello")},
          {"/etc/fido/areas", "/etc/fido/.areas.12.2.tmp", 0, ConfigSetHash("")}};
}

TEST(ConfigSetRecordTest, RoundTripsAndRefusesEveryCutAndChange) {
  const std::string Text = EncodeConfigSet(TwoFiles());
  ASSERT_FALSE(Text.empty());
  std::vector<tConfigSetFile> Back;
  ASSERT_TRUE(DecodeConfigSet(Text, &Back));
  ASSERT_EQ(Back.size(), 2u);
  EXPECT_EQ(Back[1].Temp, "/etc/fido/.areas.12.2.tmp");
  EXPECT_EQ(Back[0].Hash, ConfigSetHash("hello"));
  EXPECT_EQ(Back[0].Size, 5u);
  // A record cut anywhere, or with any byte changed, is no record.
  for (std::size_t Len = 0; Len < Text.size(); ++Len) {
    EXPECT_FALSE(DecodeConfigSet(std::string_view(Text).substr(0, Len), &Back)) << Len;
  }
  for (std::size_t I = 0; I < Text.size(); ++I) {
    std::string Bad = Text;
    // An 'x' turns into 'y' and other bytes into 'x', so the copy differs from the record at every
    // position.
    Bad[I] = Bad[I] == 'x' ? 'y' : 'x';
    EXPECT_FALSE(DecodeConfigSet(Bad, &Back)) << I;
  }
  EXPECT_FALSE(DecodeConfigSet(Text + "more", &Back));
}

TEST(ConfigSetRecordTest, PathsItCannotHoldGiveNoRecord) {
  // The length 3 keeps the NUL inside the last path; built from the pointer alone it would end
  // there and be the valid path "a".
  for (const std::string& Bad : {std::string("a\tb"), std::string("a\nb"), std::string(""), std::string("a\0b", 3)}) {
    std::vector<tConfigSetFile> Files = TwoFiles();
    Files[1].Target = Bad;
    EXPECT_EQ(EncodeConfigSet(Files), "");
  }
  std::vector<tConfigSetFile> Back;
  ASSERT_TRUE(DecodeConfigSet(EncodeConfigSet({}), &Back));
  EXPECT_TRUE(Back.empty());
}

}  // namespace
}  // namespace torv
