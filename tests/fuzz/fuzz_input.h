// What the fuzz targets share: an input cut into several files, the scratch
// directory of the process those files go to, and the checks a target makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torv {

// Between the files one input stands for (in the seed corpora and the
// dictionaries as well).
inline constexpr std::string_view kFuzzPartSeparator = "--8<--";

// Input cut at every separator; there are always Parts pieces, the missing
// ones empty and anything after the last separator kept in the last piece.
std::vector<std::string_view> SplitFuzzInput(std::string_view Input, std::size_t Parts);
// The inverse, for the corpus generator.
std::string JoinFuzzParts(const std::vector<std::string>& Parts);

// A directory of this process, made on first use under $TMPDIR (or /dev/shm,
// or /tmp) and removed at exit; the working directory while targets run.
// Targets name their files relative to it, so the code under test never sees
// the directory's (random) name.
const std::string& FuzzDir();
// The start of every input: FuzzDir() emptied, the local clock fixed at
// 2024-03-05 10:20:30 and the random source seeded, so an input always takes
// the same paths (and libFuzzer's runs from a fixed seed are the same).
void BeginFuzzInput();
// Writes Bytes as the file Name of FuzzDir() (directories made as needed);
// Name again, for the call that opens it.
std::string PutFuzzFile(std::string_view Name, std::string_view Bytes);
// The whole file, or "<missing>" when it cannot be read.
std::string FuzzFileBytes(std::string_view Name);

// A property the target checks: on failure the message goes to standard error
// and the process aborts, which libFuzzer and the replay test report.
void FuzzCheck(bool Holds, const char* What);

// One target: a name (also its corpus and dictionary name) and its entry.
struct tFuzzTarget {
  std::string_view Name;
  int (*Run)(const std::uint8_t* Data, std::size_t Size);
};
// Every target; null for a name that is none of them.
std::span<const tFuzzTarget> FuzzTargets();
const tFuzzTarget* FindFuzzTarget(std::string_view Name);

// The entries, one per file in targets/.
int FuzzControlFile(const std::uint8_t* Data, std::size_t Size);
int FuzzFastEchoConfig(const std::uint8_t* Data, std::size_t Size);
int FuzzDatabase(const std::uint8_t* Data, std::size_t Size);
int FuzzMsgDirBase(const std::uint8_t* Data, std::size_t Size);
int FuzzSquishBase(const std::uint8_t* Data, std::size_t Size);
int FuzzJamBase(const std::uint8_t* Data, std::size_t Size);
int FuzzPktBase(const std::uint8_t* Data, std::size_t Size);
int FuzzBaseWrite(const std::uint8_t* Data, std::size_t Size);
int FuzzStoredText(const std::uint8_t* Data, std::size_t Size);
int FuzzTemplate(const std::uint8_t* Data, std::size_t Size);
int FuzzRegex(const std::uint8_t* Data, std::size_t Size);
int FuzzJournal(const std::uint8_t* Data, std::size_t Size);
int FuzzAreaSeen(const std::uint8_t* Data, std::size_t Size);
int FuzzFastEchoConfigText(const std::uint8_t* Data, std::size_t Size);
int FuzzStartupRepair(const std::uint8_t* Data, std::size_t Size);
int FuzzFidoConfig(const std::uint8_t* Data, std::size_t Size);

}  // namespace torv
