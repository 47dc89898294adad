// Writing the text of a loaded fastecho.cfg: a statement for every field the
// text has, then a build of that text compared with the file, byte by byte, so
// that the first lines can say exactly which bytes the text leaves out.
#include "fecfg/config_text.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fecfg/fastecho_config.h"
#include "fecfg/fastecho_format.h"
#include "util/le_codec.h"

namespace torv {

using namespace fastecho;

namespace {

constexpr std::string_view kMask = "********";

// A value as one word of the text: in double quotes when it is empty or holds
// blanks or control characters. What no word can hold (a double quote, a line
// break) is left out; the comparison with the file then reports it.
std::string Word(std::string_view V) {
  std::string W;
  bool Quote = V.empty();
  for (char C : V) {
    if (C == '"' || C == '\n') continue;
    if (static_cast<unsigned char>(C) <= ' ') Quote = true;
    W.push_back(C);
  }
  return Quote ? "\"" + W + "\"" : W;
}

// An option; Always writes it also when its value is empty.
void Option(std::string& Line, std::string_view Key, std::string_view Value, bool Always = false) {
  if (Value.empty() && !Always) return;
  Line += ' ';
  Line += Key;
  Line += '=';
  Line += Word(Value);
}

std::string Hex(const std::uint8_t* P, std::size_t N) {
  static const char kDigits[] = "0123456789abcdef";
  std::string H;
  H.reserve(2 * N);
  for (std::size_t I = 0; I < N; ++I) {
    H.push_back(kDigits[P[I] >> 4]);
    H.push_back(kDigits[P[I] & 15]);
  }
  return H;
}

std::string Addr(const std::uint8_t* P) {
  std::string A = std::to_string(LeGet16(P)) + ":" + std::to_string(LeGet16(P + 2)) + "/" +
                  std::to_string(LeGet16(P + 4));
  if (LeGet16(P + 6) != 0) A += "." + std::to_string(LeGet16(P + 6));
  return A;
}

std::string Text(const std::uint8_t* P, std::size_t Width) { return std::string(GetFieldText(P, Width)); }

char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }
std::string AsciiUpper(std::string_view S) {
  std::string R(S);
  for (char& C : R) C = AsciiUpper(C);
  return R;
}

// 0..25 'A'..'Z', 26..34 '1'..'9'; 0 for any other number.
char GroupLetter(int N) {
  if (N >= 0 && N <= 25) return static_cast<char>('A' + N);
  if (N >= 26 && N <= 34) return static_cast<char>('1' + (N - 26));
  return 0;
}

bool BitSet(const std::uint8_t* Bitmap, std::size_t Bit) { return (Bitmap[Bit / 8] & (0x80 >> (Bit % 8))) != 0; }

// Where a file offset lies, for the list of bytes left out.
struct tRegion {
  std::size_t Start;
  std::string Name;
};

// The statements of Image (a loaded configuration), and the regions of the file.
class tDumper {
 public:
  tDumper(const tFastEchoConfig& Config, const std::string& Image, bool ShowPasswords)
      : Config(Config), Img(reinterpret_cast<const std::uint8_t*>(Image.data())), Size(Image.size()),
        ShowPasswords(ShowPasswords) {}

  std::string Statements() {
    std::string Out;
    Regions.push_back({0, "header"});
    const std::size_t AreaBitmap = LeGet16(Img + kHdrMaxAreas) / 8;
    const std::size_t NodeBitmap = LeGet16(Img + kHdrMaxNodes) / 8;
    Out += "maxareas " + std::to_string(LeGet16(Img + kHdrMaxAreas)) + "\n";
    Out += "maxnodes " + std::to_string(LeGet16(Img + kHdrMaxNodes)) + "\n";
    if (LeGet16(Img + kHdrAreaRecSize) == 0 && LeGet16(Img + kHdrGroupRecSize) == 0 &&
        LeGet16(Img + kHdrNodeRecSize) == 0) {
      Out += "recordsizes off\n";
    }
    const std::string Netmail = Text(Img + kHdrNetmailPath, kHdrPathWidth);
    const std::string Semaphore = Text(Img + kHdrSemaphoreDir, kHdrPathWidth);
    if (!Netmail.empty()) Out += "netmail " + Word(Netmail) + "\n";
    if (!Semaphore.empty()) Out += "semaphore " + Word(Semaphore) + "\n";
    for (int I = 0; I < kSysopNameCount; ++I) {
      const std::string Name = Text(Img + kHdrSysopNames + kSysopNameStride * static_cast<std::size_t>(I), kSysopNameMax + 1);
      if (!Name.empty()) Out += "sysop " + std::to_string(I) + " " + Word(Name) + "\n";
    }

    std::size_t Pos = kHeaderSize;
    char Last = 0;  // 'a' after aka lines, 'g' after group lines: a next one would join them
    const std::vector<tExtBlock>& Blocks = Config.ExtBlocks();
    for (std::size_t B = 0; B < Blocks.size(); ++B) {
      const tExtBlock& Block = Blocks[B];
      Regions.push_back({Pos, "extension block " + std::to_string(B) + " (type " + std::to_string(Block.Type) + ")"});
      const std::uint8_t* Data = Img + Pos + kBlockHeaderSize;
      const std::size_t RecordBytes = Block.Type == kExtGroupDefaults ? kGroupRecordSize + NodeBitmap : kAkaRecordSize;
      bool Readable = Block.RecordCount > 0 && Block.Size == Block.RecordCount * RecordBytes;
      if (Block.Type == kExtAkas && Readable && Last != 'a') {
        for (std::size_t R = 0; R < Block.RecordCount; ++R) {
          const std::uint8_t* A = Data + R * kAkaRecordSize;
          std::string Line = "aka " + Addr(A + kAkaAddress);
          Option(Line, "domain", Text(A + kAkaDomain, kAkaDomainWidth));
          Out += Line + "\n";
        }
        Last = 'a';
      } else if (Block.Type == kExtGroupDefaults && Readable && Last != 'g' && GroupsReadable(Data, Block, RecordBytes)) {
        for (std::size_t R = 0; R < Block.RecordCount; ++R) {
          const std::uint8_t* G = Data + R * RecordBytes;
          std::string Line = "group ";
          Line += GroupLetter(G[kGrpGroup]);
          Line += " storage=" + StorageText(G[kGrpTemplate + kAreaFlags] & 0x0F);
          Option(Line, "path", Text(G + kGrpTemplate + kAreaPath, kAreaPathWidth));
          std::string Nodes;
          for (std::size_t N = 0; N < NodeBitmap * 8; ++N) {
            if (BitSet(G + kGroupRecordSize, N)) Nodes += (Nodes.empty() ? "" : ",") + std::to_string(N);
          }
          Option(Line, "nodes", Nodes);
          Out += Line + "\n";
        }
        Last = 'g';
      } else {
        Out += "block " + std::to_string(Block.Type) + RawBytes(Data, Block.Size) + "\n";
        Last = 0;
      }
      Pos += kBlockHeaderSize + Block.Size;
    }

    // Links are written by area name: a conference bit is named by the first
    // area (ignoring ASCII case) that has that name, when that area has the bit.
    const std::size_t AreasAt = Pos + Config.NodeCount() * (kNodeRecordSize + AreaBitmap);
    std::unordered_map<std::string, std::uint16_t> FirstConference;
    std::unordered_map<std::uint16_t, std::string> LinkName;
    for (int I = 0; I < Config.AreaCount(); ++I) {
      const std::uint8_t* A = Img + AreasAt + static_cast<std::size_t>(I) * kAreaRecordSize;
      const std::string Name = Text(A + kAreaName, kAreaNameWidth);
      const std::uint16_t Conf = LeGet16(A + kAreaConference);
      const auto Got = FirstConference.emplace(AsciiUpper(Name), Conf);
      if (Got.second && !Name.empty() && Name.find(',') == std::string::npos) LinkName.emplace(Conf, Name);
    }
    for (int I = 0; I < Config.NodeCount(); ++I) {
      Regions.push_back({Pos, "node " + std::to_string(I)});
      const std::uint8_t* N = Img + Pos;
      std::string Line = "node " + Addr(N + kNodeAddress);
      Regions.back().Name += " (" + Addr(N + kNodeAddress) + ")";
      if (N[kNodeAka] != 0) Line += " aka=" + std::to_string(N[kNodeAka]);
      const std::string Password = Text(N + kNodePassword, kNodePasswordWidth);
      if (!Password.empty()) Masked = Masked || !ShowPasswords;
      Option(Line, "password", ShowPasswords ? std::string_view(Password) : Password.empty() ? "" : kMask);
      Option(Line, "name", Text(N + kNodeSysop, kNodeSysopWidth));
      std::string Links;
      for (std::size_t Bit = 0; Bit < AreaBitmap * 8; ++Bit) {
        if (!BitSet(N + kNodeRecordSize, Bit)) continue;
        const auto It = LinkName.find(static_cast<std::uint16_t>(Bit));
        if (It != LinkName.end()) Links += (Links.empty() ? "" : ",") + It->second;
      }
      Option(Line, "links", Links);
      Out += Line + "\n";
      Pos += kNodeRecordSize + AreaBitmap;
    }
    for (int I = 0; I < Config.AreaCount(); ++I) {
      const std::uint8_t* A = Img + Pos;
      const std::string Name = Text(A + kAreaName, kAreaNameWidth);
      Regions.push_back({Pos, "area " + std::to_string(I) + " (" + Name + ")"});
      std::string Line = "area " + Word(Name);
      Line += " storage=" + StorageText(A[kAreaFlags] & 0x0F);
      const int Group = A[kAreaGroup];
      if (GroupLetter(Group) != 0) {
        Line += " group=";
        Line += GroupLetter(Group);
      } else {
        Line += " groupnum=" + std::to_string(Group);
      }
      if ((A[kAreaFlags] >> 4) != 0) Line += " type=" + std::to_string(A[kAreaFlags] >> 4);
      if ((A[kAreaAdvFlags] & kAdvFlagPassive) != 0) Line += " passive";
      Option(Line, "path", Text(A + kAreaPath, kAreaPathWidth));
      Option(Line, "desc", Text(A + kAreaDesc, kAreaDescWidth));
      const std::uint16_t Conf = LeGet16(A + kAreaConference);
      if (Conf != I) Line += " conf=" + std::to_string(Conf);
      Out += Line + "\n";
      Pos += kAreaRecordSize;
    }
    if (Pos < Size) {
      Regions.push_back({Pos, "bytes after the last area"});
      Out += "trailing hex=" + Hex(Img + Pos, Size - Pos) + "\n";
    }
    return Out;
  }

  // The name of the region holding offset Off.
  const std::string& RegionOf(std::size_t Off) const {
    static const std::string kBeyond = "beyond the end of the file";
    if (Off >= Size) return kBeyond;
    const auto It = std::upper_bound(Regions.begin(), Regions.end(), Off,
                                     [](std::size_t O, const tRegion& R) { return O < R.Start; });
    return std::prev(It)->Name;
  }

  bool Masked = false;  // a password was written masked

 private:
  // Whether every record of a group block has a group number a letter names.
  static bool GroupsReadable(const std::uint8_t* Data, const tExtBlock& Block, std::size_t RecordBytes) {
    for (std::size_t R = 0; R < Block.RecordCount; ++R) {
      if (GroupLetter(Data[R * RecordBytes + kGrpGroup]) == 0) return false;
    }
    return true;
  }
  // A block's bytes as options: "size=N" (with "fill=B") when they are all
  // one value, else "hex=...".
  static std::string RawBytes(const std::uint8_t* P, std::size_t N) {
    if (N > 0 && std::all_of(P, P + N, [P](std::uint8_t B) { return B == P[0]; })) {
      std::string S = " size=" + std::to_string(N);
      if (P[0] != 0) S += " fill=" + std::to_string(P[0]);
      return S;
    }
    return N == 0 ? " size=0" : " hex=" + Hex(P, N);
  }

  const tFastEchoConfig& Config;
  const std::uint8_t* Img;
  std::size_t Size;
  bool ShowPasswords;
  std::vector<tRegion> Regions;
};

// The ranges [first, last] of offsets where A and B differ (a byte only one of
// them has differs too).
std::vector<std::pair<std::size_t, std::size_t>> DifferentRanges(const std::string& A, const std::string& B) {
  std::vector<std::pair<std::size_t, std::size_t>> Ranges;
  const std::size_t Common = std::min(A.size(), B.size()), End = std::max(A.size(), B.size());
  for (std::size_t I = 0; I < End; ++I) {
    if (I < Common && A[I] == B[I]) continue;
    if (!Ranges.empty() && Ranges.back().second + 1 == I) {
      Ranges.back().second = I;
    } else {
      Ranges.push_back({I, I});
    }
  }
  return Ranges;
}

}  // namespace

std::string DumpConfigText(const tFastEchoConfig& Config, bool ShowPasswords, std::size_t MaxRanges) {
  const std::string Image = Config.Image();
  tDumper Full(Config, Image, true);
  const std::string Exact = Full.Statements();
  std::string Rebuilt, Error;
  const bool Builds = !BuildConfigImage(Exact, &Rebuilt, &Error);

  std::string Head = "# fastecho.cfg as text; \"fecfg build\" makes the file again from it.\n";
  std::string Body = Exact;
  std::string ThisText = "this text";
  if (!ShowPasswords) {
    tDumper Shown(Config, Image, false);
    Body = Shown.Statements();
    if (Shown.Masked) {
      Head += "# The AreaFix passwords are masked (" + std::string(kMask) +
              "); only a dump with --show-passwords builds them again.\n";
      ThisText += " with the passwords shown";
    }
  }
  if (!Builds) {
    Head += "# This text does not build (" + Error + "): a value here cannot be written back.\n";
  } else if (Rebuilt == Image) {
    Head += "# A build of " + ThisText + " gives the file byte for byte.\n";
  } else {
    const auto Ranges = DifferentRanges(Image, Rebuilt);
    std::size_t Bytes = 0;
    for (const auto& R : Ranges) Bytes += R.second - R.first + 1;
    Head += "# Left out: a build of " + ThisText + " differs from the file in " + std::to_string(Bytes) +
            " bytes, in " + std::to_string(Ranges.size()) + " ranges (file offsets from 0, first-last):\n";
    for (std::size_t I = 0; I < Ranges.size() && I < MaxRanges; ++I) {
      Head += "#   " + std::to_string(Ranges[I].first) + "-" + std::to_string(Ranges[I].second) + " " +
              Full.RegionOf(Ranges[I].first) + "\n";
    }
    if (Ranges.size() > MaxRanges) {
      Head += "#   ... and " + std::to_string(Ranges.size() - MaxRanges) + " more ranges\n";
    }
  }
  return Head + Body;
}

}  // namespace torv
