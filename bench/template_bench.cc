// Template expansion speed: a 200-line notice template whose area block runs
// over 2,000 areas (reported per area), and long texts full of macros and calls.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/env.h"
#include "template/macro_table.h"
#include "template/template.h"
#include "util/strings.h"

using namespace torv;

namespace {

constexpr int kAreas = 2000;
constexpr int kTemplateLines = 200;

// 200 lines: a header with directives and functions, a 12-line area block,
// comments and a footer.
std::string NoticeTemplate() {
  std::string T;
  int Lines = 0;
  auto Add = [&](const std::string& L) {
    T += L;
    T += "\r\n";
    ++Lines;
  };
  Add("; notice sent to downlinks");
  Add("@AddMac{@Sysop|Jane Doe|no}");
  Add("Hello, this is the area manager of @cDateStr @cTimeStr.");
  for (int I = 0; I < 90; ++I) {
    Add("Line " + std::string(IntToStr(I)) + " of the header: @Pad{RIGHT|.|30|@cTextMonth @cYear} ; a comment");
  }
  Add("The following areas are gone:");
  Add("@BeginArea");
  Add("  @Pad{RIGHT| |40|@AreaName} @Pad{LEFT| |8|@aDateStr}");
  Add("  @AreaDesc");
  Add("  killed at @aTimeStr on @aDay @aTextMonth @aYear");
  Add("; inside the block");
  Add("  @UpStr{@AreaName} / @LoStr{@AreaName}");
  Add("  @Trim{BOTH|  @AreaDesc  | }");
  Add("  @Num{,|1234567} @Size{5|123456789} @FromDec{255|16} @ToDec{ff|16}");
  Add("  @JustFileName{C:\\fido\\@AreaName.msg}");
  Add("  @Pad{CENTER|-|60|@AreaName}");
  Add("");
  Add("  number @AreaCount so far");
  Add("@EndArea");
  Add("That is @AreaCount areas in all.");
  while (Lines < kTemplateLines - 1) Add("Footer line with @Sysop and @@cSec escaped; comment");
  T += "-- @Sysop";
  return T;
}

std::vector<tAreaEntry> Areas() {
  std::vector<tAreaEntry> A;
  for (int I = 0; I < kAreas; ++I) {
    A.push_back({"RU.SOME.ECHO." + std::string(IntToStr(I)), "Description of echo number " + std::string(IntToStr(I)),
                 983783220 + I * 61});
  }
  return A;
}

void BM_NoticeTemplate(benchmark::State& State) {
  const std::string Source = NoticeTemplate();
  const std::vector<tAreaEntry> List = Areas();
  tTemplate T(CurrentEnv());
  std::size_t OutSize = 0;
  for (auto _ : State) {
    std::string Body = Source;
    T.Process(List, &Body);
    OutSize = Body.size();
    benchmark::DoNotOptimize(Body.data());
  }
  State.counters["output_bytes"] = static_cast<double>(OutSize);
  // Seconds per area, shown in the benchmark's time unit.
  State.counters["time_per_area"] =
      benchmark::Counter(static_cast<double>(kAreas), benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_NoticeTemplate)->Unit(benchmark::kMillisecond);

// A 64 KB text with 16,000 occurrences of one macro: one pass, no quadratic copying.
void BM_LongTextMacro(benchmark::State& State) {
  tMacroTable T(CurrentEnv());
  T.Define("@W", "word", false);
  std::string Source;
  while (Source.size() + 4 <= kLongTextMax) Source += "@W, ";
  for (auto _ : State) {
    std::string Text = Source;
    T.Expand(Text);
    benchmark::DoNotOptimize(Text.data());
  }
}
BENCHMARK(BM_LongTextMacro)->Unit(benchmark::kMicrosecond);

// A long text with the most calls one expansion takes.
void BM_LongTextCalls(benchmark::State& State) {
  tMacroTable T(CurrentEnv());
  std::string Source;
  for (int I = 0; I < kMaxCallsPerText; ++I) Source += "@UpStr{ab} x ";
  for (auto _ : State) {
    std::string Text = Source;
    T.Expand(Text);
    benchmark::DoNotOptimize(Text.data());
  }
}
BENCHMARK(BM_LongTextCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
