// The file layer: DOS names to host paths, the case-insensitive lookup, reading
// and writing, and opens refused by another process's sharing code.
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/env.h"
#include "support/scratch_dir.h"
#include "support/share_holder.h"

namespace torv {

namespace {

TEST(HostPathTest, DropsDriveAndTurnsBackslashes) {
  const struct {
    const char* Name;
    const char* Host;
  } Cases[] = {
      {"C:\\FIDO\\Net\\1.MSG", "/FIDO/Net/1.MSG"}, {"c:rel\\x", "rel/x"}, {"a\\b/c", "a/b/c"},
      {"1:\\x", "1:/x"},  // not a drive letter
      {"", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(HostPath(C.Name), C.Host);
  }
}

TEST(ResolvePathTest, FindsExistingNamesIgnoringCase) {
  tScratchDir D;
  PutFile(D / "12.MSG", "x");
  PutFile(D / "Sub/File.TXT", "x");
  PutFile(D / "both.txt", "lower");
  PutFile(D / "BOTH.TXT", "upper");
  const std::string Dos = "C:" + D.Path();
  const struct {
    std::string Name, Host;
  } Cases[] = {
      {Dos + "\\12.msg", D / "12.MSG"},
      {Dos + "\\SUB\\file.txt", D / "Sub/File.TXT"},     // a directory component too
      {Dos + "\\sub\\New.Txt", D / "Sub/New.Txt"},       // a new name keeps its case
      {Dos + "\\both.txt", D / "both.txt"},              // the exact name wins
      {Dos + "\\Both.Txt", D / "BOTH.TXT"},              // else the smallest match
      {Dos + "\\none\\x.msg", D / "none/x.msg"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ResolvePath(CurrentEnv(), C.Name), C.Host);
  }
}

TEST(FileTest, ReadsWritesSeeksAndTruncates) {
  tScratchDir D;
  tFile F;
  ASSERT_FALSE(F.Create(CurrentEnv(), D / "New.Dat", kAccessReadWrite + kDenyNone));
  EXPECT_TRUE(HostExists(D / "New.Dat"));
  ASSERT_FALSE(F.Write("hello world", 11));
  EXPECT_EQ(F.Size(), 11);
  char Buf[16] = {};
  ASSERT_FALSE(F.ReadAt(6, Buf, 5));
  EXPECT_EQ(std::string(Buf, 5), "world");
  EXPECT_TRUE(F.ReadAt(8, Buf, 5));  // only 3 bytes left
  ASSERT_FALSE(F.Seek(6));
  std::size_t Got = 0;
  ASSERT_FALSE(F.Read(Buf, sizeof Buf, &Got));  // a short read at the end is fine
  EXPECT_EQ(Got, 5u);
  ASSERT_FALSE(F.WriteAt(0, "J", 1));
  ASSERT_FALSE(F.Truncate(5));
  F.Close();
  EXPECT_EQ(GetFile(D / "New.Dat"), "Jello");

  tFile Missing;
  EXPECT_TRUE(Missing.Open(CurrentEnv(), D / "nothing", kAccessRead));
  EXPECT_EQ(Missing.Error(), ENOENT);
  EXPECT_TRUE(Missing.Open(CurrentEnv(), D.Path(), kAccessRead));  // a directory is not a file
  EXPECT_TRUE(Missing.Open(CurrentEnv(), D / "New.Dat", 3));       // no such access code
}

TEST(FileTest, NamedPipesAreRefusedAtOnceAndDevicesOpen) {
  tScratchDir D;
  ASSERT_EQ(mkfifo((D / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((D / "read end").c_str(), 0600), 0);
  // A pipe with a reader: a plain open for writing would succeed and then
  // every write would go into the pipe.
  const int Reader = open((D / "read end").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(Reader, 0);
  PutFile(D / "plain", "x");
  const struct {
    std::string Name;
    bool Create;
    int Mode;
    int Error;  // 0: opens
    bool Regular;
  } Cases[] = {
      {D / "pipe", false, kAccessRead + kDenyNone, ENXIO, false},
      {D / "pipe", false, kAccessWrite + kDenyNone, ENXIO, false},
      {D / "pipe", false, kAccessReadWrite + kDenyAll, ENXIO, false},
      {D / "pipe", true, kAccessWrite + kDenyNone, ENXIO, false},
      {D / "read end", false, kAccessWrite + kDenyNone, ENXIO, false},
      {D / "read end", true, kAccessReadWrite + kDenyNone, ENXIO, false},
      {"/dev/null", false, kAccessWrite + kDenyNone, 0, false},
      {"/dev/zero", false, kAccessRead + kDenyNone, 0, false},
      {D / "plain", false, kAccessRead + kDenyNone, 0, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name + (C.Create ? " created" : " opened") + " mode " + std::to_string(C.Mode));
    tFile F;
    const bool Failed = C.Create ? F.Create(CurrentEnv(), C.Name, C.Mode) : F.Open(CurrentEnv(), C.Name, C.Mode);
    EXPECT_EQ(Failed, C.Error != 0);
    EXPECT_EQ(F.Error(), C.Error);
    EXPECT_EQ(F.IsRegular(), C.Regular);
    if (!Failed && !C.Regular) {
      // Reads and writes of a device wait again (a regular file ignores the flag).
      EXPECT_EQ(fcntl(F.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
    }
  }
  char B;
  EXPECT_EQ(read(Reader, &B, 1), 0);  // nothing was written into the pipe
  close(Reader);
}

TEST(FileTest, CreateTruncatesOnlyAfterTheSharingCheck) {
  tScratchDir D;
  PutFile(D / "held.dat", "keep me");
  {
    tShareHolder Holder(D / "held.dat", kAccessRead + kDenyWrite);
    ASSERT_TRUE(Holder.Holding());
    tFile F;
    EXPECT_TRUE(F.Create(CurrentEnv(), D / "HELD.DAT", kAccessWrite + kDenyNone));
    EXPECT_EQ(F.Error(), EACCES);
    EXPECT_EQ(GetFile(D / "held.dat"), "keep me");
  }
  tFile F;
  ASSERT_FALSE(F.Create(CurrentEnv(), D / "HELD.DAT", kAccessWrite + kDenyNone));  // the existing file, found ignoring case
  F.Close();
  EXPECT_EQ(GetFile(D / "held.dat"), "");
  EXPECT_FALSE(HostExists(D / "HELD.DAT"));
}

TEST(FileTest, SecondProcessCannotOpenAgainstOurDenyAll) {
  tScratchDir D;
  PutFile(D / "f", "x");
  tFile Mine;
  ASSERT_FALSE(Mine.Open(CurrentEnv(), D / "f", kAccessRead + kDenyAll));
  EXPECT_FALSE(tShareHolder(D / "f", kAccessRead + kDenyNone).Holding());
  Mine.Close();
  EXPECT_TRUE(tShareHolder(D / "f", kAccessRead + kDenyNone).Holding());
}

}  // namespace

}  // namespace torv
