// A store of several configuration files as one change: all new or all old,
// after a failure at any step and after a run killed between the steps.
#include "app/config_set_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/config_set_record.h"
#include "support/fake_env.h"
#include "support/scratch_dir.h"
#include "util/atomic_file.h"

namespace torv {
namespace {

class ConfigSetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Dir / "inc");
    PutFile(Dir / "config", "Address 2:5020/1\nInclude inc/areas\n");
    PutFile(Dir / "inc/areas", "EchoArea A /m/a -b Jam\r\nEchoArea B /m/b -b Jam\r\n");
  }
  std::vector<tStagedFile> NewFiles() const {
    return {{tShortString(Dir / "config"), "Address 2:5020/1\nInclude inc/areas\n# changed\n"},
            {tShortString(Dir / "inc/areas"), "EchoArea A /m/a -b Jam\r\n"}};
  }
  void ExpectOld() {
    EXPECT_EQ(GetFile(Dir / "config"), "Address 2:5020/1\nInclude inc/areas\n");
    EXPECT_EQ(GetFile(Dir / "inc/areas"), "EchoArea A /m/a -b Jam\r\nEchoArea B /m/b -b Jam\r\n");
  }
  void ExpectNew() {
    EXPECT_EQ(GetFile(Dir / "config"), NewFiles()[0].Bytes);
    EXPECT_EQ(GetFile(Dir / "inc/areas"), NewFiles()[1].Bytes);
  }
  // Nothing but the two files in their folders, and no record.
  void ExpectNoLeftovers() {
    for (const char* Sub : {"", "inc"}) {
      for (const auto& E : std::filesystem::directory_iterator(Dir / Sub)) {
        const std::string Name = E.path().filename();
        EXPECT_TRUE(Name == "config" || Name == "inc" || Name == "areas") << Name;
      }
    }
  }
  tShortString Record() const { return tShortString(Dir / "torv.dat.cfgset"); }

  tScratchDir Dir;
};

TEST_F(ConfigSetStoreTest, PutsEveryFileInPlace) {
  const tConfigSetResult R = StoreConfigSet(CurrentEnv(), NewFiles(), Record());
  EXPECT_FALSE(R.Failed);
  ExpectNew();
  ExpectNoLeftovers();
}

TEST_F(ConfigSetStoreTest, AFailureAtAnyStepLeavesEveryFileOld) {
  // Each rename of the store in turn (the record's, then each swap) and each
  // write (the new files, the record).
  int Failures = 0;
  for (int Nth = 1; Nth <= 3; ++Nth) {
    for (const tFileFault& F : kFileFaults) {
      SCOPED_TRACE(std::string(F.Name) + " " + std::to_string(Nth));
      SetUp();
      tInstalledFakeEnv Env;
      (Env.*F.Fail)(Nth, "", EIO);
      const tConfigSetResult R = StoreConfigSet(CurrentEnv(), NewFiles(), Record());
      if (!R.Failed) continue;  // fewer steps of this kind than Nth
      ++Failures;
      EXPECT_FALSE(R.Unsettled);
      ExpectOld();
      ExpectNoLeftovers();
    }
  }
  EXPECT_EQ(Failures, 9) << "three writes, three syncs and three renames";
}

TEST_F(ConfigSetStoreTest, TheNextRunFinishesAStoreKilledAfterItsRecord) {
  // The state at each instant after the record is durable: none, one or both
  // files swapped in, the old ones still under the temporary names.
  for (int Swapped = 0; Swapped <= 2; ++Swapped) {
    SCOPED_TRACE(Swapped);
    SetUp();
    std::vector<tPreparedReplacement> Prepared(2);
    std::vector<tConfigSetFile> Entries;
    const std::vector<tStagedFile> Files = NewFiles();
    for (int I = 0; I < 2; ++I) {
      const tStagedFile& F = Files[static_cast<std::size_t>(I)];
      ASSERT_FALSE(PrepareReplacement(CurrentEnv(), F.Path, F.Bytes, &Prepared[static_cast<std::size_t>(I)]));
      Entries.push_back({Prepared[static_cast<std::size_t>(I)].Path, Prepared[static_cast<std::size_t>(I)].Temp,
                         F.Bytes.size(), ConfigSetHash(F.Bytes)});
    }
    PutFile(std::string(Record().view()), EncodeConfigSet(Entries));
    for (int I = 0; I < Swapped; ++I) ASSERT_FALSE(SwapInReplacement(CurrentEnv(), Prepared[static_cast<std::size_t>(I)]));
    EXPECT_EQ(FinishConfigSet(CurrentEnv(), Record()), "");
    ExpectNew();
    ExpectNoLeftovers();
    EXPECT_EQ(FinishConfigSet(CurrentEnv(), Record()), "") << "a second run has nothing to do";
  }
}

TEST_F(ConfigSetStoreTest, ADamagedRecordIsReportedAndNothingIsTouched) {
  PutFile(std::string(Record().view()), "torv config set 1\nfile\tx\n");
  EXPECT_NE(FinishConfigSet(CurrentEnv(), Record()), "");
  ExpectOld();
  EXPECT_TRUE(std::filesystem::exists(std::string(Record().view())));
}

}  // namespace
}  // namespace torv
