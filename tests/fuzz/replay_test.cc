// Every input a fuzz target once failed on, kept in tests/fuzz/replay/ as
// "<target>-<what it found>", run through its target again; and every seed of
// tests/fuzz/corpus/<target>/, so the targets stay sound without libFuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace torv {

namespace {

// Feeds stored files to the fuzz targets as ordinary tests and expects each run to return 0. Both
// tests list a directory with Files and pass its entries to RunInput, which loads the bytes and
// calls the target. The replay test finds the target by file name, the seed test goes through the
// target table. TORV_SOURCE_DIR must be set in the environment.
std::filesystem::path FuzzSourceDir() { return std::filesystem::path(std::getenv("TORV_SOURCE_DIR")) / "tests/fuzz"; }

std::string Bytes(const std::filesystem::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void RunInput(const tFuzzTarget& T, const std::filesystem::path& File) {
  SCOPED_TRACE(File.string());
  const std::string B = Bytes(File);
  EXPECT_EQ(T.Run(reinterpret_cast<const std::uint8_t*>(B.data()), B.size()), 0);
}

std::vector<std::filesystem::path> Files(const std::filesystem::path& Dir) {
  std::vector<std::filesystem::path> Out;
  std::error_code Ec;
  // With Ec, a directory that cannot be opened gives no entries instead of throwing; the callers
  // then fail on the empty list.
  for (const auto& E : std::filesystem::directory_iterator(Dir, Ec)) {
    if (E.is_regular_file() && E.path().filename() != "README") Out.push_back(E.path());
  }
  // Directory order is unspecified, so sorting keeps the run order repeatable.
  std::sort(Out.begin(), Out.end());
  return Out;
}

TEST(FuzzReplay, EveryFixedInputRunsCleanly) {
  const std::vector<std::filesystem::path> Inputs = Files(FuzzSourceDir() / "replay");
  ASSERT_FALSE(Inputs.empty());
  for (const std::filesystem::path& P : Inputs) {
    const std::string Name = P.filename().string();
    // "pkt-a-b" is cut at its first dash to "pkt"; a name without a dash is looked up whole.
    const tFuzzTarget* T = FindFuzzTarget(Name.substr(0, Name.find('-')));
    ASSERT_NE(T, nullptr) << Name << " names no target";
    RunInput(*T, P);
  }
}

TEST(FuzzReplay, EverySeedRunsCleanly) {
  for (const tFuzzTarget& T : FuzzTargets()) {
    const std::vector<std::filesystem::path> Seeds = Files(FuzzSourceDir() / "corpus" / std::string(T.Name));
    EXPECT_FALSE(Seeds.empty()) << T.Name << " has no seed corpus";
    for (const std::filesystem::path& P : Seeds) RunInput(T, P);
  }
}

}  // namespace

}  // namespace torv
