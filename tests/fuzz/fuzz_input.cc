// The shared pieces of the fuzz targets, and the table of targets.
#include "fuzz/fuzz_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/random.h"
#include "support/fake_env.h"

namespace torv {

namespace {

// Looks targets up by name and gives them repeatable surroundings to run in. BeginFuzzInput()
// empties the process's directory and resets clock and random source, PutFuzzFile() lays down
// pieces such as SplitFuzzInput() cuts, and FuzzCheck() ends the process when a property fails.
// FuzzDir() ties these together: its first call makes the directory and changes into it, which is
// why names relative to it work afterwards.
const tFuzzTarget kTargets[] = {
    {"ctl", FuzzControlFile},     {"fecfg", FuzzFastEchoConfig}, {"database", FuzzDatabase},
    {"msgdir", FuzzMsgDirBase},   {"squish", FuzzSquishBase},    {"jam", FuzzJamBase},
    {"pkt", FuzzPktBase},         {"basewrite", FuzzBaseWrite},  {"text", FuzzStoredText},
    {"template", FuzzTemplate},   {"regex", FuzzRegex},          {"journal", FuzzJournal},
    {"fecfgtext", FuzzFastEchoConfigText}, {"repair", FuzzStartupRepair}, {"seen", FuzzAreaSeen},
    {"fidoconfig", FuzzFidoConfig},
};

std::string MakeFuzzDir() {
  std::string Base;
  if (const char* T = std::getenv("TMPDIR"); T != nullptr && *T != '\0') {
    Base = T;
  } else {
    std::error_code Ec;
    Base = std::filesystem::is_directory("/dev/shm", Ec) ? "/dev/shm" : "/tmp";
  }
  std::string Tmpl = Base + "/torv-fuzz-XXXXXX";
  // mkdtemp writes the real name over the X's in place, so Tmpl is the finished path after the
  // call.
  if (mkdtemp(Tmpl.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a directory from %s\n", Tmpl.c_str());
    std::abort();
  }
  if (chdir(Tmpl.c_str()) != 0) std::abort();
  return Tmpl;
}

void RemoveFuzzDir() {
  std::error_code Ec;
  std::filesystem::remove_all(FuzzDir(), Ec);
}

}  // namespace

std::vector<std::string_view> SplitFuzzInput(std::string_view Input, std::size_t Parts) {
  std::vector<std::string_view> Out;
  // Stops one short of Parts and leaves the rest for the last piece: a--8<--b--8<--c cut into 2
  // gives a and b--8<--c. The pieces are views, so the input's bytes must outlive them.
  while (Out.size() + 1 < Parts) {
    const std::size_t At = Input.find(kFuzzPartSeparator);
    if (At == std::string_view::npos) break;
    Out.push_back(Input.substr(0, At));
    Input.remove_prefix(At + kFuzzPartSeparator.size());
  }
  Out.push_back(Input);
  Out.resize(Parts);
  return Out;
}

std::string JoinFuzzParts(const std::vector<std::string>& Parts) {
  std::string Out;
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    if (I > 0) Out += kFuzzPartSeparator;
    Out += Parts[I];
  }
  return Out;
}

const std::string& FuzzDir() {
  static const std::string Dir = MakeFuzzDir();
  // Registered once Dir is made, so it runs before Dir is destroyed.
  [[maybe_unused]] static const bool Removed = std::atexit(RemoveFuzzDir) == 0;
  return Dir;
}

void BeginFuzzInput() {
  std::error_code Ec;
  for (const auto& E : std::filesystem::directory_iterator(FuzzDir(), Ec)) std::filesystem::remove_all(E.path(), Ec);
  // Every input sees the same clock: the real one would make runs differ.
  static tFakeEnv Env;
  // Static, so the fake environment is installed once and stays; the time and the seed are set
  // again for every input.
  static const tScopedEnv Installed(Env);
  Env.SetLocalNow(tLocalTime{2024, 3, 5, 10, 20, 30, 0});
  RandomSeed(1);
}

std::string PutFuzzFile(std::string_view Name, std::string_view Bytes) {
  const std::string Path = FuzzDir() + "/" + std::string(Name);
  std::error_code Ec;
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), Ec);
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  // Without the flush a full disk could go unnoticed, as the bytes may still sit in the stream's
  // buffer.
  FuzzCheck(static_cast<bool>(Out.flush()), "the input's file could be written");
  return std::string(Name);
}

std::string FuzzFileBytes(std::string_view Name) {
  std::ifstream In(FuzzDir() + "/" + std::string(Name), std::ios::binary);
  // Keeps a missing file apart from an empty one, which gives an empty string.
  if (!In) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void FuzzCheck(bool Holds, const char* What) {
  if (Holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", What);
  std::abort();
}

std::span<const tFuzzTarget> FuzzTargets() { return kTargets; }

const tFuzzTarget* FindFuzzTarget(std::string_view Name) {
  for (const tFuzzTarget& T : kTargets) {
    // Points into the static table, so a caller may keep it for the life of the process.
    if (T.Name == Name) return &T;
  }
  return nullptr;
}

}  // namespace torv
