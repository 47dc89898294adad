// Loading and storing fastecho.cfg: byte-identical round trips, the extension
// block structure, and damaged or foreign files refused.
#include "fecfg/fastecho_config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/env.h"
#include "support/fecfg_builder.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

// Checks that tFastEchoConfig turns a fastecho.cfg into a model and back without changing a byte,
// and that it refuses files whose sizes and counts don't agree. A test describes a system in a
// tFeCfgDesc, has the builder make an image of it, puts that into the scratch directory and loads
// it from there. Load and Store return true on failure, so success is asserted with ASSERT_FALSE.
// Offsets such as 4640 are positions in the image and have to follow any change to the header
// layout.
class FastEchoConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(Dir.Path().empty()); }
  std::string Path(const std::string& Name) const { return Dir / Name; }

  // gtest makes a new fixture object for each test, so no test finds the files of another.
  tScratchDir Dir;
};

TEST_F(FastEchoConfigTest, EveryExtensionBlockRoundTripsByteForByte) {
  const tFeCfgDesc Desc = FeCfgEveryBlock();
  const std::string Image = FeCfgImage(Desc);
  PutFile(Path("fastecho.cfg"), Image);

  tFastEchoConfig Config;
  ASSERT_FALSE(Config.Load(CurrentEnv(), Path("fastecho.cfg"))) << Config.ErrorText().str();
  ASSERT_EQ(Config.ExtBlocks().size(), Desc.Blocks.size());

  // Records per block: known types are cut by their size, group defaults carry a
  // node bitmap, unknown types are one record whatever their size.
  const std::size_t Expected[] = {1, 2, 1, 2, 0, 2, 1, 3, 1, 2, 1, 1, 4, 1, 1, 0};
  // Expected needs one entry per block of FeCfgEveryBlock(), in the same order; a block added
  // there needs its count added here.
  for (std::size_t I = 0; I < Desc.Blocks.size(); ++I) {
    SCOPED_TRACE("block " + std::to_string(I) + " type " + std::to_string(Desc.Blocks[I].Type));
    EXPECT_EQ(Config.ExtBlocks()[I].Type, Desc.Blocks[I].Type);
    EXPECT_EQ(Config.ExtBlocks()[I].RecordCount, Expected[I]);
  }
  // A block holds no records itself: FirstRecord and RecordCount name its run in the flat
  // ExtRecords() list.
  const tExtBlock& Groups = Config.ExtBlocks()[3];
  for (std::size_t R = Groups.FirstRecord; R < Groups.FirstRecord + Groups.RecordCount; ++R) {
    EXPECT_EQ(Config.ExtRecords()[R].Bytes.size(), 206u);
    EXPECT_EQ(Config.ExtRecords()[R].NodeBitmap.size(), Desc.MaxNodes / 8u);
  }
  // 65,536 is one more than 16 bits can count, so a size cut to 16 bits on the way would come out
  // as 0.
  const tExtBlock& Big = Config.ExtBlocks()[14];
  EXPECT_EQ(Config.ExtRecords()[Big.FirstRecord].Bytes.size(), 65536u);

  ASSERT_FALSE(Config.Store(CurrentEnv(), Path("out.cfg")));
  EXPECT_EQ(ReadFileBytes(Path("out.cfg")), Image);
  ASSERT_FALSE(Config.Store(CurrentEnv(), Path("fastecho.cfg")));  // over the file it came from
  EXPECT_EQ(ReadFileBytes(Path("fastecho.cfg")), Image);
}

TEST_F(FastEchoConfigTest, EmptyConfigStoresTheHeaderAlone) {
  tFeCfgDesc Desc;
  WriteFeCfgFile(Path("fastecho.cfg"), Desc);
  tFastEchoConfig Config;
  ASSERT_FALSE(Config.Load(CurrentEnv(), Path("fastecho.cfg")));
  EXPECT_EQ(Config.AreaCount(), 0);
  EXPECT_EQ(Config.NodeCount(), 0);
  EXPECT_TRUE(Config.ExtRecords().empty());
  ASSERT_FALSE(Config.Store(CurrentEnv(), Path("sub/dir/out.cfg")));  // missing directories are made
  EXPECT_EQ(ReadFileBytes(Path("sub/dir/out.cfg")).size(), 4644u);
}

TEST_F(FastEchoConfigTest, BitmapsHoldMaxAreasDiv8Bytes) {
  // The division drops the remainder: 1000 and 1001 both give 125 bytes, so a node takes 95 + 125
  // = 220, and 7 gives none, so a node is just its 95 fixed bytes.
  for (std::uint16_t MaxAreas : {1000, 1001, 7}) {
    SCOPED_TRACE("MaxAreas " + std::to_string(MaxAreas));
    tFeCfgDesc Desc = FeCfgSample();
    Desc.MaxAreas = MaxAreas;
    // With MaxAreas 7 a node has no bitmap byte that could hold a link.
    for (tFeNodeDesc& N : Desc.Nodes) N.Links.clear();
    const std::string Image = FeCfgImage(Desc);
    const std::size_t ExtSize = ImageGet32(Image, 4640);
    EXPECT_EQ(Image.size(), 4644 + ExtSize + 3 * (95 + MaxAreas / 8) + 5 * 190u);
    PutFile(Path("fastecho.cfg"), Image);
    tFastEchoConfig Config;
    ASSERT_FALSE(Config.Load(CurrentEnv(), Path("fastecho.cfg"))) << Config.ErrorText().str();
    // Areas come after the nodes, so the name of the last of the five is only right if the node
    // size was.
    EXPECT_EQ(Config.AreaName(4), "RU.OLD");
    ASSERT_FALSE(Config.Store(CurrentEnv(), Path("out.cfg")));
    EXPECT_EQ(ReadFileBytes(Path("out.cfg")), Image);
  }
}

TEST_F(FastEchoConfigTest, DamagedOrForeignFilesAreRefused) {
  const tFeCfgDesc Desc = FeCfgEveryBlock();
  const std::string Good = FeCfgImage(Desc);
  const std::size_t ExtSize = ImageGet32(Good, 4640);
  const std::size_t NodesAt = 4644 + ExtSize;
  // Bytes after the last area belong to no record, so the cut has to go through them and one byte
  // further to reach that area.
  const std::size_t Trailing = Desc.Trailing.size();
  // Each case damages one thing. A block starts with 6 bytes, a 16-bit type and a 32-bit size, so
  // taking 7 off the extension size drops the empty last block and one data byte of the block
  // before it, while taking 1 off leaves 5 of the last header's 6 bytes. Likewise 143 is one short
  // of two records of 72.
  struct {
    const char* What;
    std::function<void(std::string&)> Damage;
  } const Cases[] = {
      {"revision 5", [](std::string& S) { ImagePut16(S, 0, 5); }},
      {"revision 7", [](std::string& S) { ImagePut16(S, 0, 7); }},
      {"shorter than the header", [](std::string& S) { S.resize(4643); }},
      {"empty file", [](std::string& S) { S.clear(); }},
      {"cut inside the extension area", [&](std::string& S) { S.resize(4644 + ExtSize - 1); }},
      {"cut inside the nodes", [&](std::string& S) { S.resize(NodesAt + 100); }},
      {"last area cut short", [&](std::string& S) { S.resize(S.size() - Trailing - 1); }},
      {"extension size beyond the file", [&](std::string& S) { ImagePut32(S, 4640, 0x7FFFFFF0); }},
      // The last two blocks: 65,536 bytes of type 301, then an empty one of type 302.
      {"extension size ends inside a block", [&](std::string& S) { ImagePut32(S, 4640, ExtSize - 7); }},
      {"extension size ends inside a block header", [&](std::string& S) { ImagePut32(S, 4640, ExtSize - 1); }},
      {"block runs past the extension area", [](std::string& S) { ImagePut32(S, 4644 + 2, 0xFFFFFFFF); }},
      // The second block (type 1, two records of 72 bytes) after the 16 bytes of the first.
      {"block not a whole number of records", [](std::string& S) { ImagePut32(S, 4644 + 16 + 2, 143); }},
      {"area record size", [](std::string& S) { ImagePut16(S, 4630, 191); }},
      {"group record size", [](std::string& S) { ImagePut16(S, 4632, 206); }},
      {"node record size", [](std::string& S) { ImagePut16(S, 4638, 95); }},
      {"more areas than the file holds", [](std::string& S) { ImagePut16(S, 8, 6); }},
      {"more nodes than the file holds", [](std::string& S) { ImagePut16(S, 6, 400); }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // A fresh copy, so that the damages don't add up.
    std::string Bad = Good;
    Case.Damage(Bad);
    PutFile(Path("fastecho.cfg"), Bad);
    tFastEchoConfig Config;
    EXPECT_TRUE(Config.Load(CurrentEnv(), Path("fastecho.cfg")));
    EXPECT_FALSE(Config.ErrorText().empty());
    // Nothing read before the damage was found may stay in the model: a cut in the last area still
    // has to leave no nodes and no blocks.
    EXPECT_EQ(Config.AreaCount(), 0);
    EXPECT_EQ(Config.NodeCount(), 0);
    EXPECT_TRUE(Config.ExtRecords().empty());
  }
}

TEST_F(FastEchoConfigTest, RecordSizesOfZeroAreAccepted) {
  tFeCfgDesc Desc = FeCfgSample();
  Desc.RecordSizes = false;
  WriteFeCfgFile(Path("fastecho.cfg"), Desc);
  tFastEchoConfig Config;
  EXPECT_FALSE(Config.Load(CurrentEnv(), Path("fastecho.cfg"))) << Config.ErrorText().str();
}

TEST_F(FastEchoConfigTest, MissingFileLeavesTheModelAsItWas) {
  WriteFeCfgFile(Path("fastecho.cfg"), FeCfgSample());
  tFastEchoConfig Config;
  ASSERT_FALSE(Config.Load(CurrentEnv(), Path("fastecho.cfg")));
  // Loads into a model that is already filled: a file that cannot be opened has to fail before the
  // old contents are dropped.
  EXPECT_TRUE(Config.Load(CurrentEnv(), Path("missing.cfg")));
  EXPECT_EQ(Config.AreaCount(), 5);
  EXPECT_EQ(Config.AreaName(0), "RU.TEST");
}

TEST_F(FastEchoConfigTest, FailedStoreIsReportedAndLeavesNoFile) {
  WriteFeCfgFile(Path("fastecho.cfg"), FeCfgSample());
  tFastEchoConfig Config;
  ASSERT_FALSE(Config.Load(CurrentEnv(), Path("fastecho.cfg")));
  // A directory part that is a plain file cannot hold the new file.
  EXPECT_TRUE(Config.Store(CurrentEnv(), Path("fastecho.cfg/inner.cfg")));
  EXPECT_FALSE(Config.ErrorText().empty());
  EXPECT_EQ(ReadFileBytes(Path("fastecho.cfg")), FeCfgImage(FeCfgSample()));
}

TEST_F(FastEchoConfigTest, ClearForgetsEverything) {
  WriteFeCfgFile(Path("fastecho.cfg"), FeCfgSample());
  tFastEchoConfig Config;
  ASSERT_FALSE(Config.Load(CurrentEnv(), Path("fastecho.cfg")));
  int Area = -1;
  // Starts a walk over the areas, so that Clear() has a position to forget as well as the data.
  Config.NextArea(Area, true);
  Config.Clear();
  EXPECT_EQ(Config.AreaCount(), 0);
  EXPECT_EQ(Config.FindArea("RU.TEST"), -1);
  EXPECT_EQ(Config.AkaAddr(0), "");
  EXPECT_EQ(Config.NetmailPath(), "");
  Config.NextArea(Area, false);
  EXPECT_EQ(Area, -1);
  EXPECT_TRUE(Config.AreaEnd());
  EXPECT_EQ(Config.Image().size(), 4644u);
}

}  // namespace

}  // namespace torv
