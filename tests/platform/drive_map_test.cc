// DriveMap: DOS names on mapped drives become paths under their folders,
// other drives keep the old rule, and the table refuses what it cannot use.
#include "platform/drive_map.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/env.h"
#include "platform/file.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

class DriveMapTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearDriveMap(); }
};

TEST_F(DriveMapTest, MappedDrivesLieUnderTheirFolders) {
  ASSERT_FALSE(MapDrive('C', "/srv/fido/c"));
  ASSERT_FALSE(MapDrive('d', "/srv/d/"));
  ASSERT_FALSE(MapDrive('E', "/"));
  ASSERT_FALSE(MapDrive('F', "rel"));
  const struct {
    const char* Name;
    const char* Host;
  } Cases[] = {
      {"C:\\FE\\NETMAIL\\", "/srv/fido/c/FE/NETMAIL/"},
      {"c:\\fe\\x.cfg", "/srv/fido/c/fe/x.cfg"},  // either letter case
      {"C:/FE/x", "/srv/fido/c/FE/x"},
      {"C:FE\\x", "/srv/fido/c/FE/x"},            // drive-relative: from the drive's folder
      {"C:\\\\FE", "/srv/fido/c/FE"},
      {"C:", "/srv/fido/c/"},
      {"D:\\X", "/srv/d/X"},                      // a folder given with its '/'
      {"E:\\X", "/X"},
      {"F:\\X", "rel/X"},
      {"G:\\FE\\X", "/FE/X"},                     // not mapped: the drive is dropped
      {"g:rel\\x", "rel/x"},
      {"\\FE\\X", "/FE/X"},
      {"1:\\x", "1:/x"},                          // not a drive letter
      {"x\\C:\\y", "x/C:/y"},                     // a drive only at the front
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(HostPath(C.Name), C.Host);
  }
}

TEST_F(DriveMapTest, RefusesWhatItCannotUse) {
  EXPECT_TRUE(MapDrive('1', "/x"));
  EXPECT_TRUE(MapDrive(':', "/x"));
  EXPECT_TRUE(MapDrive('C', ""));
  EXPECT_TRUE(MapDrive('C', "D:\\FE"));  // a DOS path, not a host folder
  ASSERT_FALSE(MapDrive('C', "/first"));
  EXPECT_TRUE(MapDrive('c', "/second"));  // the first folder stays
  EXPECT_EQ(DriveFolder('C'), "/first/");
  ClearDriveMap();
  EXPECT_EQ(DriveFolder('C'), "");
  EXPECT_EQ(HostPath("C:\\x"), "/x");
}

TEST_F(DriveMapTest, ResolvesNamesUnderAMappedFolderIgnoringCase) {
  tScratchDir D;
  PutFile(D / "Fido/NetMail/2.MSG", "x");
  ASSERT_FALSE(MapDrive('C', D / "Fido"));
  EXPECT_EQ(ResolvePath(CurrentEnv(), "C:\\NETMAIL\\2.msg"), D / "Fido/NetMail/2.MSG");
  tFile F;
  ASSERT_FALSE(F.Open(CurrentEnv(), "c:\\netmail\\2.msg", kAccessRead + kDenyNone));
  EXPECT_EQ(F.Path(), D / "Fido/NetMail/2.MSG");
}

}  // namespace

}  // namespace torv
