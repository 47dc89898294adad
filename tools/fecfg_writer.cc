// fastecho.cfg writer: builds the byte image from a description, and reads the
// line-based text description that mkfecfg takes.
#include "fecfg_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

namespace torv {

namespace {

// Header.
constexpr std::size_t kHeaderSize = 4644;
// Records.
constexpr std::size_t kNodeSize = 95;
constexpr std::size_t kAreaSize = 190;
constexpr std::size_t kGroupSize = 206;
constexpr std::size_t kAkaSize = 42;

class tNoise {
 public:
  explicit tNoise(std::uint32_t Seed) : State(Seed) {}
  void Fill(std::string& S, std::size_t Count) {
    for (std::size_t I = 0; I < Count; ++I) S.push_back(static_cast<char>(Next()));
  }
  std::uint8_t Next() {
    if (State == 0) return 0;
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return static_cast<std::uint8_t>(State >> 24);
  }

 private:
  std::uint32_t State;
};

void Put8(std::string& S, std::size_t Off, unsigned V) { S[Off] = static_cast<char>(V & 0xFF); }
void Put16(std::string& S, std::size_t Off, unsigned V) {
  Put8(S, Off, V);
  Put8(S, Off + 1, V >> 8);
}
void Put32(std::string& S, std::size_t Off, std::uint32_t V) {
  Put16(S, Off, V & 0xFFFF);
  Put16(S, Off + 2, V >> 16);
}
void PutAddr(std::string& S, std::size_t Off, const tFeAddr& A) {
  Put16(S, Off, A.Zone);
  Put16(S, Off + 2, A.Net);
  Put16(S, Off + 4, A.Node);
  Put16(S, Off + 6, A.Point);
}
// Text and, when it does not fill the field, a NUL; bytes after the NUL stay.
bool PutText(std::string& S, std::size_t Off, std::size_t Width, std::string_view Text, std::string_view What,
             std::string* Error) {
  if (Text.size() > Width) {
    *Error = std::string(What) + " \"" + std::string(Text) + "\" is longer than " + std::to_string(Width);
    return true;
  }
  S.replace(Off, Text.size(), Text);
  if (Text.size() < Width) S[Off + Text.size()] = '\0';
  return false;
}

char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }
std::string UpperText(std::string_view S) {
  std::string R(S);
  for (char& C : R) C = Upper(C);
  return R;
}

bool BuildBlock(const tFeCfgDesc& D, const tFeBlockDesc& B, tNoise& Noise, std::string* Out,
                std::string* Error) {
  std::string Data;
  if (!B.Akas.empty()) {
    for (const tFeAkaDesc& A : B.Akas) {
      std::size_t Off = Data.size();
      Noise.Fill(Data, kAkaSize);
      PutAddr(Data, Off, A.Addr);
      if (PutText(Data, Off + 8, 28, A.Domain, "domain", Error)) return true;
    }
  } else if (!B.Groups.empty()) {
    const std::size_t Bitmap = D.MaxNodes / 8;
    for (const tFeGroupDesc& G : B.Groups) {
      std::size_t Off = Data.size();
      Noise.Fill(Data, kGroupSize);
      Data.append(Bitmap, '\0');
      Put8(Data, Off, static_cast<unsigned>(G.Group));
      std::size_t Tpl = Off + 16;
      Put8(Data, Tpl + 62, (static_cast<unsigned char>(Data[Tpl + 62]) & 0xF0) | (G.Storage & 0x0F));
      if (PutText(Data, Tpl + 82, 56, G.Path, "group path", Error)) return true;
      for (int N : G.Nodes) {
        if (N < 0 || static_cast<std::size_t>(N) >= Bitmap * 8) {
          *Error = "group node " + std::to_string(N) + " is beyond the group bitmap";
          return true;
        }
        std::size_t Byte = Off + kGroupSize + static_cast<std::size_t>(N) / 8;
        Data[Byte] = static_cast<char>(Data[Byte] | (0x80 >> (N % 8)));
      }
    }
  } else {
    Data = B.Raw;
  }
  std::string Head(6, '\0');
  Put16(Head, 0, B.Type);
  Put32(Head, 2, B.Size >= 0 ? static_cast<std::uint32_t>(B.Size) : static_cast<std::uint32_t>(Data.size()));
  *Out += Head;
  *Out += Data;
  return false;
}

}  // namespace

bool ParseFeAddr(std::string_view Text, tFeAddr* Addr) {
  std::uint16_t* Parts[4] = {&Addr->Zone, &Addr->Net, &Addr->Node, &Addr->Point};
  const char Seps[3] = {':', '/', '.'};
  *Addr = tFeAddr();
  const char* P = Text.data();
  const char* End = Text.data() + Text.size();
  for (int I = 0; I < 4; ++I) {
    auto R = std::from_chars(P, End, *Parts[I]);
    if (R.ec != std::errc()) return true;
    P = R.ptr;
    if (P == End) return I < 2;
    if (I == 3 || *P != Seps[I]) return true;
    ++P;
  }
  return true;
}

int FeGroupNumber(char Group) {
  Group = Upper(Group);
  if (Group >= 'A' && Group <= 'Z') return Group - 'A';
  if (Group >= '1' && Group <= '9') return 26 + (Group - '1');
  return -1;
}

bool BuildFeCfg(const tFeCfgDesc& D, std::string* Image, std::string* Error) {
  tNoise Noise(D.Seed);
  const std::size_t Bitmap = D.MaxAreas / 8;
  std::string Out;
  Noise.Fill(Out, kHeaderSize);

  std::string Ext;
  for (const tFeBlockDesc& B : D.Blocks)
    if (BuildBlock(D, B, Noise, &Ext, Error)) return true;

  Put16(Out, 0, D.Revision);
  Put16(Out, 6, static_cast<unsigned>(D.Nodes.size()));
  Put16(Out, 8, static_cast<unsigned>(D.Areas.size()));
  if (PutText(Out, 12, 56, D.NetmailPath, "netmail path", Error)) return true;
  if (PutText(Out, 908, 56, D.SemaphoreDir, "semaphore directory", Error)) return true;
  for (std::size_t I = 0; I < 11; ++I) {
    const std::string Name = I < D.SysopNames.size() ? D.SysopNames[I] : std::string();
    if (Name.size() > 35) {
      *Error = "sysop name \"" + std::string(Name) + "\" is longer than 35";
      return true;
    }
    if (PutText(Out, 3256 + 40 * I, 36, Name, "sysop name", Error)) return true;
  }
  Put16(Out, 4630, D.RecordSizes ? kAreaSize : 0);
  Put16(Out, 4632, D.RecordSizes ? kGroupSize + D.MaxNodes / 8 : 0);
  Put16(Out, 4634, D.MaxAreas);
  Put16(Out, 4636, D.MaxNodes);
  Put16(Out, 4638, D.RecordSizes ? kNodeSize + Bitmap : 0);
  Put32(Out, 4640, static_cast<std::uint32_t>(Ext.size()));
  // FastEcho 1.46 counts its AKAs (byte 3250) and group defaults (byte 3231);
  // readers take that many records from the blocks.
  std::size_t Akas = 0, Groups = 0;
  for (const tFeBlockDesc& B : D.Blocks) {
    const std::size_t GroupBytes = kGroupSize + D.MaxNodes / 8;
    const std::size_t Data = !B.Akas.empty() ? B.Akas.size() * kAkaSize
                             : !B.Groups.empty() ? B.Groups.size() * GroupBytes
                                                 : B.Raw.size();
    if (B.Type == 7) Akas += Data / kAkaSize;
    if (B.Type == 6) Groups += Data / GroupBytes;
  }
  auto Count = [](int Stated, std::size_t Records) {
    return Stated >= 0 ? static_cast<unsigned>(Stated) : static_cast<unsigned>(std::min<std::size_t>(Records, 255));
  };
  Put8(Out, 3250, Count(D.AkaCount, Akas));
  Put8(Out, 3231, Count(D.GroupCount, Groups));
  Out += Ext;

  std::map<std::string, int> Conference;
  for (std::size_t I = 0; I < D.Areas.size(); ++I) {
    int C = D.Areas[I].Conference >= 0 ? D.Areas[I].Conference : static_cast<int>(I);
    Conference.emplace(UpperText(D.Areas[I].Name), C);
  }
  for (const tFeNodeDesc& N : D.Nodes) {
    std::size_t Off = Out.size();
    Noise.Fill(Out, kNodeSize);
    Out.append(Bitmap, '\0');
    PutAddr(Out, Off, N.Addr);
    Put8(Out, Off + 16, static_cast<unsigned>(N.Aka));
    if (PutText(Out, Off + 36, 9, N.Password, "password", Error)) return true;
    if (PutText(Out, Off + 59, 36, N.Sysop, "sysop name", Error)) return true;
    for (const std::string& Link : N.Links) {
      auto It = Conference.find(UpperText(Link));
      if (It == Conference.end()) {
        *Error = "link to unknown area " + Link;
        return true;
      }
      if (static_cast<std::size_t>(It->second) >= Bitmap * 8) {
        *Error = "link to " + Link + " is beyond the node bitmap";
        return true;
      }
      std::size_t Byte = Off + kNodeSize + static_cast<std::size_t>(It->second) / 8;
      Out[Byte] = static_cast<char>(Out[Byte] | (0x80 >> (It->second % 8)));
    }
  }
  for (std::size_t I = 0; I < D.Areas.size(); ++I) {
    const tFeAreaDesc& A = D.Areas[I];
    std::size_t Off = Out.size();
    Noise.Fill(Out, kAreaSize);
    if (PutText(Out, Off, 52, A.Name, "area name", Error)) return true;
    Put16(Out, Off + 54, static_cast<unsigned>(A.Conference >= 0 ? A.Conference : static_cast<int>(I)));
    Put8(Out, Off + 61, static_cast<unsigned>(A.Group));
    Put8(Out, Off + 62, static_cast<unsigned>((A.Storage & 0x0F) | ((A.Type & 0x0F) << 4)));
    unsigned Adv = static_cast<unsigned char>(Out[Off + 64]);
    Put8(Out, Off + 64, A.Passive ? (Adv | 0x08) : (Adv & ~0x08u));
    if (PutText(Out, Off + 82, 56, A.Path, "area path", Error)) return true;
    if (PutText(Out, Off + 138, 52, A.Desc, "area description", Error)) return true;
  }
  Out += D.Trailing;
  *Image = std::move(Out);
  return false;
}

bool WriteFeCfg(const std::string& Path, const tFeCfgDesc& Desc, std::string* Error) {
  std::string Image;
  if (BuildFeCfg(Desc, &Image, Error)) return true;
  std::FILE* F = std::fopen(Path.c_str(), "wb");
  if (!F) {
    *Error = "cannot create " + Path;
    return true;
  }
  bool Failed = std::fwrite(Image.data(), 1, Image.size(), F) != Image.size();
  Failed = (std::fclose(F) != 0) || Failed;
  if (Failed) *Error = "cannot write " + Path;
  return Failed;
}

// ---- text description ----

namespace {

// Words of a line: runs of non-blanks; "double quotes" group blanks into a word
// and are removed.
std::vector<std::string> SplitWords(std::string_view Line) {
  std::vector<std::string> Words;
  std::string Word;
  bool InWord = false, Quoted = false;
  for (char C : Line) {
    if (C == '"') {
      Quoted = !Quoted;
      InWord = true;
    } else if ((C == ' ' || C == '\t') && !Quoted) {
      if (InWord) Words.push_back(Word);
      Word.clear();
      InWord = false;
    } else {
      Word.push_back(C);
      InWord = true;
    }
  }
  if (InWord) Words.push_back(Word);
  return Words;
}

bool ToInt(std::string_view S, long Min, long Max, long* Out) {
  int Base = 10;
  if (S.size() > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X')) {
    S.remove_prefix(2);
    Base = 16;
  }
  auto R = std::from_chars(S.data(), S.data() + S.size(), *Out, Base);
  return R.ec != std::errc() || R.ptr != S.data() + S.size() || *Out < Min || *Out > Max;
}

bool ParseStorage(std::string_view S, int* Out) {
  static const std::pair<const char*, int> Names[] = {
      {"hudson", 0}, {"msg", 1}, {"squish", 2}, {"jam", 3}, {"passthrough", 7}};
  for (const auto& [Name, Code] : Names)
    if (S == Name) {
      *Out = Code;
      return false;
    }
  long V;
  if (ToInt(S, 0, 15, &V)) return true;
  *Out = static_cast<int>(V);
  return false;
}

bool ParseHex(std::string_view S, std::string* Out) {
  if (S.size() % 2) return true;
  for (std::size_t I = 0; I < S.size(); I += 2) {
    unsigned V;
    auto R = std::from_chars(S.data() + I, S.data() + I + 2, V, 16);
    if (R.ec != std::errc() || R.ptr != S.data() + I + 2) return true;
    Out->push_back(static_cast<char>(V));
  }
  return false;
}

std::vector<std::string> SplitList(std::string_view S) {
  std::vector<std::string> Items;
  std::size_t Start = 0;
  while (Start <= S.size() && !S.empty()) {
    std::size_t Comma = S.find(',', Start);
    if (Comma == std::string_view::npos) Comma = S.size();
    if (Comma > Start) Items.emplace_back(S.substr(Start, Comma - Start));
    Start = Comma + 1;
  }
  return Items;
}

// A line's options after its fixed words: key=value or a bare flag word.
struct tOptions {
  std::map<std::string, std::string> Values;
  bool Take(const std::string& Key, std::string* Value) {
    auto It = Values.find(Key);
    if (It == Values.end()) return false;
    *Value = It->second;
    Values.erase(It);
    return true;
  }
};

}  // namespace

const char* FeCfgTextHelp() {
  return "One statement a line; '#' starts a comment line; \"double quotes\" keep blanks in a value.\n"
         "  revision N | maxareas N | maxnodes N | seed N | recordsizes on|off | akacount N | groupcount N\n"
         "  netmail PATH | semaphore DIR | sysop ENTRY NAME\n"
         "  aka ZONE:NET/NODE[.POINT] [domain=D]\n"
         "  group G [storage=S] [path=P] [nodes=I,J,...]\n"
         "  block TYPE [hex=BYTES | size=N] [fill=BYTE] [blocksize=N]   (a block of its own)\n"
         "  node ZONE:NET/NODE[.POINT] [aka=N] [password=P] [name=N] [links=AREA,AREA,...]\n"
         "  area NAME [storage=S] [group=G | groupnum=N] [type=N] [passive] [path=P] [desc=D] [conf=N]\n"
         "  trailing hex=BYTES\n"
         "S is hudson, msg, squish, jam, passthrough or 0..15; G is A..Z or 1..9.\n"
         "Extension blocks are written in the order of their lines; aka lines with no\n"
         "other block line between them form one type-7 block, group lines one type-6 block.\n"
         "akacount and groupcount, without a line the number of AKA and group-default records.\n";
}

bool ParseFeCfgText(std::string_view Text, tFeCfgDesc* Desc, std::string* Error) {
  *Desc = tFeCfgDesc();
  enum { kNone, kAka, kGroup } Last = kNone;
  int LineNo = 0;
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    std::size_t Eol = Text.find('\n', Pos);
    if (Eol == std::string_view::npos) Eol = Text.size();
    std::string_view Line = Text.substr(Pos, Eol - Pos);
    Pos = Eol + 1;
    ++LineNo;
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    std::vector<std::string> W = SplitWords(Line);
    if (W.empty() || W[0][0] == '#') continue;
    auto Fail = [&](const std::string& Why) {
      *Error = "line " + std::to_string(LineNo) + ": " + Why;
      return true;
    };
    const std::string& Key = W[0];
    auto Need = [&](std::size_t N) { return W.size() >= N; };
    std::size_t Fixed = 2;  // words before the options
    if (Key == "sysop") Fixed = 3;
    if (Key == "trailing") Fixed = 1;
    if (!Need(Fixed)) return Fail("too few words for " + Key);
    tOptions Opt;
    for (std::size_t I = Fixed; I < W.size(); ++I) {
      std::size_t Eq = W[I].find('=');
      if (Eq == std::string::npos)
        Opt.Values[W[I]] = "";
      else
        Opt.Values[W[I].substr(0, Eq)] = W[I].substr(Eq + 1);
    }
    std::string V;
    long N;
    if (Key == "revision" || Key == "maxareas" || Key == "maxnodes" || Key == "seed") {
      if (ToInt(W[1], 0, Key == "seed" ? 0xFFFFFFFFL : 0xFFFF, &N)) return Fail("bad number " + W[1]);
      if (Key == "revision") Desc->Revision = static_cast<std::uint16_t>(N);
      if (Key == "maxareas") Desc->MaxAreas = static_cast<std::uint16_t>(N);
      if (Key == "maxnodes") Desc->MaxNodes = static_cast<std::uint16_t>(N);
      if (Key == "seed") Desc->Seed = static_cast<std::uint32_t>(N);
      Last = kNone;
    } else if (Key == "recordsizes") {
      if (W[1] != "on" && W[1] != "off") return Fail("recordsizes takes on or off");
      Desc->RecordSizes = W[1] == "on";
    } else if (Key == "akacount" || Key == "groupcount") {
      if (ToInt(W[1], 0, 255, &N)) return Fail("bad count " + W[1]);
      (Key == "akacount" ? Desc->AkaCount : Desc->GroupCount) = static_cast<int>(N);
    } else if (Key == "netmail") {
      Desc->NetmailPath = W[1];
    } else if (Key == "semaphore") {
      Desc->SemaphoreDir = W[1];
    } else if (Key == "sysop") {
      if (ToInt(W[1], 0, 10, &N)) return Fail("sysop entry must be 0..10");
      if (Desc->SysopNames.size() <= static_cast<std::size_t>(N)) Desc->SysopNames.resize(N + 1);
      Desc->SysopNames[N] = W[2];
    } else if (Key == "aka") {
      tFeAkaDesc A;
      if (ParseFeAddr(W[1], &A.Addr)) return Fail("bad address " + W[1]);
      Opt.Take("domain", &A.Domain);
      if (Last != kAka) {
        tFeBlockDesc B;
        B.Type = 7;
        Desc->Blocks.push_back(B);
      }
      Desc->Blocks.back().Akas.push_back(A);
      Last = kAka;
    } else if (Key == "group") {
      tFeGroupDesc G;
      if (W[1].size() != 1 || (G.Group = FeGroupNumber(W[1][0])) < 0) return Fail("bad group " + W[1]);
      if (Opt.Take("storage", &V) && ParseStorage(V, &G.Storage)) return Fail("bad storage " + V);
      Opt.Take("path", &G.Path);
      if (Opt.Take("nodes", &V))
        for (const std::string& Item : SplitList(V)) {
          if (ToInt(Item, 0, 0xFFFF, &N)) return Fail("bad node number " + Item);
          G.Nodes.push_back(static_cast<int>(N));
        }
      if (Last != kGroup) {
        tFeBlockDesc B;
        B.Type = 6;
        Desc->Blocks.push_back(B);
      }
      Desc->Blocks.back().Groups.push_back(G);
      Last = kGroup;
    } else if (Key == "block") {
      tFeBlockDesc B;
      if (ToInt(W[1], 0, 0xFFFF, &N)) return Fail("bad block type " + W[1]);
      B.Type = static_cast<std::uint16_t>(N);
      long Fill = 0;
      if (Opt.Take("fill", &V) && ToInt(V, 0, 255, &Fill)) return Fail("bad fill " + V);
      if (Opt.Take("hex", &V) && ParseHex(V, &B.Raw)) return Fail("bad hex bytes");
      if (Opt.Take("size", &V)) {
        if (ToInt(V, 0, 16 * 1024 * 1024, &N)) return Fail("bad size " + V);
        B.Raw.assign(static_cast<std::size_t>(N), static_cast<char>(Fill));
      }
      if (Opt.Take("blocksize", &V)) {
        if (ToInt(V, 0, 0xFFFFFFFFL, &N)) return Fail("bad block size " + V);
        B.Size = N;
      }
      Desc->Blocks.push_back(B);
      Last = kNone;
    } else if (Key == "node") {
      tFeNodeDesc D;
      if (ParseFeAddr(W[1], &D.Addr)) return Fail("bad address " + W[1]);
      if (Opt.Take("aka", &V)) {
        if (ToInt(V, 0, 255, &N)) return Fail("bad aka " + V);
        D.Aka = static_cast<int>(N);
      }
      Opt.Take("password", &D.Password);
      Opt.Take("name", &D.Sysop);
      if (Opt.Take("links", &V)) D.Links = SplitList(V);
      Desc->Nodes.push_back(D);
    } else if (Key == "area") {
      tFeAreaDesc A;
      A.Name = W[1];
      if (Opt.Take("storage", &V) && ParseStorage(V, &A.Storage)) return Fail("bad storage " + V);
      if (Opt.Take("group", &V) && (V.size() != 1 || (A.Group = FeGroupNumber(V[0])) < 0))
        return Fail("bad group " + V);
      if (Opt.Take("groupnum", &V)) {
        if (ToInt(V, 0, 255, &N)) return Fail("bad group number " + V);
        A.Group = static_cast<int>(N);
      }
      if (Opt.Take("type", &V)) {
        if (ToInt(V, 0, 15, &N)) return Fail("bad type " + V);
        A.Type = static_cast<int>(N);
      }
      A.Passive = Opt.Take("passive", &V);
      Opt.Take("path", &A.Path);
      Opt.Take("desc", &A.Desc);
      if (Opt.Take("conf", &V)) {
        if (ToInt(V, 0, 0xFFFF, &N)) return Fail("bad conference number " + V);
        A.Conference = static_cast<int>(N);
      }
      Desc->Areas.push_back(A);
    } else if (Key == "trailing") {
      if (Opt.Take("hex", &V) && ParseHex(V, &Desc->Trailing)) return Fail("bad hex bytes");
    } else {
      return Fail("unknown statement " + Key);
    }
    if (!Opt.Values.empty()) return Fail("unknown option " + Opt.Values.begin()->first);
  }
  return false;
}

}  // namespace torv
