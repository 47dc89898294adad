// The area model on fastecho.cfg: FastEcho's storage codes as base kinds,
// handles that outlive the removal of other areas, links, and what a commit
// stages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/fastecho_areas.h"
#include "platform/env.h"
#include "support/fecfg_builder.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

TEST(FastEchoStorageTest, StorageCodesAreFastEchos) {
  EXPECT_EQ(KindOfFastEchoStorage(1)->Letter, 'F');
  EXPECT_EQ(KindOfFastEchoStorage(2)->Letter, 'S');
  EXPECT_EQ(KindOfFastEchoStorage(3)->Letter, 'J');
  // Codes without a base kind give null. 7 is what the sample's pass-through area RU.OLD stores,
  // and -1 is what FastEchoStorageOf returns for a kind without a code, so feeding that result
  // back must not yield a kind.
  for (int Code : {0, 7, 4, 5, 6, 15, -1}) {
    SCOPED_TRACE(Code);
    EXPECT_EQ(KindOfFastEchoStorage(Code), nullptr);
  }
  for (const tBaseKind& K : BaseKinds()) {
    SCOPED_TRACE(K.Letter);
    const int Code = FastEchoStorageOf(K);
    if (K.Letter == 'P') {
      EXPECT_EQ(Code, -1);
    } else {
      // The round trip compares addresses, not letters: the lookup has to return the entry of
      // BaseKinds() itself, not a copy of it.
      EXPECT_EQ(KindOfFastEchoStorage(Code), &K);
    }
  }
}

class FastEchoAreasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Image keeps the bytes as first written, so a test can work out the expected staged file from
    // it after the model has been edited.
    Image = FeCfgImage(FeCfgSample());
    PutFile(Dir / "fastecho.cfg", Image);
    // Load returns true on failure. A fatal assertion in SetUp also keeps the test body from
    // running on a model that was not loaded.
    ASSERT_FALSE(Areas->Load(CurrentEnv(), Dir / "fastecho.cfg")) << Areas->ErrorText().str();
  }
  // Expects exactly one staged file. With none it returns an empty string instead of indexing an
  // empty vector, so the caller's comparison fails too rather than crashing.
  std::string Staged() {
    const std::vector<tStagedFile> Files = Areas->Stage(Dir / "fastecho.cfg");
    EXPECT_EQ(Files.size(), 1u);
    return Files.empty() ? std::string() : Files[0].Bytes;
  }

  tScratchDir Dir;
  std::string Image;
  std::unique_ptr<tAreaConfig> Areas = NewFastEchoAreas();
};

TEST_F(FastEchoAreasTest, HandlesNameTheSameAreaAfterOthersAreRemoved) {
  // The tags here differ in case from the stored RU.TEST and RU.MSG, so the lookup must ignore
  // case, while AreaTag below still gives the stored spelling.
  const tAreaHandle Test = Areas->FindArea("ru.test");
  const tAreaHandle Msg = Areas->FindArea("RU.Msg");
  const tAreaHandle Old = Areas->FindArea("RU.OLD");
  ASSERT_NE(Test, kNoArea);
  ASSERT_NE(Msg, kNoArea);
  EXPECT_EQ(Areas->AreaKind(Msg)->Letter, 'F');
  Areas->RemoveArea(Test);
  Areas->RemoveArea(Areas->FindArea("RU.SQUISH"));
  EXPECT_EQ(Areas->FindArea("RU.MSG"), Msg);
  EXPECT_EQ(Areas->AreaTag(Msg), "RU.MSG");
  EXPECT_EQ(Areas->AreaPath(Msg), "C:\\FE\\MSG\\RUMSG\\");
  EXPECT_EQ(Areas->AreaTag(Old), "RU.OLD");
  EXPECT_EQ(Areas->AreaGroup(Old), "1");
  EXPECT_EQ(Areas->Areas(), (std::vector<tAreaHandle>{Msg, Areas->FindArea("RU.PASSIVE"), Old}));
  EXPECT_EQ(Areas->AreaCount(), 3u);
  // The removed area's handle names nothing, and an edit through it changes nothing.
  EXPECT_EQ(Areas->AreaTag(Test), "");
  EXPECT_EQ(Areas->AreaKind(Test), nullptr);
  EXPECT_TRUE(Areas->Links(Test).empty());
  Areas->SetPassThrough(Test);
  Areas->ChangeBase(Test, *KindOfType('S'), "X");
  // The whole file is compared, with the two removed records cut out of the original. Had the dead
  // handle been taken as a plain position, the two edits above would have altered a surviving area
  // and the bytes would differ.
  EXPECT_EQ(Staged(), FeCfgWithoutAreas(Image, {0, 1}));
}

TEST_F(FastEchoAreasTest, LinksAndTheirRemoval) {
  const tAreaHandle Test = Areas->FindArea("RU.TEST");
  EXPECT_EQ(Areas->Links(Test), (std::vector<tNodeHandle>{0, 1, 2}));
  EXPECT_EQ(Areas->NodeAddr(Areas->Links(Test)[2]), "2:5020/30.5");
  EXPECT_EQ(Areas->FindNode("2:5020/20.0"), 1);
  Areas->RemoveLink(Test, 1);
  Areas->RemoveLink(Test, 9);  // no such node
  EXPECT_EQ(Areas->Links(Test), (std::vector<tNodeHandle>{0, 2}));
  // RU.MSG is linked to node 1 as well, so this tells unlinking one area apart from dropping the
  // node.
  EXPECT_EQ(Areas->Links(Areas->FindArea("RU.MSG")), (std::vector<tNodeHandle>{1}));  // another area keeps its link
  // Stored and read again.
  PutFile(Dir / "fastecho.cfg", Staged());
  std::unique_ptr<tAreaConfig> Again = NewFastEchoAreas();
  ASSERT_FALSE(Again->Load(CurrentEnv(), Dir / "fastecho.cfg"));
  EXPECT_EQ(Again->Links(Again->FindArea("RU.TEST")), (std::vector<tNodeHandle>{0, 2}));
  // An area the test did not edit must come back with the link it had.
  EXPECT_EQ(Again->Links(Again->FindArea("RU.SQUISH")), (std::vector<tNodeHandle>{0}));
}

TEST_F(FastEchoAreasTest, BasesChangeAndAreasWithoutAKind) {
  const tAreaHandle Old = Areas->FindArea("RU.OLD");
  EXPECT_TRUE(Areas->IsPassThrough(Old));
  EXPECT_EQ(Areas->AreaKind(Old), nullptr);
  EXPECT_EQ(Areas->NoKindText(Old), "a pass-through area");
  EXPECT_EQ(Areas->StorageText(Old), "storage code 7");
  EXPECT_EQ(Areas->GroupKind("A")->Letter, 'J');
  EXPECT_EQ(Areas->GroupPath("B"), "C:\\FE\\SQ\\");
  EXPECT_EQ(Areas->GroupKind("C"), nullptr);
  EXPECT_EQ(Areas->Groups().size(), 35u);
  EXPECT_EQ(Areas->MaxBasePath(), 56u);
  // Giving the area a base must also end its pass-through state, because kind, path and flag are
  // all read back from the same storage setting.
  Areas->ChangeBase(Old, *KindOfType('S'), "C:\\FE\\SQ\\NEW");
  EXPECT_FALSE(Areas->IsPassThrough(Old));
  EXPECT_EQ(Areas->AreaKind(Old)->Letter, 'S');
  EXPECT_EQ(Areas->AreaPath(Old), "C:\\FE\\SQ\\NEW");
  const tAreaHandle Test = Areas->FindArea("RU.TEST");
  Areas->SetPassThrough(Test);
  EXPECT_TRUE(Areas->IsPassThrough(Test));
  EXPECT_EQ(Areas->AreaPath(Test), "C:\\FE\\JAM\\RUTEST");  // the path stays
  // ChangeBase and SetPassThrough ran above, yet neither sets the flag. Code that edits and wants
  // the result stored has to call MarkChanged itself.
  EXPECT_FALSE(Areas->Changed());  // the jobs say when a change is to be stored
  Areas->MarkChanged();
  EXPECT_TRUE(Areas->Changed());
}

}  // namespace

}  // namespace torv
