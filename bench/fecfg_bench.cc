// Speed of the fastecho.cfg model on configurations of FastEcho's own size
// (4,096 areas, 1,024 nodes) and beyond: loading, storing, a name lookup of every
// area, and the /killpassive pattern (a walk that looks each area up and removes
// half of them), which must grow linearly with the number of areas.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "fecfg/fastecho_config.h"
#include "fecfg_writer.h"
#include "platform/env.h"

using namespace torv;

namespace {

// A generated system: every second area passive, each node linked to a
// sixteenth of the areas. Written once per size to a temporary file.
const std::string& ConfigFile(int Areas) {
  static std::map<int, std::string> Files;
  auto It = Files.find(Areas);
  if (It != Files.end()) return It->second;
  tFeCfgDesc D;
  D.MaxAreas = static_cast<std::uint16_t>(Areas < 4096 ? 4096 : Areas);
  D.MaxNodes = 1024;
  D.Seed = 1;
  tFeBlockDesc Akas;
  Akas.Type = 7;
  Akas.Akas = {{{2, 5020, 1, 0}, "fidonet"}};
  D.Blocks.push_back(Akas);
  for (int A = 0; A < Areas; ++A) {
    tFeAreaDesc Area;
    Area.Name = "RU.AREA." + std::to_string(A);
    Area.Passive = A % 2 == 1;
    Area.Path = "C:\\FE\\JAM\\A" + std::to_string(A);
    D.Areas.push_back(Area);
  }
  for (int N = 0; N < 1024; ++N) {
    tFeNodeDesc Node;
    Node.Addr = {2, 5020, static_cast<std::uint16_t>(N + 2), 0};
    for (int A = N % 16; A < Areas; A += 16) Node.Links.push_back(D.Areas[static_cast<std::size_t>(A)].Name);
    D.Nodes.push_back(Node);
  }
  char Name[] = "/tmp/torv_fecfg_bench_XXXXXX";
  int Fd = mkstemp(Name);
  if (Fd >= 0) close(Fd);
  std::string Error;
  if (Fd < 0 || WriteFeCfg(Name, D, &Error)) std::fprintf(stderr, "cannot write %s: %s\n", Name, Error.c_str());
  std::atexit([] {
    for (auto& [Count, Path] : Files) std::remove(Path.c_str());
  });
  return Files[Areas] = Name;
}

void BM_Load(benchmark::State& State) {
  const std::string& File = ConfigFile(static_cast<int>(State.range(0)));
  for (auto _ : State) {
    tFastEchoConfig Config;
    if (Config.Load(CurrentEnv(), File)) State.SkipWithError("load failed");
    benchmark::DoNotOptimize(Config.AreaCount());
  }
  State.SetComplexityN(State.range(0));
}

void BM_FindEveryArea(benchmark::State& State) {
  tFastEchoConfig Config;
  if (Config.Load(CurrentEnv(), ConfigFile(static_cast<int>(State.range(0))))) State.SkipWithError("load failed");
  for (auto _ : State) {
    int Found = 0;
    for (int A = 0; A < Config.AreaCount(); ++A) Found += Config.FindArea(Config.AreaName(A)) == A;
    benchmark::DoNotOptimize(Found);
  }
  State.SetComplexityN(State.range(0));
}

// Load, walk the areas looking each one up by name, remove the passive ones, store.
void BM_KillPassive(benchmark::State& State) {
  const std::string& File = ConfigFile(static_cast<int>(State.range(0)));
  const std::string Out = File + ".out";
  for (auto _ : State) {
    tFastEchoConfig Config;
    if (Config.Load(CurrentEnv(), File)) State.SkipWithError("load failed");
    int Area = -1;
    for (Config.NextArea(Area, true); !Config.AreaEnd(); Config.NextArea(Area, false)) {
      if (!Config.IsPassive(Area)) continue;
      int Node = -1;
      Config.NextLink(Node, Config.AreaName(Area), true);
      if (Config.FindArea(Config.AreaName(Area)) != Area) State.SkipWithError("lookup failed");
      Config.RemoveArea(Area);
      Config.ContinueAreaAt(Area);
    }
    if (Config.Store(CurrentEnv(), Out)) State.SkipWithError("store failed");
  }
  std::remove(Out.c_str());
  State.SetComplexityN(State.range(0));
}

}  // namespace

BENCHMARK(BM_Load)->Arg(4096)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_FindEveryArea)->Arg(4096)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_KillPassive)->Arg(4096)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_MAIN();
