// DOS wildcard listings and the name-based file system calls.
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/file.h"
#include "support/fake_env.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

// Letter case is ignored, and a pattern ending in ".*" also takes a name with no dot, so "foo"
// fits "foo.*" while "food" does not. The last case has several stars and no 'c' in the name, so
// the matcher has to give up after trying the ways to place them.
TEST(WildcardTest, MatchesLikeDos) {
  const struct {
    const char* Name;
    const char* Pattern;
    bool Match;
  } Cases[] = {
      {"12.MSG", "*.msg", true},     {"12.msgx", "*.msg", false},   {"lastread", "*.msg", false},
      {"lastread", "*.*", true},     {"a.b.c", "*.*", true},        {"foo", "foo.*", true},
      {"foo.bar", "FOO.*", true},    {"food", "foo.*", false},      {"a", "?", true},
      {"ab", "?", false},            {"abc", "a?c", true},          {"aXbXc", "a*b*c", true},
      {"aaaaaaaaab", "*a*a*a*c", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Name) + " ~ " + C.Pattern);
    EXPECT_EQ(MatchesWildcard(C.Name, C.Pattern), C.Match);
  }
}

// Results come back in byte order, upper case before lower: "1.msg", "2.MSG", "Sub", "lastread".
// The calls return true on failure, hence ASSERT_FALSE for success.
TEST(ListDirectoryTest, ListsMatchesSortedWithTheirKind) {
  tScratchDir D;
  PutFile(D / "Net/2.MSG", "");
  PutFile(D / "Net/1.msg", "");
  PutFile(D / "Net/lastread", "");
  PutFile(D / "Net/Sub/x", "");
  std::vector<tDirEntry> E;
  // The DOS form loses its drive and finds "NET" as "Net"; the pattern part then matches both
  // spellings of the extension.
  ASSERT_FALSE(ListDirectory(CurrentEnv(), "C:" + D.Path() + "\\NET\\*.MSG", &E));
  ASSERT_EQ(E.size(), 2u);
  EXPECT_EQ(E[0].Name, "1.msg");
  EXPECT_EQ(E[1].Name, "2.MSG");

  ASSERT_FALSE(ListDirectory(CurrentEnv(), D / "Net/*.*", &E));
  // Four entries, not six: the second call replaces what the vector held, and "." and ".." are not
  // listed.
  ASSERT_EQ(E.size(), 4u);
  EXPECT_EQ(E[3].Name, "lastread");
  EXPECT_EQ(E[2].Name, "Sub");
  EXPECT_TRUE(E[2].IsDirectory);
  EXPECT_FALSE(E[3].IsDirectory);

  EXPECT_TRUE(ListDirectory(CurrentEnv(), D / "missing/*.*", &E));
}

// The steps build on each other, so their order matters: the file goes from a.txt to B.txt to
// b.txt, and later lookups rely on that last name. RenamePath returns an errno value with 0 for
// success, while the calls that change or read attributes return true on failure.
TEST(FsTest, RenameDeleteAndAttributesFollowTheLookup) {
  tScratchDir D;
  PutFile(D / "a.txt", "a");
  EXPECT_EQ(RenamePath(CurrentEnv(), D / "A.TXT", D / "B.txt"), 0);
  EXPECT_EQ(GetFile(D / "B.txt"), "a");
  // The new name must be taken as spelled here. Looked up ignoring case it would come back as
  // B.txt, and the rename would change nothing.
  EXPECT_EQ(RenamePath(CurrentEnv(), D / "b.TXT", D / "b.txt"), 0);  // a change of case only
  EXPECT_TRUE(HostExists(D / "b.txt"));
  EXPECT_EQ(RenamePath(CurrentEnv(), D / "none", D / "x"), ENOENT);

  EXPECT_FALSE(SetPermissions(CurrentEnv(), D / "B.TXT", 0640));
  unsigned Mode = 0;
  ASSERT_FALSE(GetPermissions(CurrentEnv(), D / "b.txt", &Mode));
  EXPECT_EQ(Mode, 0640u);
  tFileTimes T;
  T.AccessSec = 1000000000;
  T.ModifySec = 983783220;
  // A few nanoseconds show that the part below a second survives the round trip as well.
  T.ModifyNsec = 5;
  ASSERT_FALSE(SetFileTimes(CurrentEnv(), D / "B.TXT", T));
  tFileTimes Back;
  ASSERT_FALSE(GetFileTimes(CurrentEnv(), D / "b.txt", &Back));
  EXPECT_EQ(Back.ModifySec, 983783220);
  EXPECT_EQ(Back.ModifyNsec, 5);
  EXPECT_EQ(FileSize(CurrentEnv(), D / "B.TXT"), 1);

  EXPECT_FALSE(MakeDirectory(CurrentEnv(), D / "Dir"));
  EXPECT_TRUE(IsDirectory(CurrentEnv(), D / "DIR"));
  EXPECT_TRUE(MakeDirectory(CurrentEnv(), D / "dir"));  // exists already, found ignoring case
  // Both sides go through RealPath because the scratch folder may itself be reached through a
  // symbolic link. The result carries the spelling on disk, "Dir".
  EXPECT_EQ(RealPath(CurrentEnv(), D / "DIR"), RealPath(CurrentEnv(), D.Path()) + "/Dir");
  EXPECT_FALSE(RemoveDirectory(CurrentEnv(), D / "dir"));
  EXPECT_FALSE(RemoveFile(CurrentEnv(), D / "B.TXT"));
  EXPECT_FALSE(PathExists(CurrentEnv(), D / "b.txt"));
  // Removing a name that is already gone is reported as a failure.
  EXPECT_TRUE(RemoveFile(CurrentEnv(), D / "b.txt"));
}

}  // namespace

}  // namespace torv

namespace torv {

namespace {

// Each name-based call reaches the system through the environment it is
// given, so a fault of tFakeEnv shows in its result.
TEST(FsThroughEnvTest, FaultsOfTheEnvironmentShowInTheResults) {
  tScratchDir D;
  const std::string Name = D / "file.dat";
  PutFile(Name, "12345");
  // The link's target is relative, so it leads to file.dat in the same scratch folder.
  ASSERT_EQ(symlink("file.dat", (D / "link.dat").c_str()), 0);
  const struct {
    const char* Call;
    void (*Arm)(tFakeEnv& Env);
    // Turns each call's own way of reporting failure (a true result, a negative size, an empty
    // path) into one bool, so a single loop can check them all.
    bool (*Failed)(tEnv& Env, const std::string& Name);
  } Cases[] = {
      {"GetPermissions", [](tFakeEnv& E) { E.FailStat(1, "file.dat"); },
       [](tEnv& Env, const std::string& N) {
         unsigned Mode = 0;
         return GetPermissions(Env, N, &Mode);
       }},
      {"GetFileTimes", [](tFakeEnv& E) { E.FailStat(1, "file.dat"); },
       [](tEnv& Env, const std::string& N) {
         tFileTimes T;
         return GetFileTimes(Env, N, &T);
       }},
      {"FileSize", [](tFakeEnv& E) { E.FailStat(1, "file.dat"); },
       [](tEnv& Env, const std::string& N) { return FileSize(Env, N) < 0; }},
      {"SetPermissions", [](tFakeEnv& E) { E.FailAttributes(1, "file.dat"); },
       [](tEnv& Env, const std::string& N) { return SetPermissions(Env, N, 0600); }},
      {"SetFileTimes", [](tFakeEnv& E) { E.FailAttributes(1, "file.dat"); },
       [](tEnv& Env, const std::string& N) { return SetFileTimes(Env, N, tFileTimes{}); }},
      {"IsWritable", [](tFakeEnv& E) { E.DenyWriteAccess("file.dat"); },
       [](tEnv& Env, const std::string& N) { return !IsWritable(Env, N); }},
      {"RealPath", [](tFakeEnv& E) { E.FailReadLink(1, "file.dat"); },
       [](tEnv& Env, const std::string& N) { return RealPath(Env, N).empty(); }},
      {"FollowLinks", [](tFakeEnv& E) { E.FailReadLink(1, "link.dat"); },
       [](tEnv& Env, const std::string& N) {
         std::string Target;
         // Both names are eight characters long, so cutting the last eight leaves the folder with
         // its '/', to which the link's name is added.
         return FollowLinks(Env, N.substr(0, N.size() - 8) + "link.dat", &Target);
       }},
      {"open", [](tFakeEnv& E) { E.FailStat(1, "file.dat"); },
       [](tEnv& Env, const std::string& N) {
         tFile F;
         // The error code is looked at only once the open has failed, and a failed stat has to
         // surface as EIO.
         return F.OpenHost(Env, N, kAccessRead + kDenyNone) && F.Error() == EIO;
       }},
      {"Reserve", [](tFakeEnv& E) { E.FailAttributes(1, "file.dat"); },
       [](tEnv& Env, const std::string& N) {
         tFile F;  // space the file has already: its bytes stay as they are
         // True only if the open succeeds and Reserve then fails with EPERM; a failed open would
         // count as no failure and be caught by the armed check.
         return !F.OpenHost(Env, N, kAccessReadWrite + kDenyNone) && F.Reserve(3) && F.Error() == EPERM;
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Call);
    {
      // A new environment for each case keeps an armed fault from reaching the next one.
      tFakeEnv Env;
      EXPECT_FALSE(C.Failed(Env, Name));  // no fault armed: the call works
      C.Arm(Env);
      EXPECT_TRUE(C.Failed(Env, Name));
    }
    // The file is shared by all cases, so neither the working call nor the failing one may alter
    // its contents.
    EXPECT_EQ(ReadFileBytes(Name), "12345");
  }
}

}  // namespace

}  // namespace torv

namespace torv {

namespace {

// The process environment as the system shows it, and the fake's own, which
// shows only what a test sets.
TEST(EnvironmentVariableTest, RealAndFake) {
  // The last argument makes setenv replace a value inherited from the calling process.
  ASSERT_EQ(setenv("TORV_TEST_VARIABLE", "a value", 1), 0);
  std::string Value = "untouched";
  EXPECT_TRUE(PosixEnv().EnvironmentVariable("TORV_TEST_VARIABLE", &Value));
  EXPECT_EQ(Value, "a value");
  ASSERT_EQ(unsetenv("TORV_TEST_VARIABLE"), 0);
  // A marker value shows that a failed lookup leaves the caller's string as it was.
  Value = "untouched";
  EXPECT_FALSE(PosixEnv().EnvironmentVariable("TORV_TEST_VARIABLE", &Value));
  EXPECT_EQ(Value, "untouched");

  tFakeEnv Fake;
  // PATH is normally set in the real process, so a miss here shows that the fake does not pass the
  // question on.
  EXPECT_FALSE(Fake.EnvironmentVariable("PATH", &Value));
  Fake.SetEnvironmentVariable("PATH", "");
  EXPECT_TRUE(Fake.EnvironmentVariable("PATH", &Value));
  EXPECT_EQ(Value, "");
}

}  // namespace

}  // namespace torv
