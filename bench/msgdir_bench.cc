// Speed of reading a *.msg directory the way /scan does (Exists and Read for
// every number up to Count) on 20,000 messages, beside cat of the same files:
// in process, and as whole processes started the same way.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "msgbase/msgdir_base.h"
#include "msgbase/stored_text.h"
#include "platform/env.h"

using namespace torv;

namespace {

constexpr int kMessages = 20000;

// Reads every message of the directory as the scan does; the number read.
int ScanDirectory(const std::string& Dir) {
  tMsgDirBase Base(CurrentEnv());
  if (Base.Open(Dir + "/*.msg", 0x40)) return -1;
  tMessage M;
  int Read = 0;
  for (std::int32_t N = 1; N <= Base.Count; ++N) {
    if (Base.Exists(N) && !Base.Read(M, N)) ++Read;
  }
  return Read;
}

// A netmail of about 1 KB, as an AreaFix reply is, under every number 1..kMessages.
const std::string& MessageDir() {
  static std::string Dir;
  if (!Dir.empty()) return Dir;
  char Tmpl[] = "/tmp/torv-msgdir-bench-XXXXXX";
  if (!mkdtemp(Tmpl)) std::abort();
  Dir = Tmpl;
  tMsgDirBase Base(CurrentEnv());
  if (Base.Open(Dir + "/*.msg", 2)) std::abort();
  tMessage M;
  M.SetOrigAddr(CurrentEnv(), "2:5020/2");
  M.SetDestAddr("2:5020/1");
  M.SetFromName("AreaFix");
  M.SetToName("Sysop");
  M.SetSubject("Areafix reply");
  M.SetDate({2026, 12, 22, 10, 11, 12});
  M.TearLine = " AreaFix";
  M.HasTearLine = true;
  std::string Body;
  for (int L = 0; L < 24; ++L) Body += "Area RU.SOME.ECHO." + std::to_string(L) + " is not available at this node.\r";
  M.Body.Assign(Body);
  // The image the base writes, copied to every number (quicker than 20,000 synced writes).
  // The base writes a new message as 2.msg at the lowest.
  if (Base.Write(M, 2)) std::abort();
  std::ifstream In(Dir + "/2.msg", std::ios::binary);
  std::string Image((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  for (int N = 1; N <= kMessages; ++N) {
    if (N == 2) continue;
    std::ofstream Out(Dir + "/" + std::to_string(N) + ".msg", std::ios::binary);
    Out.write(Image.data(), static_cast<std::streamsize>(Image.size()));
  }
  return Dir;
}

std::string SelfPath() {
  char Buf[4096];
  ssize_t N = readlink("/proc/self/exe", Buf, sizeof Buf - 1);
  if (N <= 0) return {};
  return std::string(Buf, static_cast<std::size_t>(N));
}

void Shell(benchmark::State& State, const std::string& Cmd) {
  for (auto _ : State) {
    if (std::system(Cmd.c_str()) != 0) State.SkipWithError(("failed: " + Cmd).c_str());
  }
  State.SetItemsProcessed(State.iterations() * kMessages);
}

void BM_ScanInProcess(benchmark::State& State) {
  const std::string& Dir = MessageDir();
  for (auto _ : State) {
    int Read = ScanDirectory(Dir);
    if (Read != kMessages) State.SkipWithError("not every message was read");
    benchmark::DoNotOptimize(Read);
  }
  State.SetItemsProcessed(State.iterations() * kMessages);
}
BENCHMARK(BM_ScanInProcess)->Unit(benchmark::kMillisecond);

// Reading each file whole with open, read, close: the floor for any reader.
void BM_PlainReadInProcess(benchmark::State& State) {
  const std::string& Dir = MessageDir();
  std::string Buf(65536, '\0');
  for (auto _ : State) {
    for (int N = 1; N <= kMessages; ++N) {
      std::FILE* F = std::fopen((Dir + "/" + std::to_string(N) + ".msg").c_str(), "rb");
      if (!F) continue;
      benchmark::DoNotOptimize(std::fread(Buf.data(), 1, Buf.size(), F));
      std::fclose(F);
    }
  }
  State.SetItemsProcessed(State.iterations() * kMessages);
}
BENCHMARK(BM_PlainReadInProcess)->Unit(benchmark::kMillisecond);

// The same work as separate processes: this program's scan mode against cat.
void BM_ScanProcess(benchmark::State& State) {
  std::string Cmd = SelfPath();
  Cmd.insert(0, 1, '\'');
  Cmd += "' --scan '";
  Cmd += MessageDir();
  Cmd += "'";
  Shell(State, Cmd);
}
BENCHMARK(BM_ScanProcess)->Unit(benchmark::kMillisecond);

void BM_CatProcess(benchmark::State& State) {
  std::string Cmd = "cd '";
  Cmd += MessageDir();
  Cmd += "' && cat *.msg >/dev/null";
  Shell(State, Cmd);
}
BENCHMARK(BM_CatProcess)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) return ScanDirectory(argv[2]) == kMessages ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!MessageDir().empty()) {
    std::error_code Ec;
    std::filesystem::remove_all(MessageDir(), Ec);
  }
  return 0;
}
