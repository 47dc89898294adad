// ReplaceFileContents: the old file's mode and a symbolic link survive, the
// in-place fallback, and failures that leave the old file as it was.
#include "util/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/env.h"
#include "platform/file.h"
#include "support/scratch_dir.h"
#include "support/share_holder.h"
#include "support/fake_env.h"

namespace torv {

namespace {

std::size_t EntryCount(const std::string& Dir) {
  std::size_t N = 0;
  for (const auto& E : std::filesystem::directory_iterator(Dir)) {
    (void)E;
    ++N;
  }
  return N;
}

unsigned ModeOf(const std::string& Name) {
  struct stat St;
  return stat(Name.c_str(), &St) == 0 ? (St.st_mode & 07777u) : 0u;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  tFakeEnv Env;
  tScratchDir D;
};

TEST_F(AtomicFileTest, ReplacesKeepingModeAndLink) {
  PutFile(D / "fastecho.cfg", "old contents");
  ASSERT_EQ(chmod((D / "fastecho.cfg").c_str(), 0640), 0);
  bool NotAtomic = true;
  ASSERT_FALSE(ReplaceFileContents(Env, D / "FASTECHO.CFG", "new", &NotAtomic));
  EXPECT_FALSE(NotAtomic);
  EXPECT_EQ(GetFile(D / "fastecho.cfg"), "new");
  EXPECT_EQ(ModeOf(D / "fastecho.cfg"), 0640u);
  EXPECT_EQ(EntryCount(D.Path()), 1u);  // no temporary file left

  PutFile(D / "real/torv.dat", "db");
  ASSERT_EQ(symlink("real/torv.dat", (D / "link.dat").c_str()), 0);
  ASSERT_FALSE(ReplaceFileContents(Env, D / "link.dat", "db2"));
  EXPECT_TRUE(std::filesystem::is_symlink(D / "link.dat"));
  EXPECT_EQ(GetFile(D / "real/torv.dat"), "db2");

  ASSERT_FALSE(ReplaceFileContents(Env, D / "Fresh.dat", "made"));
  EXPECT_EQ(GetFile(D / "Fresh.dat"), "made");
}

// The names of the new file are predictable: a link planted at the one the
// replace tries first is passed over, never written through.
TEST_F(AtomicFileTest, ALinkAtTheNewFilesNameIsNeverWrittenThrough) {
  PutFile(D / "victim", "precious");
  PutFile(D / "f.cfg", "old");
  std::string Planted;
  Env.BeforeNewName([&](const std::string& Path) {
    if (Planted.empty() && Path.find(".tmp") != std::string::npos) {
      Planted = Path;
      std::filesystem::create_symlink(D / "victim", Path);
    }
  });
  bool NotAtomic = true;
  ASSERT_FALSE(ReplaceFileContents(Env, D / "f.cfg", "new", &NotAtomic));
  EXPECT_FALSE(NotAtomic);
  EXPECT_EQ(GetFile(D / "f.cfg"), "new");
  EXPECT_FALSE(std::filesystem::is_symlink(D / "f.cfg"));
  EXPECT_EQ(GetFile(D / "victim"), "precious");
  ASSERT_FALSE(Planted.empty());
  EXPECT_TRUE(std::filesystem::is_symlink(Planted));
}

TEST_F(AtomicFileTest, RewritesInPlaceWhenNoNewFileCanBeMade) {
  Env.FailCreates(".tmp");
  PutFile(D / "f.cfg", "0123456789");
  bool NotAtomic = false;
  ASSERT_FALSE(ReplaceFileContents(Env, D / "f.cfg", "short", &NotAtomic));
  EXPECT_TRUE(NotAtomic);
  EXPECT_EQ(GetFile(D / "f.cfg"), "short");
  ASSERT_FALSE(ReplaceFileContents(Env, D / "f.cfg", "much longer than before", &NotAtomic));
  EXPECT_EQ(GetFile(D / "f.cfg"), "much longer than before");
  EXPECT_TRUE(ReplaceFileContents(Env, D / "missing.cfg", "x", &NotAtomic));  // nothing to rewrite
  EXPECT_FALSE(HostExists(D / "missing.cfg"));
}

TEST_F(AtomicFileTest, InPlaceRewriteCanBeRefusedOrPreparedFor) {
  Env.FailCreates(".tmp");
  PutFile(D / "f.cfg", "old");
  tReplaceOptions Strict;
  Strict.AllowInPlace = false;
  EXPECT_TRUE(ReplaceFileContents(Env, D / "f.cfg", "new", nullptr, Strict));
  EXPECT_EQ(GetFile(D / "f.cfg"), "old");
  std::string Seen;
  tReplaceOptions Refusing;
  Refusing.BeforeInPlace = [&](const std::string& Host) {
    Seen = Host;
    return true;
  };
  EXPECT_TRUE(ReplaceFileContents(Env, D / "f.cfg", "new", nullptr, Refusing));
  EXPECT_EQ(Seen, D / "f.cfg");
  EXPECT_EQ(GetFile(D / "f.cfg"), "old");
  tReplaceOptions Preparing;
  Preparing.BeforeInPlace = [&](const std::string&) {
    Seen = GetFile(D / "f.cfg");  // called while the old bytes are still there
    return false;
  };
  bool NotAtomic = false;
  EXPECT_FALSE(ReplaceFileContents(Env, D / "f.cfg", "newer", &NotAtomic, Preparing));
  EXPECT_TRUE(NotAtomic);
  EXPECT_EQ(Seen, "old");
  EXPECT_EQ(GetFile(D / "f.cfg"), "newer");
  Env.FailCreates("");

  // A new file never has wider permission bits than asked for.
  tReplaceOptions Private;
  Private.NewFileMode = 0600;
  ASSERT_FALSE(ReplaceFileContents(Env, D / "secret.cfg", "pw", nullptr, Private));
  struct stat St;
  ASSERT_EQ(stat((D / "secret.cfg").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, FailuresLeaveTheOldFile) {
  PutFile(D / "f.cfg", "old");
  Env.FailWrite(1);
  EXPECT_TRUE(ReplaceFileContents(Env, D / "f.cfg", "new"));
  EXPECT_EQ(GetFile(D / "f.cfg"), "old");
  EXPECT_EQ(EntryCount(D.Path()), 1u);

  {
    tShareHolder Holder(D / "f.cfg", kAccessRead + kDenyWrite);
    ASSERT_TRUE(Holder.Holding());
    EXPECT_TRUE(ReplaceFileContents(Env, D / "f.cfg", "new"));
  }
  EXPECT_EQ(GetFile(D / "f.cfg"), "old");
}

TEST_F(AtomicFileTest, AFailedWriteSyncOrRenameOfTheNewFileLeavesTheOldOne) {
  for (const tFileFault& C : kFileFaults) {
    SCOPED_TRACE(C.Name);
    PutFile(D / "f.cfg", "old");
    (Env.*C.Fail)(1, ".tmp", EIO);
    EXPECT_TRUE(ReplaceFileContents(Env, D / "f.cfg", "new"));
    EXPECT_EQ(GetFile(D / "f.cfg"), "old");
    EXPECT_EQ(EntryCount(D.Path()), 1u);  // the new file is gone
    EXPECT_FALSE(ReplaceFileContents(Env, D / "f.cfg", "new"));  // a fault fires once
    EXPECT_EQ(GetFile(D / "f.cfg"), "new");
  }
}

// A change is durable only with its folder synced. When that fails, the
// replace puts the old file back (a missing one is removed again) and the
// new file of WriteNewFile goes.
TEST_F(AtomicFileTest, AFailedFolderSyncLeavesTheOldStateAndNoOtherFile) {
  PutFile(D / "f.cfg", "old");
  ASSERT_EQ(chmod((D / "f.cfg").c_str(), 0640), 0);
  Env.FailFolderSync(1);
  EXPECT_TRUE(ReplaceFileContents(Env, D / "f.cfg", "new"));
  EXPECT_EQ(GetFile(D / "f.cfg"), "old");
  EXPECT_EQ(ModeOf(D / "f.cfg"), 0640u);
  Env.FailFolderSync(1);
  EXPECT_TRUE(ReplaceFileContents(Env, D / "fresh.cfg", "new"));
  EXPECT_FALSE(HostExists(D / "fresh.cfg"));
  Env.FailFolderSync(1);
  EXPECT_TRUE(WriteNewFile(Env, D / "fresh.cfg", "new"));
  EXPECT_FALSE(HostExists(D / "fresh.cfg"));
  EXPECT_EQ(EntryCount(D.Path()), 1u);
  ASSERT_FALSE(ReplaceFileContents(Env, D / "f.cfg", "new"));  // a fault fires once
  EXPECT_EQ(GetFile(D / "f.cfg"), "new");
  EXPECT_EQ(EntryCount(D.Path()), 1u);  // nor is the old file kept
}

// Where two names cannot be swapped, a rename puts the new file in place.
// The old file is then gone: a folder sync that fails cannot bring it back,
// so the replace stands, as the file on disk is the new one.
TEST_F(AtomicFileTest, ReplacesByRenameWhereNamesCannotBeSwapped) {
  Env.DisableExchange();
  PutFile(D / "f.cfg", "old");
  ASSERT_FALSE(ReplaceFileContents(Env, D / "f.cfg", "new"));
  EXPECT_EQ(GetFile(D / "f.cfg"), "new");
  EXPECT_EQ(EntryCount(D.Path()), 1u);
  Env.FailFolderSync(1);
  EXPECT_FALSE(ReplaceFileContents(Env, D / "f.cfg", "newer"));
  EXPECT_EQ(GetFile(D / "f.cfg"), "newer");
  EXPECT_EQ(EntryCount(D.Path()), 1u);
}

// A directory that takes no new file, for a process that may not write to it:
// as root the replace runs in a child that has dropped to an unprivileged user.
TEST_F(AtomicFileTest, ReadOnlyDirectory) {
  ASSERT_EQ(chmod(D.Path().c_str(), 0755), 0);
  PutFile(D / "ro/locked.cfg", "old");
  PutFile(D / "ro/open.cfg", "old");
  ASSERT_EQ(chmod((D / "ro/locked.cfg").c_str(), 0444), 0);
  ASSERT_EQ(chmod((D / "ro/open.cfg").c_str(), 0666), 0);
  ASSERT_EQ(chmod((D / "ro").c_str(), 0555), 0);
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
    if (access(D.Path().c_str(), X_OK) != 0) _exit(9);
    bool NotAtomic = false;
    if (!ReplaceFileContents(Env, D / "ro/locked.cfg", "new")) _exit(1);
    if (ReplaceFileContents(Env, D / "ro/open.cfg", "new", &NotAtomic) || !NotAtomic) _exit(2);
    _exit(0);
  }
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFEXITED(Status));
  if (WEXITSTATUS(Status) == 9) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: replace of a read-only file succeeded; 2: no in-place rewrite";
  EXPECT_EQ(GetFile(D / "ro/locked.cfg"), "old");
  EXPECT_EQ(GetFile(D / "ro/open.cfg"), "new");
  ASSERT_EQ(chmod((D / "ro").c_str(), 0755), 0);
}

}  // namespace

namespace {

TEST_F(AtomicFileTest, WriteNewFileNeverReplacesAndLeavesNothingWhenItFails) {
  ASSERT_FALSE(WriteNewFile(Env, D / "new.cfg", "made"));
  EXPECT_EQ(GetFile(D / "new.cfg"), "made");
  EXPECT_TRUE(WriteNewFile(Env, D / "new.cfg", "again"));
  EXPECT_TRUE(WriteNewFile(Env, D / "NEW.CFG", "again"));  // the same file, found ignoring case
  EXPECT_EQ(GetFile(D / "new.cfg"), "made");
  Env.FailWrite(1);
  EXPECT_TRUE(WriteNewFile(Env, D / "failed.cfg", "lost"));
  EXPECT_FALSE(std::filesystem::exists(D / "failed.cfg"));
  EXPECT_EQ(EntryCount(D.Path()), 1u);
}

}  // namespace

}  // namespace torv
