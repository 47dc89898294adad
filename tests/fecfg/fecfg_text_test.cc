// The text description mkfecfg reads: it gives the same file as the C++
// description of the same system, and wrong lines are reported by number.
#include <gtest/gtest.h>

#include <string>

#include "support/fecfg_builder.h"

namespace torv {

namespace {

// The tests feed ParseFeCfgText statements, one per line, and look at the tFeCfgDesc it fills or
// the message it gives; true means failure. Descriptions are compared through FeCfgImage, so only
// what reaches the file has to match. Faults in a line are found by the parser, while a link to an
// area that does not exist passes it and is refused later by BuildFeCfg.
TEST(FeCfgTextTest, DescribesTheSampleSystem) {
  const char* Text =
      "# the system of FeCfgSample\r\n"
      "maxareas 64\n"
      "maxnodes 16\n"
      "netmail C:\\FE\\NETMAIL\\\n"
      "semaphore C:\\FE\\SEM\n"
      "sysop 0 \"Ivan Petrov\"\n"
      "sysop 1 \"Second Sysop\"\n"
      "\n"
      "aka 2:5020/1 domain=fidonet\n"
      "aka 2:5020/1.1\n"
      "group A storage=jam path=C:\\FE\\JAM\\ nodes=0,1\n"
      "group B storage=squish path=C:\\FE\\SQ\\ nodes=2\n"
      "node 2:5020/10 aka=0 password=UPLINK name=\"Uplink Sysop\" links=RU.TEST,RU.SQUISH,RU.PASSIVE\n"
      "node 2:5020/20 password=DOWN1 name=\"Down One\" links=RU.TEST,RU.MSG\n"
      "node 2:5020/30.5 aka=1 password=DOWN2 name=\"Point Five\" links=RU.TEST,RU.OLD\n"
      "area RU.TEST storage=jam group=A path=C:\\FE\\JAM\\RUTEST desc=\"Test area\"\n"
      "area RU.SQUISH storage=squish group=B path=C:\\FE\\SQ\\RUSQ desc=\"Squish area\"\n"
      "area RU.MSG storage=msg group=A path=C:\\FE\\MSG\\RUMSG\\ desc=\"Msg area\"\n"
      "area RU.PASSIVE storage=3 group=A passive path=C:\\FE\\JAM\\PASSIVE desc=\"Passive area\"\n"
      "area RU.OLD storage=passthrough group=1 passive desc=\"Pass-through area\"\n";
  tFeCfgDesc Desc;
  std::string Error;
  ASSERT_FALSE(ParseFeCfgText(Text, &Desc, &Error)) << Error;
  EXPECT_EQ(FeCfgImage(Desc), FeCfgImage(FeCfgSample()));
}

// Consecutive aka lines join one block, and a block line between them closes it: the three aka
// lines here give a block of one address and a block of two, five blocks in all.
TEST(FeCfgTextTest, BlocksFollowTheOrderOfTheirLines) {
  tFeCfgDesc Desc;
  std::string Error;
  ASSERT_FALSE(ParseFeCfgText("block 0 size=3\naka 1:2/3\nblock 7 hex=00ff\naka 1:2/4\naka 1:2/5\n"
                              "block 300 size=65536 fill=0x31 blocksize=5\ntrailing hex=0102\n",
                              &Desc, &Error))
      << Error;
  ASSERT_EQ(Desc.Blocks.size(), 5u);
  EXPECT_EQ(Desc.Blocks[1].Akas.size(), 1u);
  // The length is given because the first byte is zero and would end a plain C string.
  EXPECT_EQ(Desc.Blocks[2].Raw, std::string("\x00\xff", 2));
  EXPECT_EQ(Desc.Blocks[3].Akas.size(), 2u);
  EXPECT_EQ(Desc.Blocks[4].Raw, std::string(65536, '\x31'));
  // blocksize sets Size alone and leaves the 65,536 raw bytes as they are.
  EXPECT_EQ(Desc.Blocks[4].Size, 5);
  EXPECT_EQ(Desc.Trailing, "\x01\x02");
}

TEST(FeCfgTextTest, WrongLinesAreReportedByNumber) {
  const std::pair<const char*, const char*> Cases[] = {
      {"maxareas 70000", "line 1: bad number"},
      {"\nnode 2:5020", "line 2: bad address"},
      {"area X storage=ntfs", "line 1: bad storage"},
      {"area X group=AB", "line 1: bad group"},
      {"area X colour=red", "line 1: unknown option colour"},
      {"frobnicate 1", "line 1: unknown statement"},
      {"block 1 hex=abc", "line 1: bad hex"},
      {"sysop 11 Name", "line 1: sysop entry"},
      {"sysop 0", "line 1: too few words"},
  };
  for (const auto& [Text, Message] : Cases) {
    SCOPED_TRACE(Text);
    tFeCfgDesc Desc;
    std::string Error;
    EXPECT_TRUE(ParseFeCfgText(Text, &Desc, &Error));
    // Only the start is compared, so a message may go on with details after the words listed.
    EXPECT_EQ(Error.rfind(Message, 0), 0u) << Error;
  }
  // The writer refuses what the file cannot hold.
  tFeCfgDesc Desc;
  std::string Error;
  // The parser cannot refuse this link, since node lines may name areas that come further down, as
  // in the sample.
  ASSERT_FALSE(ParseFeCfgText("node 1:2/3 links=NOWHERE\n", &Desc, &Error));
  std::string Image;
  EXPECT_TRUE(BuildFeCfg(Desc, &Image, &Error));
  EXPECT_EQ(Error, "link to unknown area NOWHERE");
}

}  // namespace

}  // namespace torv
