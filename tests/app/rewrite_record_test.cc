// The rewrite record of an in-place fastecho.cfg rewrite, and the judgement of
// what such a rewrite, cut short, can leave.
#include "app/rewrite_record.h"

#include <gtest/gtest.h>

#include <string>

namespace torv {

namespace {

// Checks the two halves of recovering from a rewrite of fastecho.cfg in place: a record that
// carries the new image, and a judge that compares the bytes now in the file with the old and the
// new image. The first test takes an image with NUL bytes through the record unchanged, then
// expects refusal of a record one byte short, with one bit flipped, with a byte added at either
// end, or empty.
TEST(RewriteRecordTest, CarriesTheNewImageAndRefusesADamagedRecord) {
  const std::string New = std::string("FE\0\x06 areas", 11) + std::string(300, '\x7f');
  const std::string Record = EncodeRewriteRecord(New);
  std::string Got;
  ASSERT_TRUE(DecodeRewriteRecord(Record, &Got));
  EXPECT_TRUE(Got == New);
  std::string Damaged = Record;
  Damaged[Damaged.size() - 5] ^= 1;
  for (const std::string& Bad : {Record.substr(0, Record.size() - 1), Damaged, Record + "x", std::string("x") + Record,
                                 std::string()}) {
    EXPECT_FALSE(DecodeRewriteRecord(Bad, &Got));
  }
}

// What passes is a run of new bytes from the front, then old bytes at their own offsets, or zeros
// past the old end. nnnooooooo is three new bytes over ten old ones; ooonnnoooo fails because new
// bytes go in from the front.
TEST(RewriteRecordTest, AcceptsOnlyWhatARewriteCutShortCanLeave) {
  const std::string Old = "oooooooooo";  // 10 bytes
  const struct {
    const char* Name;
    std::string New, Now;
    bool Left;
  } Cases[] = {
      {"old file", "nnnnnn", Old, true},
      {"new file", "nnnnnn", "nnnnnn", true},
      {"new bytes in part", "nnnnnn", "nnnoooo" + std::string("ooo"), true},
      {"new bytes written, not yet cut", "nnnnnn", "nnnnnnoooo", true},
      {"new file cut short", "nnnnnn", "nnn", true},
      {"empty", "nnnnnn", "", true},
      {"longer new file, space reserved", "nnnnnnnnnnnn", Old + std::string(2, '\0'), true},
      {"longer new file in part", "nnnnnnnnnnnn", "nnnnoooooo" + std::string(2, '\0'), true},
      {"longer new file", "nnnnnnnnnnnn", "nnnnnnnnnnnn", true},
      {"a byte another program changed", "nnnnnn", "nnnnnnooxo", false},
      {"new file with a byte changed", "nnnnnn", "nnxnnn", false},
      {"old bytes before new ones", "nnnnnn", "ooonnnoooo", false},
      {"longer than both", "nnnnnn", Old + "o", false},
      {"another file", "nnnnnn", "something else", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(LeftByRewrite(C.Now, Old, C.New), C.Left);
  }
}

}  // namespace

}  // namespace torv
