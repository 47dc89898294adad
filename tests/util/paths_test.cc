// Tests of the file name parts: separators '/', '\' and ':' and the extension
// rules, including the cases where the directory part keeps its separator.
#include "util/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace torv {

namespace {

// The backslash before the name is dropped from the path unless that would change its meaning:
// "C:\x" keeps "C:\" and "\x" keeps "\". A slash or colon stays, so "a/b/c" gives "a/b/".
TEST(PathsTest, FileAndPathName) {
  struct Case {
    std::string P, File, Path;
  };
  const Case Cases[] = {
      {"file.txt", "file.txt", ""},
      {"a\\b\\c", "c", "a\\b"},
      {"a/b/c", "c", "a/b/"},
      {"C:\\x", "x", "C:\\"},
      {"C:x", "x", "C:"},
      {"\\x", "x", "\\"},
      {"/x", "x", "/"},
      {"dir\\", "", "dir"},
      {"C:\\fido\\mail\\", "", "C:\\fido\\mail"},
      {"a/b\\c", "c", "a/b"},
      {"", "", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.P);
    EXPECT_EQ(JustFileName(C.P), C.File);
    EXPECT_EQ(JustPathName(C.P), C.Path);
  }
  // A name part holds at most 64 characters; the other six of the 70 are cut.
  EXPECT_EQ(JustFileName("d\\" + std::string(70, 'n')).view(), std::string(64, 'n'));
}

TEST(PathsTest, BackSlash) {
  struct Case {
    std::string P, Added, Stripped;
  };
  // Nothing is added to an empty path or after '\', '/' or ':'. Stripping takes off one backslash
  // only, and leaves '/' alone.
  const Case Cases[] = {
      {"", "", ""},
      {"dir", "dir\\", "dir"},
      {"dir/", "dir/", "dir/"},
      {"dir\\", "dir\\", "dir"},
      {"C:", "C:", "C:"},
      {"dir\\\\", "dir\\\\", "dir\\"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.P);
    EXPECT_EQ(AddBackSlash(C.P), C.Added);
    EXPECT_EQ(StripBackSlash(C.P), C.Stripped);
  }
}

TEST(PathsTest, Extensions) {
  struct Case {
    std::string P;
    // The 1-based position of the last dot in the file name: 12 for "archive.tar.gz". A dot in the
    // directory part does not count.
    int Dot;  // 0: no extension
    std::string Ext, Forced, Name;
  };
  const Case Cases[] = {
      {"archive.tar.gz", 12, "gz", "archive.tar.sqd", "archive"},
      {"dir.d\\file", 0, "", "dir.d\\file.sqd", "file"},
      {"a.b.c", 4, "c", "a.b.sqd", "a"},
      {"dir\\base", 0, "", "dir\\base.sqd", "base"},
      {"base.", 5, "", "base.sqd", "base"},
      {"d.x\\f.msg", 6, "msg", "d.x\\f.sqd", "f"},
      {"", 0, "", "", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.P);
    // Starts at 0, so the cases without an extension pass whether HasExtension writes 0 or leaves
    // Dot as it was.
    int Dot = 0;
    EXPECT_EQ(HasExtension(C.P, &Dot), C.Dot != 0);
    EXPECT_EQ(Dot, C.Dot);
    EXPECT_EQ(JustExtension(C.P), C.Ext);
    EXPECT_EQ(ForceExtension(C.P, "sqd"), C.Forced);
    // The bare name ends at the first dot, unlike the extension, which starts at the last: "a.b.c"
    // gives "a" and "c".
    EXPECT_EQ(JustName(C.P), C.Name);
  }
}

}  // namespace

}  // namespace torv
