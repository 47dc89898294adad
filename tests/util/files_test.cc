// File operations: the lock test against a real second process, directory
// creation, delete, copy and move with their -1 rules.
#include "util/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/env.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "support/scratch_dir.h"
#include "support/share_holder.h"
#include "support/fake_env.h"

namespace torv {

namespace {

// One row gives what another process holds open, then the access and sharing that the lock test
// asks for. HolderArg is read according to How: a tFile mode goes with hwFile, open flags with
// hwPlainOpen.
struct tLockCase {
  const char* What;
  int HolderArg;  // tFile mode, or open(2) flags for a plain holder
  tShareHolder::tHow How;
  int Access, Sharing;
  bool Locked;
};

// Sharing works both ways: the file counts as locked when the test denies what the holder is
// doing, or asks for what the holder denies. So a deny-write test is blocked by a writer but not
// by a reader, and a deny-all test by either. A compatibility mode holder lets a writer in, yet
// counts as a writer itself. A plain open states no sharing mode and must still be noticed by a
// deny-all test.
constexpr tLockCase kLockCases[] = {
    {"deny-all test vs a reader", kAccessRead + kDenyNone, tShareHolder::hwFile, kAccessWrite, kDenyAll, true},
    {"deny-all read test vs a reader", kAccessRead + kDenyNone, tShareHolder::hwFile, kAccessRead, kDenyAll, true},
    {"writer test vs a reader", kAccessRead + kDenyNone, tShareHolder::hwFile, kAccessWrite, kDenyNone, false},
    {"deny-write test vs a writer", kAccessWrite + kDenyNone, tShareHolder::hwFile, kAccessRead, kDenyWrite, true},
    {"deny-write test vs a reader", kAccessRead + kDenyNone, tShareHolder::hwFile, kAccessRead, kDenyWrite, false},
    {"writer vs a deny-write reader", kAccessRead + kDenyWrite, tShareHolder::hwFile, kAccessWrite, kDenyNone, true},
    {"reader vs a deny-write reader", kAccessRead + kDenyWrite, tShareHolder::hwFile, kAccessRead, kDenyNone, false},
    {"reader vs a deny-all holder", kAccessRead + kDenyAll, tShareHolder::hwFile, kAccessRead, kDenyNone, true},
    {"writer vs compatibility mode", kAccessReadWrite, tShareHolder::hwFile, kAccessWrite, kDenyNone, false},
    {"deny-write vs compatibility writer", kAccessReadWrite, tShareHolder::hwFile, kAccessRead, kDenyWrite, true},
    {"deny-all vs a plain open", O_RDONLY, tShareHolder::hwPlainOpen, kAccessWrite, kDenyAll, true},
    {"deny-all read vs a plain writer", O_WRONLY, tShareHolder::hwPlainOpen, kAccessRead, kDenyAll, true},
    {"deny-none vs a plain open", O_RDWR, tShareHolder::hwPlainOpen, kAccessWrite, kDenyNone, false},
};

class IsFileLockedTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) Env.DisableLeases();
  }
  tFakeEnv Env;
};

TEST_P(IsFileLockedTest, FollowsTheSharingRulesAgainstAnotherProcess) {
  tScratchDir D;
  PutFile(D / "base.jhr", "JAM");
  for (const tLockCase& C : kLockCases) {
    SCOPED_TRACE(C.What);
    // The holder lives for one pass of the loop, so its hold ends before the next row. Checking
    // that it really holds the file matters for the rows expecting false, which would otherwise
    // pass with no holder at all.
    tShareHolder Holder(D / "base.jhr", C.HolderArg, C.How);
    ASSERT_TRUE(Holder.Holding());
    EXPECT_EQ(IsFileLocked(CurrentEnv(), D / "BASE.JHR", C.Access, C.Sharing), C.Locked);
  }
  // Once the holders are gone every open succeeds again; a missing file is never locked.
  EXPECT_FALSE(IsFileLocked(CurrentEnv(), D / "base.jhr", kAccessWrite, kDenyAll));
  EXPECT_FALSE(IsFileLocked(CurrentEnv(), D / "missing.jhr", kAccessWrite, kDenyAll));
}

// false: leases as the kernel grants them; true: the /proc scan instead.
INSTANTIATE_TEST_SUITE_P(LeaseAndProcScan, IsFileLockedTest, ::testing::Bool());

TEST(FilesTest, ExistenceAndDirectoryCreation) {
  tScratchDir D;
  PutFile(D / "Fido/file.txt", "");
  EXPECT_TRUE(FileExists(CurrentEnv(), D / "FIDO/FILE.TXT"));
  EXPECT_FALSE(FileExists(CurrentEnv(), D / "Fido"));
  EXPECT_TRUE(DirExists(CurrentEnv(), D / "fido"));
  // An empty path counts as an existing directory.
  EXPECT_TRUE(DirExists(CurrentEnv(), ""));
  EXPECT_FALSE(DirExists(CurrentEnv(), D / "fido/file.txt"));

  // The last part is taken as a file name, so folders are made just down to Deep. The drive letter
  // is dropped, backslashes separate parts, and existing parts are matched ignoring case.
  EXPECT_TRUE(ForceDirectories(CurrentEnv(), "C:" + D.Path() + "\\FIDO\\New\\Deep\\name.ext"));
  EXPECT_TRUE(IsDirectory(CurrentEnv(), D / "Fido/New/Deep"));  // made inside the existing "Fido"
  EXPECT_FALSE(PathExists(CurrentEnv(), D / "Fido/New/Deep/name.ext"));
  EXPECT_FALSE(ForceDirectories(CurrentEnv(), D / "Fido/file.txt/sub/x"));  // a file in the way

  CreateEmptyFile(CurrentEnv(), D / "made/here/empty.dat");
  EXPECT_EQ(FileSize(CurrentEnv(), D / "made/here/empty.dat"), 0);
  PutFile(D / "full.dat", "data");
  // The name is matched ignoring case, and an existing file loses its contents.
  CreateEmptyFile(CurrentEnv(), D / "FULL.DAT");
  EXPECT_EQ(GetFile(D / "full.dat"), "");
}

TEST(FilesTest, ReadWholeFileTakesOnlyRegularFilesUpToTheLimit) {
  tScratchDir D;
  PutFile(D / "ten.txt", "0123456789");
  ASSERT_EQ(mkfifo((D / "pipe").c_str(), 0600), 0);
  // The limit is inclusive: ten bytes pass with Max 10, while with Max 9 the read fails instead of
  // returning a shortened text.
  const struct {
    std::string Name;
    std::size_t Max;
    bool Failed;
  } Cases[] = {
      {D / "TEN.TXT", 10, false}, {D / "ten.txt", 9, true}, {D / "none", 10, true},
      {D / "pipe", 10, true},     // would wait for a writer
      {"/dev/zero", 1 << 30, true},  // would fill the limit with zeros
      {"/dev/null", 10, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The starting text shows that a successful read replaces the string instead of adding to it.
    std::string Bytes = "old";
    EXPECT_EQ(ReadWholeFile(CurrentEnv(), C.Name, kAccessRead + kDenyNone, C.Max, &Bytes), C.Failed);
    if (!C.Failed) {
      EXPECT_EQ(Bytes, "0123456789");
    }
  }
}

TEST(FilesTest, DeleteFileSparesHeldFiles) {
  tScratchDir D;
  PutFile(D / "a.sqd", "x");
  PutFile(D / "b.sqd", "x");
  PutFile(D / "c.sqd", "x");
  {
    // POSIX lets an open file be unlinked, so sparing it has to be DeleteFile's own check. Either
    // kind of holder is enough, even a reader that denies nothing. The end of the block releases
    // both, after which a.sqd can go.
    tShareHolder Plain(D / "a.sqd", O_RDONLY, tShareHolder::hwPlainOpen);
    tShareHolder Shared(D / "b.sqd", kAccessRead + kDenyNone);
    ASSERT_TRUE(Plain.Holding() && Shared.Holding());
    DeleteFile(CurrentEnv(), D / "A.SQD");
    DeleteFile(CurrentEnv(), D / "B.SQD");
    DeleteFile(CurrentEnv(), D / "C.SQD");
    DeleteFile(CurrentEnv(), D / "missing.sqd");
    EXPECT_TRUE(HostExists(D / "a.sqd"));
    EXPECT_TRUE(HostExists(D / "b.sqd"));
    EXPECT_FALSE(HostExists(D / "c.sqd"));
  }
  DeleteFile(CurrentEnv(), D / "a.sqd");
  EXPECT_FALSE(HostExists(D / "a.sqd"));
}

TEST(FilesTest, CopyFileKeepsModeAndTimes) {
  tScratchDir D;
  const std::string Big(65535 * 2 + 7, 'q');  // crosses two block boundaries
  PutFile(D / "src.dat", Big);
  // Default creation bits and a umask are unlikely to give 0604, so finding it on the copy shows
  // that the mode was carried over.
  ASSERT_FALSE(SetPermissions(CurrentEnv(), D / "src.dat", 0604));
  tFileTimes T;
  T.AccessSec = T.ModifySec = 983783220;
  ASSERT_FALSE(SetFileTimes(CurrentEnv(), D / "src.dat", T));

  EXPECT_EQ(CopyFile(CurrentEnv(), D / "src.dat", D / "dst.dat", false), 0);
  EXPECT_EQ(GetFile(D / "dst.dat"), Big);
  unsigned Mode = 0;
  tFileTimes Got;
  ASSERT_FALSE(GetPermissions(CurrentEnv(), D / "dst.dat", &Mode));
  ASSERT_FALSE(GetFileTimes(CurrentEnv(), D / "dst.dat", &Got));
  EXPECT_EQ(Mode, 0604u);
  EXPECT_EQ(Got.ModifySec, 983783220);
  // Reading the source for the copy would normally move its access time, so CopyFile has to
  // preserve the old value. This must be checked before the test itself reads src.dat further
  // down.
  ASSERT_FALSE(GetFileTimes(CurrentEnv(), D / "src.dat", &Got));
  EXPECT_EQ(Got.AccessSec, 983783220);

  PutFile(D / "log.txt", "one\r\n");
  PutFile(D / "more.txt", "two\r\n");
  EXPECT_EQ(CopyFile(CurrentEnv(), D / "more.txt", D / "log.txt", true), 0);
  EXPECT_EQ(GetFile(D / "log.txt"), "one\r\ntwo\r\n");
  EXPECT_EQ(CopyFile(CurrentEnv(), D / "more.txt", D / "fresh.txt", true), 0);  // nothing to append to
  EXPECT_EQ(GetFile(D / "fresh.txt"), "two\r\n");

  // -1 stands for a missing source, or for source and target being one file, whether spelt in
  // another case or through /./. Other failures give an errno value. CopyFile makes no folders, so
  // a missing one is ENOENT, whereas MoveFile creates them.
  EXPECT_EQ(CopyFile(CurrentEnv(), D / "missing", D / "x", false), -1);
  EXPECT_EQ(CopyFile(CurrentEnv(), D / "src.dat", D / "SRC.DAT", false), -1);
  EXPECT_EQ(CopyFile(CurrentEnv(), D / "src.dat", D.Path() + "/./src.dat", false), -1);  // the same file
  EXPECT_EQ(CopyFile(CurrentEnv(), D / "src.dat", D / "no/such/dir/x", false), ENOENT);
  // Opening the source for writing as its own target would have emptied it, so the sameness check
  // has to come before that.
  EXPECT_EQ(GetFile(D / "src.dat"), Big);
}

TEST(FilesTest, MoveFileRules) {
  tScratchDir D;
  PutFile(D / "area.jhr", "hdr");
  EXPECT_EQ(MoveFile(CurrentEnv(), D / "area.jhr", D / "AREA.JHR"), -1);  // onto itself in another case
  EXPECT_EQ(MoveFile(CurrentEnv(), D / "area.jhr", D.Path() + "/./area.jhr"), -1);  // the same file spelt otherwise
  EXPECT_EQ(MoveFile(CurrentEnv(), D / "missing", D / "x"), -1);
  EXPECT_EQ(GetFile(D / "area.jhr"), "hdr");

  EXPECT_EQ(MoveFile(CurrentEnv(), D / "AREA.JHR", "C:" + D.Path() + "\\new\\dir\\moved.jhr"), 0);
  EXPECT_FALSE(HostExists(D / "area.jhr"));
  EXPECT_EQ(GetFile(D / "new/dir/moved.jhr"), "hdr");

  PutFile(D / "other.jhr", "old");
  EXPECT_EQ(MoveFile(CurrentEnv(), D / "new/dir/moved.jhr", D / "other.jhr"), 0);  // replaces
  EXPECT_EQ(GetFile(D / "other.jhr"), "hdr");

  PutFile(D / "next.jhr", "next");
  {
    // On POSIX a rename replaces an open file without complaint, so the move has to look for
    // holders of the target first. It reports EACCES and leaves both files as they were.
    tShareHolder Holder(D / "other.jhr", O_RDONLY, tShareHolder::hwPlainOpen);
    ASSERT_TRUE(Holder.Holding());
    EXPECT_EQ(MoveFile(CurrentEnv(), D / "next.jhr", D / "other.jhr"), EACCES);  // a held target stays
  }
  EXPECT_EQ(GetFile(D / "other.jhr"), "hdr");
  EXPECT_EQ(GetFile(D / "next.jhr"), "next");

  PutFile(D / "blocker", "");
  EXPECT_EQ(MoveFile(CurrentEnv(), D / "next.jhr", D / "blocker/x.jhr"), -1);  // no directory can be made
  EXPECT_EQ(GetFile(D / "next.jhr"), "next");
}

// The true-on-failure forms give the reason through tError, and CopyFile and
// MoveFile return that same code.
TEST(FilesTest, FailuresGiveTheirCodeThroughTheErrorValue) {
  enum tOp { opMove, opCopy, opMakeFolders, opMakeEmpty, opDelete };
  struct tCase {
    const char* What;
    tOp Op;
    std::string From, To;  // under the scratch directory; To unused by one-name operations
    const char* Held;      // a file another process keeps open, or null
    int RenameErrno, WriteErrno;  // faults of the next rename and write (0: none)
    const char* RefusedCreate;    // a name part whose new files cannot be made, or null
    int Code;
  };
  // kRefused is the -1 of the plain forms: MoveFileRules expects -1 for the same missing source.
  // Moving into a path blocked by a file is kRefused as well, although making the folders alone
  // reports EEXIST for such a path.
  const tCase Cases[] = {
      {"move of a missing file", opMove, "missing", "x", nullptr, 0, 0, nullptr, tError::kRefused},
      {"move onto itself", opMove, "a.jhr", "A.JHR", nullptr, 0, 0, nullptr, tError::kRefused},
      {"move into a file", opMove, "a.jhr", "blocker/a.jhr", nullptr, 0, 0, nullptr, tError::kRefused},
      {"move onto a held file", opMove, "a.jhr", "held.jhr", "held.jhr", 0, 0, nullptr, EACCES},
      {"move whose rename fails", opMove, "a.jhr", "b.jhr", nullptr, EROFS, 0, nullptr, EROFS},
      {"copy of a missing file", opCopy, "missing", "x", nullptr, 0, 0, nullptr, tError::kRefused},
      {"copy into no folder", opCopy, "a.jhr", "no/such/x", nullptr, 0, 0, nullptr, ENOENT},
      {"copy whose write fails", opCopy, "a.jhr", "b.jhr", nullptr, 0, ENOSPC, nullptr, ENOSPC},
      {"folders through a file", opMakeFolders, "blocker/sub/x", "", nullptr, 0, 0, nullptr, EEXIST},
      {"empty file through a file", opMakeEmpty, "blocker/sub/x", "", nullptr, 0, 0, nullptr, EEXIST},
      {"empty file where none can be made", opMakeEmpty, "new.flg", "", nullptr, 0, 0, "new.flg", EACCES},
      {"delete of a held file", opDelete, "held.jhr", "", "held.jhr", 0, 0, nullptr, EACCES},
  };
  for (const tCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // A new directory and environment for each row keep leftover files and faults from reaching
    // the next. D is declared before Holder, so the holder is released before D is destroyed.
    tScratchDir D;
    PutFile(D / "a.jhr", "hdr");
    PutFile(D / "held.jhr", "held");
    PutFile(D / "blocker", "");
    std::unique_ptr<tShareHolder> Holder;
    if (C.Held != nullptr) {
      Holder = std::make_unique<tShareHolder>(D / C.Held, O_RDONLY, tShareHolder::hwPlainOpen);
      ASSERT_TRUE(Holder->Holding());
    }
    tFakeEnv Env;
    if (C.RefusedCreate != nullptr) Env.FailCreates(C.RefusedCreate);
    // A rename or write fault fires once, so it has to be set again before the second run below.
    // The refusal of new files stays in force and is set once, outside this function.
    const auto Arm = [&] {
      if (C.RenameErrno != 0) Env.FailRename(1, "", C.RenameErrno);
      if (C.WriteErrno != 0) Env.FailWrite(1, "", C.WriteErrno);
    };
    const std::string From = D / C.From, To = D / C.To;
    Arm();
    tError E;
    bool Failed = true;
    switch (C.Op) {
      case opMove: Failed = MoveFileTo(Env, From, To, &E); break;
      case opCopy: Failed = CopyFileTo(Env, From, To, false, &E); break;
      case opMakeFolders: Failed = MakeDirectoriesOf(Env, From, &E); break;
      case opMakeEmpty: Failed = MakeEmptyFile(Env, From, &E); break;
      case opDelete: Failed = DeleteUnheldFile(Env, From, &E); break;
    }
    EXPECT_TRUE(Failed);
    EXPECT_EQ(E.Code, C.Code);
    EXPECT_FALSE(E.What.empty());
    // This also matters for the second run, which needs the source still in place to fail for the
    // same reason.
    EXPECT_EQ(GetFile(D / "a.jhr"), "hdr");  // a failed move or copy leaves the source
    Arm();
    // The plain forms repeat the operation from the unchanged state. ForceDirectories has the
    // opposite sense, true on success, and gives no code. Making an empty file and deleting are
    // checked through tError alone.
    if (C.Op == opMove) {
      EXPECT_EQ(MoveFile(Env, From, To), C.Code);
    } else if (C.Op == opCopy) {
      EXPECT_EQ(CopyFile(Env, From, To, false), C.Code);
    } else if (C.Op == opMakeFolders) {
      EXPECT_FALSE(ForceDirectories(Env, From));
    }
  }
}

TEST(FilesTest, MoveFileAcrossFileSystemsCopiesAndDeletes) {
  tScratchDir D;
  struct stat SA, SB;
  // Equal st_dev values mean one file system. There a plain rename would do and the copying path
  // would not run, so the test is skipped.
  if (stat("/dev/shm", &SB) != 0 || stat(D.Path().c_str(), &SA) != 0 || SA.st_dev == SB.st_dev)
    GTEST_SKIP() << "needs /dev/shm on another file system than " << D.Path();
  tScratchDir OtherDir("/dev/shm");
  ASSERT_FALSE(OtherDir.Path().empty());
  const std::string Other = OtherDir.Path();
  PutFile(D / "base.sqd", "squish");
  // A rename cannot cross file systems and fails with EXDEV, so the move has to write a new file.
  // Mode 0600 shows that the source's permissions are carried to it; the missing folder sub is
  // made on the way.
  ASSERT_FALSE(SetPermissions(CurrentEnv(), D / "base.sqd", 0600));
  EXPECT_EQ(MoveFile(CurrentEnv(), D / "base.sqd", Other + "/sub/base.sqd"), 0);
  EXPECT_FALSE(HostExists(D / "base.sqd"));
  EXPECT_EQ(GetFile(Other + "/sub/base.sqd"), "squish");
  unsigned Mode = 0;
  EXPECT_FALSE(GetPermissions(CurrentEnv(), Other + "/sub/base.sqd", &Mode));
  EXPECT_EQ(Mode, 0600u);
}

}  // namespace

}  // namespace torv
