// Installing and packaging as the README says: cmake --install under a prefix
// of one's choice, and cpack's Debian package unpacked with dpkg-deb -x (no
// system install); in both places the files land where they should, and the
// torv there runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_torv.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

constexpr const char* kDpkgDeb = "/usr/bin/dpkg-deb";

// The files an installation holds, relative to its prefix.
const char* const kInstalled[] = {
    "bin/torv",
    "share/man/man1/torv.1",
    "share/man/man5/torv.ctl.5",
    "share/doc/torv/examples/torv.ctl",
    "share/doc/torv/examples/templates/notify.tpl",
    "share/doc/torv/examples/templates/notifyarea.tpl",
    "share/doc/torv/examples/templates/rules.txt",
};

std::string Trimmed(std::string S) {
  while (!S.empty() && (S.back() == '\n' || S.back() == ' ')) S.pop_back();
  return S;
}

// The installed torv with no arguments: banner and usage, exit code 1.
void CheckRunsBare(const std::string& Torv, const std::string& WorkDir) {
  tRunResult R = RunProgram(Torv, {}, WorkDir);
  EXPECT_EQ(R.ExitCode, 1) << R.Output;
  EXPECT_NE(R.Output.find("Torvane v0.7\r\n"), std::string::npos) << R.Output;
  EXPECT_NE(R.Output.find("usage: torv.exe [/scan] [/killpassive] [/rename]\r\n"), std::string::npos) << R.Output;
}

void CheckTree(const std::string& Prefix) {
  for (const char* F : kInstalled) {
    const std::string Path = Prefix + "/" + F;
    EXPECT_TRUE(std::filesystem::is_regular_file(Path)) << Path;
  }
  // The pages and examples are the ones of the source tree.
  const char* Src = std::getenv("TORV_SOURCE_DIR");
  ASSERT_NE(Src, nullptr);
  EXPECT_EQ(GetFile(Prefix + "/share/man/man5/torv.ctl.5"), GetFile(std::string(Src) + "/doc/torv.ctl.5"));
  EXPECT_EQ(GetFile(Prefix + "/share/doc/torv/examples/torv.ctl"), GetFile(std::string(Src) + "/examples/torv.ctl"));
}

TEST(PackageTest, InstallsUnderAPrefix) {
  tScratchDir Dir;
  const std::string Prefix = Dir / "prefix";
  tRunResult R = RunProgram(TORV_CMAKE_COMMAND, {"--install", BuildDir(), "--prefix", Prefix}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  CheckTree(Prefix);
  CheckRunsBare(Prefix + "/bin/torv", Dir.Path());
}

TEST(PackageTest, BuildsADebianPackageThatUnpacksAndRuns) {
  if (!std::filesystem::exists(kDpkgDeb) || std::system("command -v dpkg-shlibdeps >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "dpkg-dev is not installed (.ci/run installs it)";
  }
  tScratchDir Dir;
  tRunResult R = RunProgram(TORV_CPACK_COMMAND,
                            {"-G", "DEB", "--config", BuildDir() + "/CPackConfig.cmake", "-B", Dir / "out"},
                            Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  const std::string Arch = Trimmed(RunProgram("/usr/bin/dpkg", {"--print-architecture"}, Dir.Path()).Output);
  ASSERT_FALSE(Arch.empty());
  const std::string Deb = Dir / ("out/torvane_0.7.666_" + Arch + ".deb");
  ASSERT_TRUE(std::filesystem::is_regular_file(Deb)) << R.Output;

  struct tField {
    const char* Name;
    std::string Expected;  // the whole value, or a part of it when Part
    bool Part;
  };
  const tField Fields[] = {
      {"Package", "torvane", false},
      {"Version", "0.7.666", false},
      {"Architecture", Arch, false},
      {"Depends", "libc6", true},
      {"Depends", "libstdc++6", true},
      {"Description", "FastEcho", true},
      {"Maintainer", "@", true},
  };
  for (const tField& F : Fields) {
    SCOPED_TRACE(F.Name);
    const std::string Value = Trimmed(RunProgram(kDpkgDeb, {"-f", Deb, F.Name}, Dir.Path()).Output);
    if (F.Part) {
      EXPECT_NE(Value.find(F.Expected), std::string::npos) << Value;
    } else {
      EXPECT_EQ(Value, F.Expected);
    }
  }

  const std::string Root = Dir / "root";
  R = RunProgram(kDpkgDeb, {"-x", Deb, Root}, Dir.Path());
  ASSERT_EQ(R.ExitCode, 0) << R.Output;
  CheckTree(Root + "/usr");
  CheckRunsBare(Root + "/usr/bin/torv", Dir.Path());
}

}  // namespace

}  // namespace torv
