// The matcher on the scan's workload: 100,000 lines of AreaFix replies (cp866
// text, at most 255 bytes, no empty lines: the scan skips those), each matched
// against ten MatchStr patterns without regard to case, the first pattern that
// matches giving the area tag through its template "\0". The same job is done
// by this engine (tRegExp::Execute and Substitute, as the scan calls them), by
// PCRE2's JIT and interpreter and by RE2 (Latin-1, so the cp866 bytes are single
// characters), and by std::regex; every pattern is compiled once outside the
// timed loop. The engines take turns, round after round (--rounds=N, default
// 5), and the program prints the median of the per-round ratios. PCRE2 and RE2
// are yardsticks only and linked where present; the tool never links them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "regex/reg_exp.h"
#include "regex/regex.h"

using namespace torv;

#ifdef TORV_HAVE_PCRE2
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#endif
#ifdef TORV_HAVE_RE2
#include <re2/re2.h>
#endif

namespace {

// The seven patterns of examples/torv.ctl, then three wordings other robots
// use that are neither anchored nor start with a literal the search can skip to.
const std::vector<std::string>& Patterns() {
  static const std::vector<std::string> P = {
      "^ *-([^ :]+): *unknown area",
      "^ *-([^ :]+): *no such area",
      "^ *Area ([^ ]+) not found",
      "^ *Unknown area:? +([^ ]+)",
      "^ *([^ ]+) is not linked",
      "^ *([^ ]+) +- +no such area",
      "^ *Area ([^ ]+) removed",
      "echo (.*) (removed|deleted)",
      "(.*) is not available",
      "^\\*+ *([^ ]+) not found",
  };
  return P;
}
constexpr const char* kTemplate = "\\0";

// cp866 words: Russian greetings and explanations as the robots of the Russian
// FidoNet write them.
const char* const kCyrillic[] = {
    "\x8F\xE0\xA8\xA2\xA5\xE2",                          // Привет
    "\x8E\xA1\xAB\xA0\xE1\xE2\xEC",                      // Область
    "\xAD\xA5 \xAD\xA0\xA9\xA4\xA5\xAD\xA0",             // не найдена
    "\xED\xE5\xAE\xAA\xAE\xAD\xE4\xA5\xE0\xA5\xAD\xE6\xA8\xEF",  // эхоконференция
    "\xAF\xAE\xA4\xAA\xAB\xEE\xE7\xA5\xAD\xA0",          // подключена
    "\xAE\xE2\xAA\xAB\xEE\xE7\xA5\xAD\xA0",              // отключена
    "\x91\xAF\xA8\xE1\xAE\xAA",                          // Список
    "\xA7\xA0\xAF\xE0\xAE\xE1",                          // запрос
};

// Replies as an AreaFix robot writes them: a greeting, the results of the
// request (most of them areas linked or unlinked, some gone in one of the
// wordings above), the quoted request, often an area list, the tear line,
// origin and kludges.
const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> Lines = [] {
    std::mt19937 Rng(666);
    auto Pick = [&](int N) { return static_cast<int>(Rng() % static_cast<unsigned>(N)); };
    auto Tag = [&] {
      static const char* const Parts[] = {"RU", "SU", "FIDO", "NET", "TALK", "HUMOR", "LINUX", "SYSOP", "GENERAL",
                                          "ECHO", "LOCAL", "FILES", "NEWS", "TECH", "OS2", "HAM"};
      std::string T = Parts[Pick(16)];
      for (int N = 1 + Pick(3); N > 0; --N) T += std::string(".") + Parts[Pick(16)];
      return T;
    };
    auto Words = [&](int N) {
      static const char* const W[] = {"the", "your", "request", "has", "been", "processed", "please", "check",
                                      "area", "list", "link", "uplink", "system", "message", "with", "for"};
      std::string S;
      for (int I = 0; I < N; ++I) {
        if (I) S += ' ';
        S += Pick(4) == 0 ? kCyrillic[Pick(8)] : W[Pick(16)];
      }
      return S;
    };
    auto Pad = [](std::string S, std::size_t W) {
      if (S.size() < W) S.append(W - S.size(), ' ');
      return S;
    };
    std::vector<std::string> L;
    L.reserve(100000 + 100);
    while (L.size() < 100000) {
      L.push_back(Pick(2) ? "Hello Sysop!" : std::string(kCyrillic[0]) + ", Sysop!");
      L.push_back("Your AreaFix request has been processed:");
      for (int N = 3 + Pick(15); N > 0; --N) {
        const std::string T = Tag();
        switch (Pick(24)) {
          case 0: L.push_back("-" + T + ": unknown area"); break;
          case 1: L.push_back("   -" + T + ": no such area"); break;
          case 2: L.push_back("Area " + T + " not found"); break;
          case 3: L.push_back("Unknown area: " + T); break;
          case 4: L.push_back(T + " is not linked"); break;
          case 5: L.push_back(T + " - no such area here"); break;
          case 6: L.push_back("Area " + T + " removed by the uplink"); break;
          case 7: L.push_back("Echo " + T + " removed from your links"); break;
          case 8: L.push_back(T + " is not available at this system"); break;
          case 9: L.push_back("*** " + T + " not found"); break;
          case 10: L.push_back("-" + T + ": unlinked"); break;
          case 11: L.push_back("Area " + T + " " + kCyrillic[2]); break;
          default: L.push_back("+" + T + ": linked"); break;
        }
      }
      L.push_back(Words(4 + Pick(6)) + ".");
      L.push_back("Original message:");
      for (int N = 1 + Pick(4); N > 0; --N) L.push_back(" > " + std::string(Pick(2) ? "+" : "-") + Tag());
      if (Pick(3) == 0) {
        L.push_back(std::string(kCyrillic[6]) + " " + kCyrillic[3] + ":");
        for (int N = 10 + Pick(40); N > 0; --N)
          L.push_back((Pick(2) ? "  " : "") + Pad(Tag(), 24) + (Pick(3) ? Words(2 + Pick(5)) : kCyrillic[3]));
      }
      L.push_back("--- FastEcho 1.46");
      L.push_back(" * Origin: " + Words(3) + " (2:5020/" + std::to_string(Pick(9999)) + ")");
      L.push_back("\x01MSGID: 2:5020/" + std::to_string(Pick(9999)) + " " + std::to_string(Rng()));
      L.push_back("\x01Via FastEcho 1.46 2:5020/" + std::to_string(Pick(9999)) + " " + std::to_string(Rng()));
    }
    L.resize(100000);
    for (std::string& S : L)
      if (S.size() > 255) S.resize(255);
    return L;
  }();
  return Lines;
}

// The outcome every engine must reach: the number of lines some pattern
// matched and the total length of the tags they gave.
struct tTally {
  std::size_t Kills = 0;
  std::size_t TagBytes = 0;
};

void Report(benchmark::State& State, const tTally& T) {
  State.counters["kills"] = static_cast<double>(T.Kills);
  State.counters["tag_bytes"] = static_cast<double>(T.TagBytes);
}

void BM_Torvane(benchmark::State& State) {
  std::vector<std::unique_ptr<tRegExp>> Re;
  for (const auto& Pat : Patterns()) Re.push_back(std::make_unique<tRegExp>(Pat.c_str()));
  const auto& C = Corpus();
  tTally T;
  char Tag[256];
  for (auto _ : State) {
    T = {};
    for (const auto& Line : C) {
      for (const auto& R : Re) {
        if (R->Execute(std::string_view(Line), false) != rrMatch) continue;
        if (R->Substitute(kTemplate, Tag, sizeof Tag)) Tag[0] = '\0';
        ++T.Kills;
        T.TagBytes += std::strlen(Tag);
        break;
      }
    }
    benchmark::DoNotOptimize(T);
  }
  Report(State, T);
}

void BM_StdRegex(benchmark::State& State) {
  std::vector<std::regex> Re;
  for (const auto& Pat : Patterns()) Re.emplace_back(Pat, std::regex::ECMAScript | std::regex::icase);
  const auto& C = Corpus();
  tTally T;
  std::smatch M;
  for (auto _ : State) {
    T = {};
    for (const auto& Line : C) {
      for (const auto& R : Re) {
        if (!std::regex_search(Line, M, R)) continue;
        ++T.Kills;
        T.TagBytes += static_cast<std::size_t>(M.length(1));
        break;
      }
    }
    benchmark::DoNotOptimize(T);
  }
  Report(State, T);
}

#ifdef TORV_HAVE_PCRE2
template <bool Jit>
void BM_Pcre2(benchmark::State& State) {
  std::vector<pcre2_code*> Code;
  for (const auto& Pat : Patterns()) {
    int Err = 0;
    PCRE2_SIZE Off = 0;
    Code.push_back(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pat.c_str()), PCRE2_ZERO_TERMINATED, PCRE2_CASELESS,
                                 &Err, &Off, nullptr));
    if (Jit && pcre2_jit_compile(Code.back(), PCRE2_JIT_COMPLETE) != 0) {
      State.SkipWithError("PCRE2 without JIT support");
      return;
    }
  }
  pcre2_match_data* Data = pcre2_match_data_create(32, nullptr);
  const auto& C = Corpus();
  tTally T;
  char Tag[256];
  for (auto _ : State) {
    T = {};
    for (const auto& Line : C) {
      auto S = reinterpret_cast<PCRE2_SPTR>(Line.data());
      for (pcre2_code* Re : Code) {
        int Rc = Jit ? pcre2_jit_match(Re, S, Line.size(), 0, 0, Data, nullptr)
                     : pcre2_match(Re, S, Line.size(), 0, 0, Data, nullptr);
        if (Rc <= 0) continue;
        const PCRE2_SIZE* V = pcre2_get_ovector_pointer(Data);
        std::size_t N = V[2] == PCRE2_UNSET ? 0 : V[3] - V[2];
        if (N > 0) std::memcpy(Tag, Line.data() + V[2], N);
        Tag[N] = '\0';
        ++T.Kills;
        T.TagBytes += N;
        break;
      }
    }
    benchmark::DoNotOptimize(T);
  }
  Report(State, T);
  pcre2_match_data_free(Data);
  for (pcre2_code* Re : Code) pcre2_code_free(Re);
}
#endif

#ifdef TORV_HAVE_RE2
void BM_Re2(benchmark::State& State) {
  RE2::Options O;
  O.set_encoding(RE2::Options::EncodingLatin1);
  O.set_case_sensitive(false);
  O.set_log_errors(false);
  std::vector<std::unique_ptr<RE2>> Re;
  for (const auto& Pat : Patterns()) Re.push_back(std::make_unique<RE2>(Pat, O));
  const auto& C = Corpus();
  tTally T;
  char Tag[256];
  for (auto _ : State) {
    T = {};
    for (const auto& Line : C) {
      for (const auto& R : Re) {
        re2::StringPiece Group;
        if (!RE2::PartialMatch(Line, *R, &Group)) continue;
        if (!Group.empty()) std::memcpy(Tag, Group.data(), Group.size());
        Tag[Group.size()] = '\0';
        ++T.Kills;
        T.TagBytes += Group.size();
        break;
      }
    }
    benchmark::DoNotOptimize(T);
  }
  Report(State, T);
}
#endif

// Keeps the real time of every run per engine and the tallies; prints the
// usual table as it goes.
class tRatioReporter : public benchmark::ConsoleReporter {
 public:
  tRatioReporter() : ConsoleReporter(OO_Tabular) {}  // no colours: bench/run reads the lines
  void ReportRuns(const std::vector<Run>& Runs) override {
    for (const Run& R : Runs) {
      if (R.run_type != Run::RT_Iteration || R.iterations == 0 || R.error_occurred) continue;
      std::string Name = R.run_name.function_name;
      Times[Name].push_back(R.GetAdjustedRealTime());
      auto K = R.counters.find("kills");
      auto B = R.counters.find("tag_bytes");
      if (K != R.counters.end() && B != R.counters.end())
        Tallies[Name] = std::to_string(static_cast<long long>(K->second.value)) + " kills, " +
                        std::to_string(static_cast<long long>(B->second.value)) + " tag bytes";
    }
    ConsoleReporter::ReportRuns(Runs);
  }

  // The median over the rounds of (time of Other / time of ours) in the same round.
  void Summary() const {
    auto Ours = Times.find("BM_Torvane");
    if (Ours == Times.end()) return;
    struct {
      const char* Name;
      const char* Goal;  // what the ratio should reach, or null
      double AtMost;     // ours / theirs at most this
    } const Others[] = {{"BM_Pcre2Jit", "at most 1.5", 1.5},
                        {"BM_Re2", "at most 1.0", 1.0},
                        {"BM_Pcre2", nullptr, 0},
                        {"BM_StdRegex", nullptr, 0}};
    std::printf("matcher workload: %zu lines x %zu patterns; BM_Torvane: %s\n", Corpus().size(), Patterns().size(),
                Tally("BM_Torvane").c_str());
    for (const auto& O : Others) {
      auto It = Times.find(O.Name);
      if (It == Times.end()) {
        std::printf("time BM_Torvane / time %s: not measured (not run, or built without it)\n", O.Name);
        continue;
      }
      std::vector<double> Ratios;
      for (std::size_t I = 0; I < It->second.size() && I < Ours->second.size(); ++I)
        Ratios.push_back(Ours->second[I] / It->second[I]);
      std::sort(Ratios.begin(), Ratios.end());
      const double Median = Ratios.empty() ? 0 : Ratios[Ratios.size() / 2];
      const bool Same = Tally(O.Name) == Tally("BM_Torvane");
      std::printf("time BM_Torvane / time %s = %.2f (median of %zu rounds, %.2f..%.2f)%s%s%s\n", O.Name, Median,
                  Ratios.size(), Ratios.empty() ? 0 : Ratios.front(), Ratios.empty() ? 0 : Ratios.back(),
                  O.Goal ? (std::string(" goal: ") + O.Goal).c_str() : "",
                  O.Goal ? (Median <= O.AtMost ? " met" : " MISSED") : "",
                  Same ? "" : ("; DIFFERENT RESULT: " + Tally(O.Name)).c_str());
    }
  }

 private:
  std::string Tally(const std::string& Name) const {
    auto It = Tallies.find(Name);
    return It == Tallies.end() ? "?" : It->second;
  }
  std::map<std::string, std::vector<double>> Times;
  std::map<std::string, std::string> Tallies;
};

}  // namespace

int main(int argc, char** argv) {
  int Rounds = 5;
  bool Slow = true;  // std::regex and the PCRE2 interpreter too
  int Kept = 1;
  for (int I = 1; I < argc; ++I) {
    if (std::strncmp(argv[I], "--rounds=", 9) == 0) {
      Rounds = std::max(1, std::atoi(argv[I] + 9));
    } else if (std::strcmp(argv[I], "--fast-only") == 0) {
      Slow = false;
    } else {
      argv[Kept++] = argv[I];
    }
  }
  argc = Kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  (void)Corpus();
  for (int R = 0; R < Rounds; ++R) {
    benchmark::RegisterBenchmark("BM_Torvane", BM_Torvane)->Unit(benchmark::kMillisecond);
#ifdef TORV_HAVE_PCRE2
    benchmark::RegisterBenchmark("BM_Pcre2Jit", BM_Pcre2<true>)->Unit(benchmark::kMillisecond);
#endif
#ifdef TORV_HAVE_RE2
    benchmark::RegisterBenchmark("BM_Re2", BM_Re2)->Unit(benchmark::kMillisecond);
#endif
    if (Slow) {
#ifdef TORV_HAVE_PCRE2
      benchmark::RegisterBenchmark("BM_Pcre2", BM_Pcre2<false>)->Unit(benchmark::kMillisecond);
#endif
      if (R == 0) benchmark::RegisterBenchmark("BM_StdRegex", BM_StdRegex)->Unit(benchmark::kMillisecond);
    }
  }
  tRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.Summary();
  RegClearCache();
  benchmark::Shutdown();
  return 0;
}
