// RegMatch against std::regex_search and PCRE2's interpreter: ten AreaFix reply
// patterns over 100,000 mixed reply lines, all three without regard to case,
// every pattern compiled once outside the timed loop. Prints the time ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "regex/regex.h"

using namespace torv;

#ifdef TORV_HAVE_PCRE2
// Has to stand before the include: pcre2.h uses it to map the unsuffixed names to the 8-bit
// library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif

namespace {

// All three engines get these same strings, so a new pattern must mean the same in each syntax.
// Ten patterns over 100,000 lines make a million searches per iteration. Eight are anchored with
// ^; the other two can start anywhere in a line.
const std::vector<std::string>& Patterns() {
  static const std::vector<std::string> P = {
      "^Area (.*) not found",
      "^-(.*) .*not (linked|exist)",
      "^(.*) is not available",
      "Unknown area:? (.*)",
      "^-([^ ]+) +- +not linked",
      "^Area ([^ ]+) (doesn't|does not) exist",
      "^([^ ]+) +- +unknown area",
      "echo (.*) (removed|deleted)",
      "^\\*+ *([^ ]+) not found",
      "^Error: area (.*) is not on this system",
  };
  return P;
}

// A deterministic mix of the lines an AreaFix robot writes, greetings, quotes,
// tear lines and kludges.
const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> Lines = [] {
    // The fixed seed gives every run of the program the same lines, so times and match counts can
    // be compared between runs.
    std::mt19937 Rng(666);
    // One to three parts joined by dots. Draws that reduce to 0, 2, 6 and 15 give "RU.LINUX.HAM".
    // The 16 must equal the length of Parts.
    auto Tag = [&] {
      static const char* const Parts[] = {"RU", "SU", "FIDO", "NET", "TALK", "HUMOR", "LINUX", "SYSOP", "GENERAL",
                                          "ECHO", "LOCAL", "FILES", "NEWS", "TECH", "OS2", "HAM"};
      std::string T = Parts[Rng() % 16];
      for (int N = static_cast<int>(Rng() % 3); N > 0; --N) T += std::string(".") + Parts[Rng() % 16];
      return T;
    };
    auto Words = [&](int N) {
      static const char* const W[] = {"the", "your", "request", "has", "been", "processed", "please", "check",
                                      "area", "list", "link", "uplink", "system", "message", "with", "for"};
      std::string S;
      for (int I = 0; I < N; ++I) S += std::string(I ? " " : "") + W[Rng() % 16];
      return S;
    };
    std::vector<std::string> L;
    L.reserve(100000);
    while (L.size() < 100000) {
      // Cases 0 to 13 get about 5,000 lines each and the default about 30,000, so most lines match
      // nothing. Seven of the cases can match, case 5 with two patterns, which makes roughly
      // 40,000 matches per pass.
      switch (Rng() % 20) {
        case 0: L.push_back("Area " + Tag() + " not found"); break;
        case 1: L.push_back("-" + Tag() + " is not linked"); break;
        case 2: L.push_back("+" + Tag() + " linked"); break;
        case 3: L.push_back(Tag() + " - unknown area"); break;
        case 4: L.push_back("Area " + Tag() + " does not exist at this system"); break;
        case 5: L.push_back("-" + Tag() + "  -  not linked"); break;
        case 6: L.push_back("Hello " + Words(2) + ","); break;
        case 7: L.push_back(" > " + Words(9)); break;
        case 8: L.push_back("--- FastEcho 1.46"); break;
        case 9: L.push_back(" * Origin: " + Words(4) + " (2:5020/" + std::to_string(Rng() % 9999) + ")"); break;
        // The hex escape ends at the M only because M is no hex digit; a letter from A to F there
        // would be taken into it.
        case 10: L.push_back("\x01MSGID: 2:5020/" + std::to_string(Rng() % 9999) + " " + std::to_string(Rng())); break;
        // The capital E meets the "echo" pattern only because case is ignored.
        case 11: L.push_back("Echo " + Tag() + " removed from your links"); break;
        case 12: L.push_back("*** " + Tag() + " not found"); break;
        case 13: L.push_back(""); break;
        default: L.push_back(Words(3 + static_cast<int>(Rng() % 10))); break;
      }
    }
    return L;
  }();
  return Lines;
}

void BM_Torvane(benchmark::State& State) {
  const auto& P = Patterns();
  const auto& C = Corpus();
  // One untimed call per pattern gets compilation out of the way, as the other two benchmarks do
  // by compiling ahead of their loops.
  for (const auto& Pat : P) (void)RegMatch(Pat, "warm the cache", false);
  std::size_t Matches = 0;
  for (auto _ : State) {
    // Reset on each pass, so the counter shows the matches of one pass whatever the iteration
    // count. Different counters between engines mean that they disagree on some line.
    Matches = 0;
    for (const auto& Line : C)
      for (const auto& Pat : P) Matches += RegMatch(Pat, Line, false);
    benchmark::DoNotOptimize(Matches);
  }
  State.counters["matches"] = static_cast<double>(Matches);
}
BENCHMARK(BM_Torvane)->Unit(benchmark::kMillisecond);

void BM_StdRegex(benchmark::State& State) {
  std::vector<std::regex> Re;
  for (const auto& Pat : Patterns()) Re.emplace_back(Pat, std::regex::ECMAScript | std::regex::icase);
  const auto& C = Corpus();
  std::size_t Matches = 0;
  for (auto _ : State) {
    Matches = 0;
    for (const auto& Line : C)
      for (const auto& R : Re) Matches += std::regex_search(Line, R);
    benchmark::DoNotOptimize(Matches);
  }
  State.counters["matches"] = static_cast<double>(Matches);
}
BENCHMARK(BM_StdRegex)->Unit(benchmark::kMillisecond);

#ifdef TORV_HAVE_PCRE2
void BM_Pcre2(benchmark::State& State) {
  std::vector<pcre2_code*> Code;
  for (const auto& Pat : Patterns()) {
    int Err = 0;
    PCRE2_SIZE Off = 0;
    // No JIT compilation follows, so pcre2_match runs the interpreter.
    Code.push_back(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pat.c_str()), PCRE2_ZERO_TERMINATED, PCRE2_CASELESS,
                                 &Err, &Off, nullptr));
  }
  // Room for the whole match and 31 groups, reused by every call. pcre2_match returns 0 when a
  // match has more groups than fit, and the "> 0" below would then not count it.
  pcre2_match_data* Data = pcre2_match_data_create(32, nullptr);
  const auto& C = Corpus();
  std::size_t Matches = 0;
  for (auto _ : State) {
    Matches = 0;
    for (const auto& Line : C)
      for (pcre2_code* Re : Code)
        Matches += pcre2_match(Re, reinterpret_cast<PCRE2_SPTR>(Line.data()), Line.size(), 0, 0, Data, nullptr) > 0;
    benchmark::DoNotOptimize(Matches);
  }
  State.counters["matches"] = static_cast<double>(Matches);
  pcre2_match_data_free(Data);
  for (pcre2_code* Re : Code) pcre2_code_free(Re);
}
BENCHMARK(BM_Pcre2)->Unit(benchmark::kMillisecond);
#endif

// Prints the usual table, then how this engine compares with the other two.
class tRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs) {
      // Aggregate rows and runs without iterations are left out, and a repeated benchmark keeps
      // its last time. The times are CPU time per iteration in the benchmark's unit, which is
      // milliseconds for all three, so the unit cancels in the ratio.
      if (R.run_type == Run::RT_Iteration && R.iterations > 0) Times[R.run_name.function_name] = R.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(Runs);
  }
  // Call it after the benchmarks have run, as ReportRuns fills Times. It prints nothing when
  // BM_Torvane was filtered out.
  void Summary() const {
    auto Ours = Times.find("BM_Torvane");
    if (Ours == Times.end() || Ours->second <= 0) return;
    struct {
      const char* Name;
      // The least acceptable ratio of the other engine's time to ours. At 100 ms for BM_Torvane,
      // 600 ms for BM_StdRegex gives 6.00 and meets 5.0, while 40 ms for BM_Pcre2 gives 0.40 and
      // misses 0.5.
      double Goal;
    } const Others[] = {{"BM_StdRegex", 5.0}, {"BM_Pcre2", 0.5}};
    for (const auto& O : Others) {
      auto It = Times.find(O.Name);
      if (It == Times.end()) {
        std::printf("time %s / time BM_Torvane: not measured (%s)\n", O.Name,
                    std::string(O.Name) == "BM_Pcre2" ? "built without the PCRE2 library" : "not run");
        continue;
      }
      double Ratio = It->second / Ours->second;
      std::printf("time %s / time BM_Torvane = %.2f (goal: at least %.1f) %s\n", O.Name, Ratio, O.Goal,
                  Ratio >= O.Goal ? "met" : "MISSED");
    }
  }

 private:
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken its own flags out of argv, so whatever is left besides the
  // program name is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.Summary();
  RegClearCache();
  benchmark::Shutdown();
  return 0;
}
