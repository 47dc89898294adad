// Writing the text of a loaded fastecho.cfg: a statement for every field the
// text has, then, below each record's statement, raw lines with the bytes of the
// record its fields do not give (found by building the statements and comparing
// with the file), and last a build of the whole text compared with the file, so
// that the first lines can say that it gives the file back byte for byte.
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

constexpr std::size_t kRawLineBytes = 32;  // bytes on one raw line
constexpr std::size_t kRawJoinGap = 3;     // equal bytes a raw line spans to join two runs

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
std::string Hex(std::string_view S) { return Hex(reinterpret_cast<const std::uint8_t*>(S.data()), S.size()); }

// A value as one word: in double quotes when it is empty or holds blanks or
// control characters.
std::string Quoted(std::string_view V) {
  const bool Quote =
      V.empty() || std::any_of(V.begin(), V.end(), [](char C) { return static_cast<unsigned char>(C) <= ' '; });
  return Quote ? "\"" + std::string(V) + "\"" : std::string(V);
}

// A text value as one word; spelled "hex:" and its bytes when no word holds it
// as it is (a double quote, a line break, a text that itself begins "hex:"),
// or when Spell says so.
std::string Word(std::string_view V, bool Spell = false) {
  if (Spell || V.find_first_of("\"\n") != std::string_view::npos || V.substr(0, 4) == "hex:") return "hex:" + Hex(V);
  return Quoted(V);
}

// An option; Always writes it also when its value is empty.
void Option(std::string& Line, std::string_view Key, std::string_view Value, bool Always = false) {
  if (Value.empty() && !Always) return;
  Line += ' ';
  Line += Key;
  Line += '=';
  Line += Word(Value);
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

// What a link list can name (as the build reads links).
bool CanBeLinked(std::string_view Name) {
  return !Name.empty() && Name.find_first_of(",\"\n") == std::string_view::npos;
}

// One statement of the text, and the record its raw lines go into (Size 0:
// none). Secret is a range of that record no raw line may show.
struct tLine {
  std::string Text;
  std::size_t Start = 0, Size = 0;
  std::size_t SecretStart = 0, SecretSize = 0;
  std::string Caption;  // a line before its raw lines, when it has any
};

// The statements of Image (a loaded configuration).
class tDumper {
 public:
  tDumper(const tFastEchoConfig& Config, const std::string& Image, bool ShowPasswords)
      : Config(Config), Img(reinterpret_cast<const std::uint8_t*>(Image.data())), Size(Image.size()),
        ShowPasswords(ShowPasswords) {}

  std::vector<tLine> Statements() {
    std::vector<tLine> Out;
    auto Add = [&Out](std::string Text, std::size_t Start = 0, std::size_t Size = 0) {
      Out.push_back({std::move(Text), Start, Size, 0, 0, ""});
    };
    const std::size_t AreaBitmap = LeGet16(Img + kHdrMaxAreas) / 8;
    const std::size_t NodeBitmap = LeGet16(Img + kHdrMaxNodes) / 8;
    const std::size_t GroupBytes = kGroupRecordSize + NodeBitmap;
    Add("maxareas " + std::to_string(LeGet16(Img + kHdrMaxAreas)));
    Add("maxnodes " + std::to_string(LeGet16(Img + kHdrMaxNodes)));
    // "on" writes all three sizes; with "off" what is recorded is raw bytes.
    if (LeGet16(Img + kHdrAreaRecSize) != kAreaRecordSize || LeGet16(Img + kHdrGroupRecSize) != GroupBytes ||
        LeGet16(Img + kHdrNodeRecSize) != kNodeRecordSize + AreaBitmap) {
      Add("recordsizes off");
    }
    const std::string Netmail = Text(Img + kHdrNetmailPath, kHdrPathWidth);
    const std::string Semaphore = Text(Img + kHdrSemaphoreDir, kHdrPathWidth);
    if (!Netmail.empty()) Add("netmail " + Word(Netmail));
    if (!Semaphore.empty()) Add("semaphore " + Word(Semaphore));
    for (int I = 0; I < kSysopNameCount; ++I) {
      const std::string Name = Text(Img + kHdrSysopNames + kSysopNameStride * static_cast<std::size_t>(I), kSysopNameWidth);
      if (!Name.empty()) Add("sysop " + std::to_string(I) + " " + Word(Name, Name.size() > kSysopNameMax));
    }
    // The counts a build writes unless told otherwise: the records of the blocks.
    std::size_t Akas = 0, Groups = 0;
    for (const tExtBlock& B : Config.ExtBlocks()) {
      if (B.Type == kExtAkas) Akas += B.Size / kAkaRecordSize;
      if (B.Type == kExtGroupDefaults) Groups += B.Size / GroupBytes;
    }
    const struct {
      const char* Key;
      std::size_t Offset, Records;
      const char* What;
    } Counts[] = {{"akacount", kHdrAkaCnt, Akas, "AKA"}, {"groupcount", kHdrGroupDefaultCnt, Groups, "group-default"}};
    for (const auto& C : Counts) {
      const std::size_t Records = std::min<std::size_t>(C.Records, 255);
      if (Img[C.Offset] == Records) continue;
      Add("# The header counts " + std::to_string(Img[C.Offset]) + " " + C.What + " records, the blocks hold " +
          std::to_string(C.Records) + "; FastEcho's readers go by the count.");
      Add("# Without the next line a build writes " + std::to_string(Records) + ".");
      Add(std::string(C.Key) + " " + std::to_string(Img[C.Offset]));
    }
    Add("", 0, kHeaderSize);
    Out.back().Caption = "# The header's bytes no statement names:";

    std::size_t Pos = kHeaderSize;
    char Last = 0;  // 'a' after aka lines, 'g' after group lines: a next one would join them
    for (const tExtBlock& Block : Config.ExtBlocks()) {
      const std::size_t Data = Pos + kBlockHeaderSize;
      const std::size_t RecordBytes = Block.Type == kExtGroupDefaults ? GroupBytes : kAkaRecordSize;
      const bool Readable = Block.RecordCount > 0 && Block.Size == Block.RecordCount * RecordBytes;
      if (Block.Type == kExtAkas && Readable && Last != 'a') {
        for (std::size_t R = 0; R < Block.RecordCount; ++R) {
          const std::uint8_t* A = Img + Data + R * kAkaRecordSize;
          std::string Line = "aka " + Addr(A + kAkaAddress);
          Option(Line, "domain", Text(A + kAkaDomain, kAkaDomainWidth));
          Add(Line, Data + R * kAkaRecordSize, kAkaRecordSize);
        }
        Last = 'a';
      } else if (Block.Type == kExtGroupDefaults && Readable && Last != 'g' &&
                 GroupsReadable(Img + Data, Block, RecordBytes)) {
        for (std::size_t R = 0; R < Block.RecordCount; ++R) {
          const std::uint8_t* G = Img + Data + R * RecordBytes;
          std::string Line = "group ";
          Line += GroupLetter(G[kGrpGroup]);
          Line += " storage=" + StorageText(G[kGrpTemplate + kAreaFlags] & 0x0F);
          Option(Line, "path", Text(G + kGrpTemplate + kAreaPath, kAreaPathWidth));
          std::string Nodes;
          for (std::size_t N = 0; N < NodeBitmap * 8; ++N) {
            if (BitSet(G + kGroupRecordSize, N)) Nodes += (Nodes.empty() ? "" : ",") + std::to_string(N);
          }
          if (!Nodes.empty()) Line += " nodes=" + Nodes;
          Add(Line, Data + R * RecordBytes, RecordBytes);
        }
        Last = 'g';
      } else {
        Add("block " + std::to_string(Block.Type) + RawBytes(Img + Data, Block.Size));
        Last = 0;
      }
      Pos = Data + Block.Size;
    }

    // Links are written by area name: a conference bit is named by the first
    // area (ignoring ASCII case) that has that name, when a list can hold it.
    const std::size_t AreasAt = Pos + Config.NodeRecords().size() * (kNodeRecordSize + AreaBitmap);
    std::unordered_map<std::string, std::uint16_t> FirstConference;
    std::unordered_map<std::uint16_t, std::string> LinkName;
    for (int I = 0; I < Config.AreaCount(); ++I) {
      const std::uint8_t* A = Img + AreasAt + static_cast<std::size_t>(I) * kAreaRecordSize;
      const std::string Name = Text(A + kAreaName, kAreaNameWidth);
      const std::uint16_t Conf = LeGet16(A + kAreaConference);
      const auto Got = FirstConference.emplace(AsciiUpper(Name), Conf);
      if (Got.second && CanBeLinked(Name)) LinkName.emplace(Conf, Name);
    }
    for (std::size_t I = 0; I < Config.NodeRecords().size(); ++I) {
      const std::uint8_t* N = Img + Pos;
      std::string Line = "node " + Addr(N + kNodeAddress);
      if (N[kNodeAka] != 0) Line += " aka=" + std::to_string(N[kNodeAka]);
      const std::string Password = Text(N + kNodePassword, kNodePasswordWidth);
      bool Secret = false;
      if (!ShowPasswords) {
        // Masked: nothing of the field is written, not even what follows its NUL.
        const std::uint8_t* Field = N + kNodePassword;
        Secret = std::any_of(Field, Field + kNodePasswordWidth, [](std::uint8_t B) { return B != 0; });
        if (Secret) Line += " password=" + std::string(kMaskedPassword);
        Masked = Masked || Secret;
      } else if (!Password.empty()) {
        // A password that is the mask itself is spelled out, or a build would take it for one.
        Line += " password=" + Word(Password, Password == kMaskedPassword);
      }
      Option(Line, "name", Text(N + kNodeSysop, kNodeSysopWidth));
      std::string Links;
      for (std::size_t Bit = 0; Bit < AreaBitmap * 8; ++Bit) {
        if (!BitSet(N + kNodeRecordSize, Bit)) continue;
        const auto It = LinkName.find(static_cast<std::uint16_t>(Bit));
        if (It != LinkName.end()) Links += (Links.empty() ? "" : ",") + It->second;
      }
      if (!Links.empty()) Line += " links=" + Quoted(Links);
      Add(Line, Pos, kNodeRecordSize + AreaBitmap);
      if (Secret) {
        Out.back().SecretStart = Pos + kNodePassword;
        Out.back().SecretSize = kNodePasswordWidth;
      }
      Pos += kNodeRecordSize + AreaBitmap;
    }
    for (int I = 0; I < Config.AreaCount(); ++I) {
      const std::uint8_t* A = Img + Pos;
      const std::string Name = Text(A + kAreaName, kAreaNameWidth);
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
      Add(Line, Pos, kAreaRecordSize);
      Pos += kAreaRecordSize;
    }
    if (Pos < Size) Add("trailing hex=" + Hex(Img + Pos, Size - Pos));
    return Out;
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
};

// The text of Lines, each statement followed by the raw lines of the bytes of
// its record where Image differs from Named (the image of the statements alone).
std::string WithRawLines(const std::vector<tLine>& Lines, const std::string& Image, const std::string& Named) {
  std::string Out;
  for (const tLine& L : Lines) {
    if (!L.Text.empty()) Out += L.Text + "\n";
    const std::size_t Before = Out.size();
    const std::size_t End = L.Start + L.Size;
    auto Secret = [&L](std::size_t I) { return I >= L.SecretStart && I < L.SecretStart + L.SecretSize; };
    auto Differs = [&](std::size_t I) { return Image[I] != Named[I] && !Secret(I); };
    for (std::size_t I = L.Start; I < End;) {
      if (!Differs(I)) {
        ++I;
        continue;
      }
      // A run of differing bytes, joined over short stretches of equal ones.
      const std::size_t Run = I;
      std::size_t Last = I;
      for (std::size_t J = I + 1; J < End && J - Run < kRawLineBytes && J - Last <= kRawJoinGap && !Secret(J); ++J) {
        if (Differs(J)) Last = J;
      }
      if (Out.size() == Before && !L.Caption.empty()) Out += L.Caption + "\n";
      const std::string_view Bytes = std::string_view(Image).substr(Run, Last - Run + 1);
      Out += "  raw " + std::to_string(Run - L.Start) + " " + Hex(Bytes) + "\n";
      I = Last + 1;
    }
  }
  return Out;
}

}  // namespace

std::string DumpConfigText(const tFastEchoConfig& Config, bool ShowPasswords) {
  const std::string Image = Config.Image();
  tDumper Dumper(Config, Image, ShowPasswords);
  const std::vector<tLine> Lines = Dumper.Statements();
  // A masked password is the one of the file the text was dumped from.
  tPasswordSource Passwords;
  Passwords.Config = &Config;
  Passwords.Name = "the file";

  std::string Statements, Named, Error;
  for (const tLine& L : Lines) {
    if (!L.Text.empty()) Statements += L.Text + "\n";
  }
  std::string Body = Statements;
  if (!BuildConfigImage(Statements, &Named, &Error, Passwords) && Named.size() == Image.size()) {
    Body = WithRawLines(Lines, Image, Named);
  }

  std::string Head =
      "# fastecho.cfg as text; \"fecfg build\" makes the file again from it.\n"
      "# A raw line holds bytes of the record above it (of the header before the first record) that no\n"
      "# field names: their offset in the record, then the bytes in hex. Fields are written over them.\n";
  std::string ThisText = "this text";
  if (Dumper.Masked) {
    Head += "# The AreaFix passwords are masked (" + std::string(kMaskedPassword) +
            "): a build takes each from the node with the same\n"
            "# address in the file it replaces (fecfg build --force TEXT CFG); to build a new file,\n"
            "# write them out or dump with --show-passwords.\n";
    ThisText += " over the file it was dumped from";
  }
  std::string Rebuilt;
  if (BuildConfigImage(Body, &Rebuilt, &Error, Passwords)) {
    Head += "# This text does not build (" + Error + "): a value here cannot be written back.\n";
  } else if (Rebuilt == Image) {
    Head += "# A build of " + ThisText + " gives the file byte for byte.\n";
  } else {
    std::size_t First = 0, Bytes = 0;
    for (std::size_t I = 0; I < std::max(Image.size(), Rebuilt.size()); ++I) {
      if (I < Image.size() && I < Rebuilt.size() && Image[I] == Rebuilt[I]) continue;
      if (Bytes++ == 0) First = I;
    }
    Head += "# A build of " + ThisText + " differs from the file in " + std::to_string(Bytes) +
            " bytes, the first at offset " + std::to_string(First) + ": fecfg cannot give this file back.\n";
  }
  return Head + Body;
}

}  // namespace torv
