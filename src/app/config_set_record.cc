// The config-set record's text: a first line naming the format, one line per
// file ("file", target, temporary, size, hash in hex), then an end line
// ("end", the number of files, the hash of the text before it). Fields are
// separated by tabs.
#include "app/config_set_record.h"

#include <charconv>

#include "app/rewrite_record.h"

namespace torv {

namespace {

constexpr std::string_view kFirstLine = "torv config set 1\n";
constexpr std::size_t kMaxFiles = 4096;

std::string Hex(std::uint64_t V) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string S(16, '0');
  for (int I = 15; I >= 0; --I, V >>= 4) S[static_cast<std::size_t>(I)] = kDigits[V & 15];
  return S;
}

bool PathOk(std::string_view P) { return !P.empty() && P.find_first_of(std::string_view("\t\r\n\0", 4)) == P.npos; }

bool Number(std::string_view S, int Base, std::uint64_t* V) {
  if (S.empty()) return false;
  const auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), *V, Base);
  return Ec == std::errc() && End == S.data() + S.size();
}

// Splits a line (without its end) at tabs; false when it has not N fields.
bool Fields(std::string_view Line, std::size_t N, std::vector<std::string_view>* Out) {
  Out->clear();
  while (Out->size() < N) {
    const std::size_t Tab = Line.find('\t');
    Out->push_back(Line.substr(0, Tab));
    if (Tab == std::string_view::npos) break;
    Line.remove_prefix(Tab + 1);
  }
  return Out->size() == N && Line.find('\t') == std::string_view::npos;
}

}  // namespace

std::uint64_t ConfigSetHash(std::string_view Bytes) { return Fnv1a64(Bytes); }

std::string EncodeConfigSet(const std::vector<tConfigSetFile>& Files) {
  std::string Out(kFirstLine);
  for (const tConfigSetFile& F : Files) {
    if (!PathOk(F.Target) || !PathOk(F.Temp)) return {};
    Out += "file\t" + F.Target + "\t" + F.Temp + "\t" + std::to_string(F.Size) + "\t" + Hex(F.Hash) + "\n";
  }
  Out += "end\t" + std::to_string(Files.size()) + "\t" + Hex(ConfigSetHash(Out)) + "\n";
  return Out;
}

bool DecodeConfigSet(std::string_view Bytes, std::vector<tConfigSetFile>* Files) {
  Files->clear();
  if (Bytes.substr(0, kFirstLine.size()) != kFirstLine) return false;
  std::size_t At = kFirstLine.size();
  std::vector<std::string_view> F;
  while (At < Bytes.size()) {
    const std::size_t End = Bytes.find('\n', At);
    if (End == std::string_view::npos) return false;
    const std::string_view Line = Bytes.substr(At, End - At);
    if (Line.substr(0, 4) == "end\t") {
      std::uint64_t Count = 0, Hash = 0;
      if (!Fields(Line, 3, &F) || !Number(F[1], 10, &Count) || Count != Files->size() || F[2].size() != 16 ||
          !Number(F[2], 16, &Hash) || Hash != ConfigSetHash(Bytes.substr(0, At)) || End + 1 != Bytes.size()) {
        return false;
      }
      return true;
    }
    tConfigSetFile File;
    if (Files->size() >= kMaxFiles || !Fields(Line, 5, &F) || F[0] != "file" || !PathOk(F[1]) || !PathOk(F[2]) ||
        !Number(F[3], 10, &File.Size) || F[4].size() != 16 || !Number(F[4], 16, &File.Hash)) {
      return false;
    }
    File.Target = F[1];
    File.Temp = F[2];
    Files->push_back(std::move(File));
    At = End + 1;
  }
  return false;  // no end line: cut short
}

}  // namespace torv
