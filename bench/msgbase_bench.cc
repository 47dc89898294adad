// Writes 10,000 messages into a new JAM, Squish and packet base and reads them
// all back, against the same bytes written and read with plain file I/O (one
// write and one flush per message and per file, then one read each). Making
// and removing the scratch directory is not timed on either side.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/jam_base.h"
#include "msgbase/jam_format.h"
#include "platform/env.h"
#include "util/le_codec.h"
#include "msgbase/pkt_base.h"
#include "msgbase/squish_base.h"
#include "msgbase/squish_format.h"

using namespace torv;

namespace {

// Each base type is timed through its own Create, Write and Read calls by one shared template, and
// its counterpart replays the same per-message bytes through stdio. Those bytes come from the
// JamPieces, SquishPieces and PktPieces helpers, which build a real base from the same sample
// message, then cut its files at the offsets the base recorded. The plain benchmarks make their
// pieces once, before their timed loop starts. Both sides work in a fresh directory per iteration.
constexpr int kMessages = 10000;
constexpr int kMode = kAccessReadWrite | kDenyNone;

class tTempDir {
 public:
  tTempDir() {
    // mkdtemp writes the unique suffix into its argument, so this has to be a writable array.
    char T[] = "/tmp/torv-bench-XXXXXX";
    Dir = mkdtemp(T) ? T : "/tmp";
  }
  ~tTempDir() {
    std::error_code Ec;
    // With Ec passed, a failed removal is reported there instead of thrown out of the destructor.
    std::filesystem::remove_all(Dir, Ec);
  }
  std::string operator/(const std::string& N) const { return Dir + "/" + N; }

 private:
  std::string Dir;
};

tMessage SampleMessage() {
  tMessage M;
  M.SetOrigAddr(CurrentEnv(), "2:5020/1");
  M.SetDestAddr("2:5020/2");
  M.SetFromName("Torvane Robot");
  M.SetToName("All");
  M.SetSubject("Areas killed on 2:5020/1");
  M.SetDate(tDateTime{2026, 12, 22, 10, 11, 12});
  M.DateArrived = M.DateWritten;
  M.AreaTag = "TEST.ECHO";
  M.Pid = "torv 0.7";
  M.TearLine = " torv 0.7";
  M.HasTearLine = true;
  M.Origin = "Home ";
  M.HasOrigin = true;
  // Eight lines of 38 bytes, each ended by a CR, so 304 bytes of body.
  for (int I = 0; I < 8; ++I) M.Body.Write("OLD.ECHO.AREA." + std::to_string(I) + " was killed: no uplink\r");
  M.SeenBy.Add("5020/1 2");
  M.PathLines.Add("5020/1");
  return M;
}

// A scratch directory made and removed outside the timed part of an iteration.
class tUntimedDir {
 public:
  explicit tUntimedDir(benchmark::State& S) : State(S) {
    State.PauseTiming();
    Dir = std::make_unique<tTempDir>();
    State.ResumeTiming();
  }
  ~tUntimedDir() {
    // A benchmark that failed may not pause its timer any more.
    const bool Timed = !State.error_occurred();
    if (Timed) State.PauseTiming();
    Dir.reset();
    if (Timed) State.ResumeTiming();
  }
  std::string operator/(const std::string& N) const { return *Dir / N; }

 private:
  benchmark::State& State;
  // Held by pointer so that making and removing the directory happen between PauseTiming and
  // ResumeTiming; a plain member would be built before the constructor body and destroyed after
  // the destructor body, both on the clock.
  std::unique_ptr<tTempDir> Dir;
};

// tBase needs a constructor taking the environment, Create, Write, Read and Count; a true result
// from any of the three calls counts as failure and ends the benchmark.
template <class tBase>
void WriteAndReadBack(benchmark::State& State, const char* Name) {
  for (auto _ : State) {
    tUntimedDir Dir(State);
    // Declared after Dir, so B is destroyed first: its cleanup is still timed and is over before
    // the directory goes.
    tBase B(CurrentEnv());
    if (B.Create(Dir / Name, kMode)) {
      State.SkipWithError("create failed");
      return;
    }
    tMessage M = SampleMessage();
    for (int I = 0; I < kMessages; ++I) {
      if (B.Write(M, B.Count + 1)) {
        State.SkipWithError("write failed");
        return;
      }
    }
    tMessage R;
    for (int N = 1; N <= kMessages; ++N) {
      if (B.Read(R, N)) {
        State.SkipWithError("read failed");
        return;
      }
      benchmark::DoNotOptimize(R.Body.Size());
    }
  }
  State.SetItemsProcessed(State.iterations() * kMessages);
}

// The byte pieces each message put into each file of a base.
using tPieces = std::vector<std::vector<std::string>>;  // [file][message]

// Gives an empty string for a file that can't be opened as well as for an empty one.
std::string WholeFile(const std::string& Name) {
  std::string S;
  if (FILE* F = std::fopen(Name.c_str(), "rb")) {
    char Buf[65536];
    std::size_t N;
    while ((N = std::fread(Buf, 1, sizeof Buf, F)) > 0) S.append(Buf, N);
    std::fclose(F);
  }
  return S;
}

// The pointer leads into S itself, so S must outlive it unchanged, and Ofs is not checked against
// its size.
const std::uint8_t* U(const std::string& S, std::size_t Ofs) {
  return reinterpret_cast<const std::uint8_t*>(S.data() + Ofs);
}

tPieces JamPieces() {
  tTempDir Dir;
  {
    // B lives only in this block, so it is destroyed before its files are read.
    tJamBase B(CurrentEnv());
    (void)B.Create(Dir / "b", kMode);
    tMessage M = SampleMessage();
    for (int I = 0; I < kMessages; ++I) (void)B.Write(M, B.Count + 1);
  }
  const std::string Jdx = WholeFile(Dir / "b.jdx"), Jhr = WholeFile(Dir / "b.jhr"), Jdt = WholeFile(Dir / "b.jdt");
  tPieces P(3);
  for (int I = 0; I < kMessages; ++I) {
    // The index record gives the header's offset in .jhr, and the decoded header gives the text's
    // place in .jdt.
    const std::uint32_t Hdr = LeGet32(U(Jdx, I * kJamIndexSize + kJamIxHdrOffset));
    tJamMsgHeader H;
    DecodeJamMsgHeader(U(Jhr, Hdr), H);
    P[0].push_back(Jdx.substr(I * kJamIndexSize, kJamIndexSize));
    P[1].push_back(Jhr.substr(Hdr, kJamMsgHeaderSize + H.SubfieldLen));
    P[2].push_back(Jdt.substr(H.TextOffset, H.TextLen));
  }
  return P;
}

tPieces SquishPieces() {
  tTempDir Dir;
  {
    tSquishBase B(CurrentEnv());
    (void)B.Create(Dir / "b", kMode);
    tMessage M = SampleMessage();
    for (int I = 0; I < kMessages; ++I) (void)B.Write(M, B.Count + 1);
  }
  const std::string Sqi = WholeFile(Dir / "b.sqi"), Sqd = WholeFile(Dir / "b.sqd");
  tPieces P(2);
  for (int I = 0; I < kMessages; ++I) {
    const std::uint32_t Ofs = LeGet32(U(Sqi, I * kSqIndexSize));
    // The stored length leaves out the frame header, hence the kSqFrameHeaderSize added when the
    // frame is cut out.
    const std::uint32_t Len = LeGet32(U(Sqd, Ofs + kSqFhFrameLength));
    P[0].push_back(Sqi.substr(I * kSqIndexSize, kSqIndexSize));
    P[1].push_back(Sqd.substr(Ofs, kSqFrameHeaderSize + Len));
  }
  return P;
}

tPieces PktPieces() {
  tTempDir Dir;
  std::vector<std::int64_t> Ends;
  {
    tPktBase B(CurrentEnv());
    (void)B.Create(Dir / "b.pkt", kMode);
    tMessage M = SampleMessage();
    for (int I = 0; I < kMessages; ++I) (void)B.Write(M, B.Count + 1);
    Ends = B.MsgEnds;
  }
  const std::string Pkt = WholeFile(Dir / "b.pkt");
  tPieces P(1);
  // Ends[I] is the offset of message I's last byte, and Ends[0] that of the byte before the first
  // message. With ends 57 and 457 the piece starts at 58 and is 400 bytes long.
  for (int I = 1; I <= kMessages; ++I)
    P[0].push_back(Pkt.substr(static_cast<std::size_t>(Ends[I - 1] + 1), static_cast<std::size_t>(Ends[I] - Ends[I - 1])));
  return P;
}

// Every P[F] must hold kMessages pieces, as both loops index it up to that count.
void PlainFileIo(benchmark::State& State, const tPieces& P) {
  std::vector<char> Buf;
  for (auto _ : State) {
    tUntimedDir Dir(State);
    std::vector<FILE*> Files;
    // Opened for update, because the same stream is read back after the writes.
    for (std::size_t F = 0; F < P.size(); ++F) Files.push_back(std::fopen((Dir / std::to_string(F)).c_str(), "w+b"));
    for (int I = 0; I < kMessages; ++I) {
      for (std::size_t F = 0; F < P.size(); ++F) {
        std::fwrite(P[F][I].data(), 1, P[F][I].size(), Files[F]);
        std::fflush(Files[F]);
      }
    }
    // A stream open for update needs a flush or a reposition between writing and reading; this
    // also returns to the first piece.
    for (FILE* F : Files) std::rewind(F);
    for (int I = 0; I < kMessages; ++I) {
      for (std::size_t F = 0; F < P.size(); ++F) {
        Buf.resize(P[F][I].size());
        benchmark::DoNotOptimize(std::fread(Buf.data(), 1, Buf.size(), Files[F]));
      }
    }
    for (FILE* F : Files) std::fclose(F);
  }
  State.SetItemsProcessed(State.iterations() * kMessages);
}

void BM_Jam(benchmark::State& S) { WriteAndReadBack<tJamBase>(S, "b"); }
void BM_Squish(benchmark::State& S) { WriteAndReadBack<tSquishBase>(S, "b"); }
// The packet base takes its full file name, while the other two add their extensions to "b".
void BM_Packet(benchmark::State& S) { WriteAndReadBack<tPktBase>(S, "b.pkt"); }
void BM_JamPlainFileIo(benchmark::State& S) {
  // Static, because the library may call this function several times while it settles the
  // iteration count; the base is built only on the first call.
  static const tPieces P = JamPieces();
  PlainFileIo(S, P);
}
void BM_SquishPlainFileIo(benchmark::State& S) {
  static const tPieces P = SquishPieces();
  PlainFileIo(S, P);
}
void BM_PacketPlainFileIo(benchmark::State& S) {
  static const tPieces P = PktPieces();
  PlainFileIo(S, P);
}

BENCHMARK(BM_Jam)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_JamPlainFileIo)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Squish)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SquishPlainFileIo)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Packet)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PacketPlainFileIo)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
