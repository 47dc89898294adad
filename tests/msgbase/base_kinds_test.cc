// The kinds table: every row's type characters, the forms a path shows it by,
// the files OpenBase makes for it, and the FastEcho storage codes.
#include "msgbase/base_kinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "msgbase/msg_base.h"
#include "platform/env.h"
#include "support/fake_env.h"
#include "support/scratch_dir.h"
#include "util/strings.h"

#include "msgbase_fixture.h"

namespace torv {

namespace {

TEST(BaseKindsTest, TypeCharactersNameTheirRow) {
  for (const tBaseKind& K : BaseKinds()) {
    SCOPED_TRACE(K.Letter);
    std::string Types(1, K.Letter);
    Types += static_cast<char>(std::tolower(static_cast<unsigned char>(K.Letter)));
    Types += K.Aliases;
    for (char T : Types) {
      SCOPED_TRACE(T);
      EXPECT_EQ(KindOfType(T), &K);
      const tShortString Spec = NormaliseSpec(std::string(1, T) + "/fido/area");
      ASSERT_FALSE(Spec.empty());
      EXPECT_EQ(Spec[0], T);
    }
    EXPECT_EQ(KindOfType(K.Implied), &K);
  }
  EXPECT_EQ(KindOfType('Z'), nullptr);
  EXPECT_EQ(KindOfType(0), nullptr);
}

// A path without a type character gets the row's implied one from its form.
TEST(BaseKindsTest, PathFormsImplyTheirRow) {
  for (const tBaseKind& K : BaseKinds()) {
    SCOPED_TRACE(K.Letter);
    std::set<std::string> Paths;
    if (K.Layout == tBaseLayout::kMsgFolder) {
      Paths.insert("/fido/net");
    } else {
      for (std::string_view Ext : K.Required) Paths.insert("/fido/area" + std::string(Ext));
    }
    for (const std::string& P : Paths) {
      SCOPED_TRACE(P);
      const tShortString Spec = NormaliseSpec(P);
      ASSERT_FALSE(Spec.empty());
      EXPECT_EQ(Spec[0], K.Implied);
    }
  }
}

// The names of the files under Dir, relative to it.
std::set<std::string> FileNames(const std::string& Dir) {
  std::set<std::string> Names;
  for (const auto& E : std::filesystem::recursive_directory_iterator(Dir)) {
    if (E.is_regular_file()) Names.insert(std::filesystem::relative(E.path(), Dir).string());
  }
  return Names;
}

// OpenBase makes, for each row, a base of the row's own files: every required
// one, and nothing the row does not name.
// A base reaches its files only through the environment it was opened with:
// writes that fail in that one fail the base's write while the installed
// environment is the real one.
TEST(BaseKindsTest, ABaseWorksThroughTheEnvironmentItWasOpenedWith) {
  ASSERT_EQ(&CurrentEnv(), &PosixEnv());
  for (const tBaseKind& K : BaseKinds()) {
    SCOPED_TRACE(K.Letter);
    tScratchDir D;
    std::string Path = D / "area";
    if (K.Layout == tBaseLayout::kSingleFile) Path += K.Required[0];
    tFakeEnv Fake;
    std::unique_ptr<tMsgBase> B = OpenBase(Fake, std::string(1, K.Letter) + Path, kAccessReadWrite + kDenyNone);
    ASSERT_NE(B, nullptr);
    const int OpenCalls = Fake.Calls().Writes + Fake.Calls().Reads;
    Fake.FailWrites(1, 1000);
    tMessage M = MakeTestMessage("AREA");
    std::int32_t N = 0;
    EXPECT_TRUE(B->WriteNew(M, &N) || B->SyncWrites());
    EXPECT_GT(Fake.Calls().Writes + Fake.Calls().Reads, OpenCalls);
    EXPECT_FALSE(Fake.FiredOn().empty());
    B.reset();
  }
}

TEST(BaseKindsTest, OpenBaseMakesTheRowsFiles) {
  for (const tBaseKind& K : BaseKinds()) {
    SCOPED_TRACE(K.Letter);
    ASSERT_NE(NewBaseOfKind(CurrentEnv(), K.Letter), nullptr);
    tScratchDir D;
    std::string Path = D / "area";
    if (K.Layout == tBaseLayout::kSingleFile) Path += K.Required[0];
    ASSERT_NE(OpenBase(CurrentEnv(), std::string(1, K.Letter) + Path, kAccessReadWrite), nullptr);
    EXPECT_TRUE(BaseFilesExist(CurrentEnv(), K.Letter, Path));
    std::set<std::string> Allowed;
    switch (K.Layout) {
      case tBaseLayout::kMsgFolder:
        for (std::string_view Name : K.Optional) Allowed.insert("area/" + std::string(Name));
        break;
      case tBaseLayout::kExtensionSet:
        for (std::string_view Ext : K.Required) {
          EXPECT_TRUE(HostExists(Path + std::string(Ext))) << Ext;
          Allowed.insert("area" + std::string(Ext));
        }
        for (std::string_view Ext : K.Optional) Allowed.insert("area" + std::string(Ext));
        break;
      case tBaseLayout::kSingleFile:
        Allowed.insert("area" + std::string(K.Required[0]));
        break;
    }
    for (const std::string& Name : FileNames(D.Path())) EXPECT_EQ(Allowed.count(Name), 1u) << Name;
    if (!K.PeerLocked.empty()) {
      bool Required = false;
      for (std::string_view Ext : K.Required) Required = Required || Ext == K.PeerLocked;
      EXPECT_TRUE(Required) << "the peer-locked file is one of the base's required files";
    }
  }
}

TEST(BaseKindsTest, AreaBasesAreMsgSquishAndJam) {
  // The journal takes only these type letters for an area's base.
  for (const tBaseKind& K : BaseKinds()) {
    SCOPED_TRACE(K.Letter);
    EXPECT_EQ(K.AreaBase, K.Letter == 'F' || K.Letter == 'S' || K.Letter == 'J');
  }
}

}  // namespace

}  // namespace torv
