// Reading the text of a fastecho.cfg and building the file image from it: the
// lines are parsed into records first, then laid out as FastEcho does (header,
// extension blocks, nodes with their area bitmaps, areas, trailing bytes). Each
// record starts as zeros, takes the bytes of its raw lines, and then the fields
// its statement names, each written over exactly its own bytes or bits.
#include "fecfg/config_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "fecfg/fastecho_config.h"
#include "fecfg/fastecho_format.h"
#include "util/le_codec.h"

namespace torv {

using namespace fastecho;

namespace {

// The largest image built: what tFastEchoConfig::Load still reads.
constexpr std::size_t kMaxImage = std::size_t{1} << 30;
constexpr std::size_t kMaxBlockBytes = 16u << 20;  // one block's size=N
constexpr std::size_t kMaxRecords = 0xFFFF;        // the header counts nodes and areas in 16 bits
constexpr std::string_view kHexText = "hex:";      // a text value spelled as its bytes

struct tAddr {
  std::uint16_t Part[4] = {0, 0, 0, 0};  // zone, net, node, point
  bool operator<(const tAddr& O) const { return std::lexicographical_compare(Part, Part + 4, O.Part, O.Part + 4); }
};

// Bytes of one raw line: they go into the record at Offset before its fields.
struct tRaw {
  std::size_t Offset = 0;
  std::string Bytes;
  int Line = 0;
};
using tRawList = std::vector<tRaw>;

struct tAkaLine {
  tAddr Addr;
  std::string Domain;
  int Line = 0;
  tRawList Raw;
};

struct tGroupLine {
  int Group = 0;
  int Storage = kStorageJam;
  std::string Path;
  std::vector<long> Nodes;
  int Line = 0;
  tRawList Raw;
};

// A block comes from aka lines, from group lines or from one block line, so the members of the
// other two kinds stay empty. AddBlock relies on this: it writes all of them in turn without
// looking at Type.
struct tBlockLine {
  std::uint16_t Type = 0;
  std::vector<tAkaLine> Akas;      // an aka block
  std::vector<tGroupLine> Groups;  // a group block
  std::string Raw;                 // any other block: its bytes from hex=,
  std::size_t Fill = 0;            // or this many (size=) of FillByte, made only when the image is
  char FillByte = 0;
  std::int64_t Size = -1;          // blocksize=: the size field written instead of the real one
};

struct tNodeLine {
  tAddr Addr;
  long Aka = 0;
  std::string Password, Sysop;
  bool Masked = false;  // password=******** : the field of the node in the file replaced
  std::vector<std::string> Links;
  int Line = 0;
  tRawList Raw;
};

struct tAreaLine {
  std::string Name;
  int Storage = kStorageJam;
  long Group = 0, Type = 0;
  bool Passive = false;
  std::string Path, Desc;
  long Conference = -1;  // -1: its place among the areas
  int Line = 0;
  tRawList Raw;
};

struct tText {
  long Revision = kRevision, MaxAreas = 1024, MaxNodes = 256;
  bool RecordSizes = true;
  long AkaCount = -1, GroupCount = -1;  // -1: the number of records of the blocks
  std::string Netmail, Semaphore;
  int NetmailLine = 0, SemaphoreLine = 0;
  std::array<std::string, kSysopNameCount> Sysops;
  std::array<int, kSysopNameCount> SysopLines{};
  std::array<bool, kSysopNameCount> SysopHex{};  // spelled as bytes: may fill the whole field
  tRawList HeaderRaw;
  std::vector<tBlockLine> Blocks;
  std::vector<tNodeLine> Nodes;
  std::vector<tAreaLine> Areas;
  std::string Trailing;
};

std::string LineError(int Line, const std::string& Why) { return "line " + std::to_string(Line) + ": " + Why; }

// Words: runs of non-blanks; "double quotes" keep blanks inside a word and are removed.
std::vector<std::string> SplitWords(std::string_view Line) {
  // Quotes may open in the middle of a word, so path="C:\My Mail" is the one word path=C:\My Mail.
  // A quote that is not closed runs to the end of the line.
  std::vector<std::string> Words;
  std::string Word;
  bool InWord = false, Quoted = false;
  for (char C : Line) {
    if (C == '"') {
      Quoted = !Quoted;
      // A pair of quotes with nothing inside must still count as a word, or an empty value such as
      // the name in: area "" would vanish and the words after it would move up.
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

// A decimal number, or hexadecimal after "0x"; true unless it lies in [Min, Max].
bool ToNumber(std::string_view S, long Min, long Max, long* Out) {
  // The prefix has to be cut off because from_chars does not accept it. A bare "0x" is too short
  // for this branch, is read as decimal 0 and then fails because the x is left over.
  int Base = 10;
  if (S.size() > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X')) {
    S.remove_prefix(2);
    Base = 16;
  }
  const auto R = std::from_chars(S.data(), S.data() + S.size(), *Out, Base);
  // The error code is tested first, as *Out is not set when parsing fails. The end pointer rejects
  // trailing characters such as "12a". A minus sign parses, so negative numbers are stopped by
  // Min. *Out may already hold a rejected value when this returns true.
  return R.ec != std::errc() || R.ptr != S.data() + S.size() || *Out < Min || *Out > Max;
}

// "zone:net/node[.point]"; true on failure.
bool ParseAddr(std::string_view S, tAddr* A) {
  const char Seps[3] = {':', '/', '.'};
  *A = tAddr();
  const char* P = S.data();
  const char* End = S.data() + S.size();
  for (int I = 0; I < 4; ++I) {
    // Reading straight into 16 bits makes from_chars report 65536 as out of range, and an unsigned
    // target takes no minus sign. A separator at the very end, as in "2:240/", fails here in the
    // next pass because no digit is left.
    const auto R = std::from_chars(P, End, A->Part[I]);
    if (R.ec != std::errc()) return true;
    P = R.ptr;
    if (P == End) return I < 2;
    if (I == 3 || *P != Seps[I]) return true;
    ++P;
  }
  return true;
}

std::string AddrText(const tAddr& A) {
  std::string T = std::to_string(A.Part[0]) + ":" + std::to_string(A.Part[1]) + "/" + std::to_string(A.Part[2]);
  if (A.Part[3] != 0) T += "." + std::to_string(A.Part[3]);
  return T;
}

// The bytes are appended to *Out, which lets several trailing lines add up. An odd number of
// digits is refused, an empty text adds nothing and succeeds, and on failure *Out may keep the
// bytes read so far.
bool ParseHex(std::string_view S, std::string* Out) {
  if (S.size() % 2 != 0) return true;
  Out->reserve(Out->size() + S.size() / 2);
  for (std::size_t I = 0; I < S.size(); I += 2) {
    unsigned V = 0;
    const auto R = std::from_chars(S.data() + I, S.data() + I + 2, V, 16);
    // Both characters must be consumed: "4g" parses as 4 without an error and is caught by the
    // pointer alone.
    if (R.ec != std::errc() || R.ptr != S.data() + I + 2) return true;
    Out->push_back(static_cast<char>(V));
  }
  return false;
}

// A text value: as written, or "hex:" and its bytes; true on bad hex digits.
bool TextValue(std::string_view Word, std::string* Out, bool* Hex = nullptr) {
  const bool IsHex = Word.substr(0, kHexText.size()) == kHexText;
  if (Hex) *Hex = IsHex;
  Out->clear();
  if (!IsHex) {
    Out->assign(Word);
    return false;
  }
  return ParseHex(Word.substr(kHexText.size()), Out);
}

// Empty items are dropped, so "1,,2," gives 1 and 2. Quotes are already gone at this point and
// cannot protect a comma, so an area whose name holds one cannot be linked by name.
std::vector<std::string> SplitList(std::string_view S) {
  std::vector<std::string> Items;
  std::size_t Start = 0;
  while (Start < S.size()) {
    std::size_t Comma = S.find(',', Start);
    if (Comma == std::string_view::npos) Comma = S.size();
    if (Comma > Start) Items.emplace_back(S.substr(Start, Comma - Start));
    Start = Comma + 1;
  }
  return Items;
}

char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }
std::string AsciiUpper(std::string_view S) {
  std::string R(S);
  for (char& C : R) C = AsciiUpper(C);
  return R;
}

// 'A'..'Z' -> 0..25, '1'..'9' -> 26..34, in either letter case; -1 otherwise.
int GroupOf(std::string_view G) {
  if (G.size() != 1) return -1;
  const char C = AsciiUpper(G[0]);
  if (C >= 'A' && C <= 'Z') return C - 'A';
  if (C >= '1' && C <= '9') return 26 + (C - '1');
  return -1;
}

// The options after a line's fixed words: key=value, or a word alone.
struct tOptions {
  std::map<std::string, std::string> Values;
  // Taking an option also removes it. Whatever is left after a statement has taken its own options
  // is unknown to it, which is how ParseText finds misspelt ones. *Value is left alone when the
  // key is absent.
  bool Take(const std::string& Key, std::string* Value) {
    const auto It = Values.find(Key);
    if (It == Values.end()) return false;
    *Value = It->second;
    Values.erase(It);
    return true;
  }
};

// Parses the statements of Text into *T; true on failure.
bool ParseText(std::string_view Text, tText* T, std::string* Error) {
  enum { kNone, kAka, kGroup } Last = kNone;  // what a following aka or group line joins
  // The record a raw line goes into: that of the last aka, group, node or area
  // line, the header before the first of them; none after a block or trailing line.
  enum { kScopeHeader, kScopeAka, kScopeGroup, kScopeNode, kScopeArea, kScopeNone } Scope = kScopeHeader;
  // Bytes of the records so far (bitmaps not counted): a text of many large
  // blocks is refused before it takes all memory.
  std::uint64_t Bytes = kHeaderSize;
  int LineNo = 0;
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    std::size_t Eol = Text.find('\n', Pos);
    if (Eol == std::string_view::npos) Eol = Text.size();
    std::string_view Line = Text.substr(Pos, Eol - Pos);
    Pos = Eol + 1;
    ++LineNo;
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    const std::vector<std::string> W = SplitWords(Line);
    if (W.empty() || (!W[0].empty() && W[0][0] == '#')) continue;
    auto Fail = [&](const std::string& Why) {
      *Error = LineError(LineNo, Why);
      return true;
    };
    const std::string& Key = W[0];
    std::size_t Fixed = 2;  // words before the options
    if (Key == "sysop" || Key == "raw") Fixed = 3;
    if (Key == "trailing") Fixed = 1;
    if (W.size() < Fixed) return Fail("too few words for " + Key);
    tOptions Opt;
    for (std::size_t I = Fixed; I < W.size(); ++I) {
      const std::size_t Eq = W[I].find('=');
      if (Eq == std::string::npos) {
        Opt.Values[W[I]] = "";
      } else {
        Opt.Values[W[I].substr(0, Eq)] = W[I].substr(Eq + 1);
      }
    }
    std::string V;
    long N = 0;
    // A text option: as written or spelled in hex; false when absent or bad
    // (*Bad tells which).
    bool Bad = false;
    auto TakeText = [&](const std::string& Name, std::string* Out, bool* Hex = nullptr) {
      if (!Opt.Take(Name, &V)) return false;
      Bad = TextValue(V, Out, Hex);
      return true;
    };
    const std::size_t TrailingBefore = T->Trailing.size();
    if (Key == "revision" || Key == "maxareas" || Key == "maxnodes") {
      if (ToNumber(W[1], 0, 0xFFFF, &N)) return Fail("bad number " + W[1]);
      (Key == "revision" ? T->Revision : Key == "maxareas" ? T->MaxAreas : T->MaxNodes) = N;
      Last = kNone;
    } else if (Key == "seed") {
      return Fail("seed (noise for test fixtures) is not taken here");
    } else if (Key == "recordsizes") {
      if (W[1] != "on" && W[1] != "off") return Fail("recordsizes takes on or off");
      T->RecordSizes = W[1] == "on";
    } else if (Key == "akacount" || Key == "groupcount") {
      if (ToNumber(W[1], 0, 255, &N)) return Fail("bad count " + W[1]);
      (Key == "akacount" ? T->AkaCount : T->GroupCount) = N;
    } else if (Key == "netmail") {
      if (TextValue(W[1], &T->Netmail)) return Fail("bad hex bytes");
      T->NetmailLine = LineNo;
    } else if (Key == "semaphore") {
      if (TextValue(W[1], &T->Semaphore)) return Fail("bad hex bytes");
      T->SemaphoreLine = LineNo;
    } else if (Key == "sysop") {
      if (ToNumber(W[1], 0, kSysopNameCount - 1, &N)) return Fail("sysop entry must be 0..10");
      const std::size_t E = static_cast<std::size_t>(N);
      if (TextValue(W[2], &T->Sysops[E], &T->SysopHex[E])) return Fail("bad hex bytes");
      T->SysopLines[E] = LineNo;
    } else if (Key == "raw") {
      tRaw R;
      R.Line = LineNo;
      if (ToNumber(W[1], 0, static_cast<long>(kMaxImage), &N)) return Fail("bad offset " + W[1]);
      R.Offset = static_cast<std::size_t>(N);
      if (ParseHex(W[2], &R.Bytes) || R.Bytes.empty()) return Fail("bad hex bytes");
      switch (Scope) {
        case kScopeHeader: T->HeaderRaw.push_back(std::move(R)); break;
        case kScopeAka: T->Blocks.back().Akas.back().Raw.push_back(std::move(R)); break;
        case kScopeGroup: T->Blocks.back().Groups.back().Raw.push_back(std::move(R)); break;
        case kScopeNode: T->Nodes.back().Raw.push_back(std::move(R)); break;
        case kScopeArea: T->Areas.back().Raw.push_back(std::move(R)); break;
        case kScopeNone: return Fail("raw goes after the header, aka, group, node or area line it belongs to");
      }
    } else if (Key == "aka") {
      tAkaLine A;
      A.Line = LineNo;
      if (ParseAddr(W[1], &A.Addr)) return Fail("bad address " + W[1]);
      if (TakeText("domain", &A.Domain) && Bad) return Fail("bad hex bytes");
      if (Last != kAka) {
        tBlockLine B;
        B.Type = kExtAkas;
        T->Blocks.push_back(B);
      }
      T->Blocks.back().Akas.push_back(A);
      Last = kAka;
      Scope = kScopeAka;
    } else if (Key == "group") {
      tGroupLine G;
      G.Line = LineNo;
      if ((G.Group = GroupOf(W[1])) < 0) return Fail("bad group " + W[1]);
      if (Opt.Take("storage", &V) && ParseStorage(V, &G.Storage)) return Fail("bad storage " + V);
      if (TakeText("path", &G.Path) && Bad) return Fail("bad hex bytes");
      if (Opt.Take("nodes", &V)) {
        for (const std::string& Item : SplitList(V)) {
          if (ToNumber(Item, 0, 0xFFFF, &N)) return Fail("bad node number " + Item);
          G.Nodes.push_back(N);
        }
      }
      if (Last != kGroup) {
        tBlockLine B;
        B.Type = kExtGroupDefaults;
        T->Blocks.push_back(B);
      }
      T->Blocks.back().Groups.push_back(G);
      Last = kGroup;
      Scope = kScopeGroup;
    } else if (Key == "block") {
      tBlockLine B;
      if (ToNumber(W[1], 0, 0xFFFF, &N)) return Fail("bad block type " + W[1]);
      B.Type = static_cast<std::uint16_t>(N);
      long Fill = 0;
      if (Opt.Take("fill", &V) && ToNumber(V, 0, 255, &Fill)) return Fail("bad fill " + V);
      if (Opt.Take("hex", &V) && ParseHex(V, &B.Raw)) return Fail("bad hex bytes");
      if (Opt.Take("size", &V)) {
        if (ToNumber(V, 0, static_cast<long>(kMaxBlockBytes), &N)) return Fail("bad size " + V);
        B.Raw.clear();
        B.Fill = static_cast<std::size_t>(N);
        B.FillByte = static_cast<char>(Fill);
      }
      if (Opt.Take("blocksize", &V)) {
        if (ToNumber(V, 0, 0xFFFFFFFFL, &N)) return Fail("bad block size " + V);
        B.Size = N;
      }
      T->Blocks.push_back(std::move(B));
      Last = kNone;
      Scope = kScopeNone;
    } else if (Key == "node") {
      tNodeLine D;
      D.Line = LineNo;
      if (ParseAddr(W[1], &D.Addr)) return Fail("bad address " + W[1]);
      if (Opt.Take("aka", &V) && ToNumber(V, 0, 255, &D.Aka)) return Fail("bad aka " + V);
      bool Hex = false;
      if (TakeText("password", &D.Password, &Hex)) {
        if (Bad) return Fail("bad hex bytes");
        D.Masked = !Hex && D.Password == kMaskedPassword;
      }
      if (TakeText("name", &D.Sysop) && Bad) return Fail("bad hex bytes");
      if (Opt.Take("links", &V)) D.Links = SplitList(V);
      if (T->Nodes.size() == kMaxRecords) return Fail("more than 65535 nodes");
      T->Nodes.push_back(std::move(D));
      Scope = kScopeNode;
    } else if (Key == "area") {
      tAreaLine A;
      A.Line = LineNo;
      if (TextValue(W[1], &A.Name)) return Fail("bad hex bytes");
      if (Opt.Take("storage", &V) && ParseStorage(V, &A.Storage)) return Fail("bad storage " + V);
      if (Opt.Take("group", &V) && (A.Group = GroupOf(V)) < 0) return Fail("bad group " + V);
      if (Opt.Take("groupnum", &V) && ToNumber(V, 0, 255, &A.Group)) return Fail("bad group number " + V);
      if (Opt.Take("type", &V) && ToNumber(V, 0, 15, &A.Type)) return Fail("bad type " + V);
      A.Passive = Opt.Take("passive", &V);
      if (TakeText("path", &A.Path) && Bad) return Fail("bad hex bytes");
      if (TakeText("desc", &A.Desc) && Bad) return Fail("bad hex bytes");
      if (Opt.Take("conf", &V) && ToNumber(V, 0, 0xFFFF, &A.Conference)) return Fail("bad conference number " + V);
      if (T->Areas.size() == kMaxRecords) return Fail("more than 65535 areas");
      T->Areas.push_back(std::move(A));
      Scope = kScopeArea;
    } else if (Key == "trailing") {
      if (Opt.Take("hex", &V) && ParseHex(V, &T->Trailing)) return Fail("bad hex bytes");
      Scope = kScopeNone;
    } else {
      return Fail("unknown statement " + Key);
    }
    if (!Opt.Values.empty()) return Fail("unknown option " + Opt.Values.begin()->first);
    if (Key == "block") Bytes += kBlockHeaderSize + T->Blocks.back().Raw.size() + T->Blocks.back().Fill;
    if (Key == "aka") Bytes += kAkaRecordSize + (T->Blocks.back().Akas.size() == 1 ? kBlockHeaderSize : 0);
    if (Key == "group") Bytes += kGroupRecordSize + (T->Blocks.back().Groups.size() == 1 ? kBlockHeaderSize : 0);
    if (Key == "node") Bytes += kNodeRecordSize;
    if (Key == "area") Bytes += kAreaRecordSize;
    if (Key == "trailing") Bytes += T->Trailing.size() - TrailingBefore;
    if (Bytes > kMaxImage) return Fail("the file would be larger than any fastecho.cfg");
  }
  return false;
}

// A link can name an area whose name is not empty and holds no comma, double
// quote or line break (a list of links cannot hold those).
bool CanBeLinked(std::string_view Name) {
  return !Name.empty() && Name.find_first_of(",\"\n") == std::string_view::npos;
}

// Lays the records out; every failure names the line it comes from.
class tImageBuilder {
 public:
  tImageBuilder(const tText& T, const tPasswordSource& Passwords, std::string* Error)
      : T(T), Passwords(Passwords), Error(Error) {}

  bool Build(std::string* Image) {
    const std::size_t AreaBitmap = static_cast<std::size_t>(T.MaxAreas) / 8;
    const std::size_t NodeBitmap = static_cast<std::size_t>(T.MaxNodes) / 8;
    std::uint64_t Total = kHeaderSize + T.Trailing.size();
    for (const tBlockLine& B : T.Blocks) {
      Total += kBlockHeaderSize + B.Raw.size() + B.Fill + B.Akas.size() * kAkaRecordSize +
               B.Groups.size() * (kGroupRecordSize + NodeBitmap);
    }
    Total += T.Nodes.size() * (kNodeRecordSize + AreaBitmap) + T.Areas.size() * kAreaRecordSize;
    if (Total > kMaxImage) return Fail(0, "the file would be larger than any fastecho.cfg");
    Out.assign(kHeaderSize, 0);
    Out.reserve(static_cast<std::size_t>(Total));
    if (PutRaw(0, kHeaderSize, T.HeaderRaw, "header")) return true;

    Put16(kHdrRevision, static_cast<std::uint16_t>(T.Revision));
    Put16(kHdrNodeCnt, static_cast<std::uint16_t>(T.Nodes.size()));
    Put16(kHdrAreaCnt, static_cast<std::uint16_t>(T.Areas.size()));
    if (PutText(kHdrNetmailPath, kHdrPathWidth, T.Netmail, T.NetmailLine, "netmail path") ||
        PutText(kHdrSemaphoreDir, kHdrPathWidth, T.Semaphore, T.SemaphoreLine, "semaphore directory"))
      return true;
    for (std::size_t I = 0; I < T.Sysops.size(); ++I) {
      // A name in plain text leaves room for its NUL; spelled in hex it may fill the field.
      if (!T.SysopHex[I] && T.Sysops[I].size() > kSysopNameMax)
        return TooLong(T.SysopLines[I], "sysop name", T.Sysops[I], kSysopNameMax);
      if (PutText(kHdrSysopNames + kSysopNameStride * I, kSysopNameWidth, T.Sysops[I], T.SysopLines[I], "sysop name"))
        return true;
    }
    if (T.RecordSizes) {
      Put16(kHdrAreaRecSize, static_cast<std::uint16_t>(kAreaRecordSize));
      Put16(kHdrGroupRecSize, static_cast<std::uint16_t>(kGroupRecordSize + NodeBitmap));
      Put16(kHdrNodeRecSize, static_cast<std::uint16_t>(kNodeRecordSize + AreaBitmap));
    }
    Put16(kHdrMaxAreas, static_cast<std::uint16_t>(T.MaxAreas));
    Put16(kHdrMaxNodes, static_cast<std::uint16_t>(T.MaxNodes));

    std::size_t AkaRecords = 0, GroupRecords = 0;
    for (const tBlockLine& B : T.Blocks) {
      std::size_t Data = 0;
      if (AddBlock(B, NodeBitmap, &Data)) return true;
      if (B.Type == kExtAkas) AkaRecords += Data / kAkaRecordSize;
      if (B.Type == kExtGroupDefaults) GroupRecords += Data / (kGroupRecordSize + NodeBitmap);
    }
    const std::uint64_t ExtSize = Out.size() - kHeaderSize;
    if (ExtSize > 0xFFFFFFFFu) return Fail(0, "the extension blocks are larger than 4 GiB");
    Put32(kHdrExtSize, static_cast<std::uint32_t>(ExtSize));
    // FastEcho counts its AKAs and group defaults in the header; readers take
    // that many records from the blocks.
    auto Count = [](long Stated, std::size_t Records) {
      return static_cast<char>(Stated >= 0 ? static_cast<std::size_t>(Stated) : std::min<std::size_t>(Records, 255));
    };
    Out[kHdrAkaCnt] = Count(T.AkaCount, AkaRecords);
    Out[kHdrGroupDefaultCnt] = Count(T.GroupCount, GroupRecords);

    // Links name areas ignoring ASCII letter case; the first of equal names
    // counts. The bits of the areas a link can name are the links; every other
    // bit is as the raw lines have it.
    std::unordered_map<std::string, long> Conference;
    std::vector<std::uint8_t> LinkBits(AreaBitmap, 0);
    for (std::size_t I = 0; I < T.Areas.size(); ++I) {
      const long C = T.Areas[I].Conference >= 0 ? T.Areas[I].Conference : static_cast<long>(I);
      const bool First = Conference.emplace(AsciiUpper(T.Areas[I].Name), C).second;
      if (First && CanBeLinked(T.Areas[I].Name) && static_cast<std::size_t>(C) < AreaBitmap * 8)
        LinkBits[static_cast<std::size_t>(C) / 8] |= static_cast<std::uint8_t>(0x80 >> (C % 8));
    }
    std::map<tAddr, int> SeenAddr;  // node lines of an address so far
    for (const tNodeLine& N : T.Nodes) {
      const std::size_t Off = Out.size();
      Out.resize(Off + kNodeRecordSize + AreaBitmap, 0);
      if (PutRaw(Off, kNodeRecordSize + AreaBitmap, N.Raw, "node record")) return true;
      PutAddr(Off + kNodeAddress, N.Addr);
      Out[Off + kNodeAka] = static_cast<char>(N.Aka);
      const int Nth = SeenAddr[N.Addr]++;
      if (N.Masked) {
        if (PutMaskedPassword(Off + kNodePassword, N, Nth)) return true;
      } else if (PutText(Off + kNodePassword, kNodePasswordWidth, N.Password, N.Line, "password")) {
        return true;
      }
      if (PutText(Off + kNodeSysop, kNodeSysopWidth, N.Sysop, N.Line, "sysop name")) return true;
      const std::size_t Bitmap = Off + kNodeRecordSize;
      for (std::size_t B = 0; B < AreaBitmap; ++B) Out[Bitmap + B] = static_cast<char>(Out[Bitmap + B] & ~LinkBits[B]);
      for (const std::string& Link : N.Links) {
        const auto It = Conference.find(AsciiUpper(Link));
        if (It == Conference.end()) return Fail(N.Line, "link to unknown area " + Link);
        if (static_cast<std::size_t>(It->second) >= AreaBitmap * 8)
          return Fail(N.Line, "link to " + Link + " is beyond the node bitmap");
        SetBit(Bitmap, static_cast<std::size_t>(It->second));
      }
    }
    for (std::size_t I = 0; I < T.Areas.size(); ++I) {
      const tAreaLine& A = T.Areas[I];
      const std::size_t Off = Out.size();
      Out.resize(Off + kAreaRecordSize, 0);
      if (PutRaw(Off, kAreaRecordSize, A.Raw, "area record")) return true;
      if (PutText(Off + kAreaName, kAreaNameWidth, A.Name, A.Line, "area name")) return true;
      Put16(Off + kAreaConference, static_cast<std::uint16_t>(A.Conference >= 0 ? A.Conference : static_cast<long>(I)));
      Out[Off + kAreaGroup] = static_cast<char>(A.Group);
      Out[Off + kAreaFlags] = static_cast<char>((A.Storage & 0x0F) | ((A.Type & 0x0F) << 4));
      const char Adv = Out[Off + kAreaAdvFlags];
      Out[Off + kAreaAdvFlags] = static_cast<char>(A.Passive ? (Adv | kAdvFlagPassive) : (Adv & ~kAdvFlagPassive));
      if (PutText(Off + kAreaPath, kAreaPathWidth, A.Path, A.Line, "area path") ||
          PutText(Off + kAreaDesc, kAreaDescWidth, A.Desc, A.Line, "area description"))
        return true;
    }
    Out += T.Trailing;
    *Image = std::move(Out);
    return false;
  }

 private:
  bool Fail(int Line, const std::string& Why) {
    *Error = Line > 0 ? LineError(Line, Why) : Why;
    return true;
  }
  bool TooLong(int Line, const char* What, const std::string& Text, std::size_t Width) {
    return Fail(Line, std::string(What) + " \"" + Text + "\" is longer than " + std::to_string(Width));
  }
  std::uint8_t* At(std::size_t Off) { return reinterpret_cast<std::uint8_t*>(Out.data()) + Off; }
  void Put16(std::size_t Off, std::uint16_t V) { LePut16(At(Off), V); }
  void Put32(std::size_t Off, std::uint32_t V) { LePut32(At(Off), V); }
  void PutAddr(std::size_t Off, const tAddr& A) {
    for (int I = 0; I < 4; ++I) Put16(Off + 2 * static_cast<std::size_t>(I), A.Part[I]);
  }
  // The text, and a NUL after it when it does not fill the field; the bytes
  // after the NUL stay as the raw lines made them.
  bool PutText(std::size_t Off, std::size_t Width, const std::string& Text, int Line, const char* What) {
    if (Text.size() > Width) return TooLong(Line, What, Text, Width);
    // The field ends at its first NUL: what followed one would be bytes that
    // no reader, and no dump, sees as part of the text.
    if (Text.find('\0') != std::string::npos) return Fail(Line, std::string(What) + " holds a NUL byte");
    Out.replace(Off, Text.size(), Text);
    if (Text.size() < Width) Out[Off + Text.size()] = '\0';
    return false;
  }
  // The raw lines of the record of Size bytes at Off.
  bool PutRaw(std::size_t Off, std::size_t Size, const tRawList& Raw, const char* What) {
    for (const tRaw& R : Raw) {
      if (R.Offset > Size || R.Bytes.size() > Size - R.Offset) {
        return Fail(R.Line, "raw bytes " + std::to_string(R.Offset) + "-" +
                                std::to_string(R.Offset + R.Bytes.size() - 1) + " run past the end of the " + What +
                                " (" + std::to_string(Size) + " bytes)");
      }
      Out.replace(Off + R.Offset, R.Bytes.size(), R.Bytes);
    }
    return false;
  }
  // The whole password field of the Nth node of N's address in the password
  // source: a masked password is never written as the mask.
  bool PutMaskedPassword(std::size_t Off, const tNodeLine& N, int Nth) {
    const std::string Node = "node " + AddrText(N.Addr);
    const std::string Remedy = "; write the password, or dump with --show-passwords";
    if (!Passwords.Config) {
      return Fail(N.Line, Node + " has its password masked (" + std::string(kMaskedPassword) + ") and " +
                              (Passwords.Why.empty() ? "there is no file to take it from" : Passwords.Why) + Remedy);
    }
    int Seen = 0;
    for (const tNodeRecord& R : Passwords.Config->NodeRecords()) {
      tAddr A;
      for (int I = 0; I < 4; ++I) A.Part[I] = LeGet16(R.Bytes.data() + kNodeAddress + 2 * static_cast<std::size_t>(I));
      if (A < N.Addr || N.Addr < A || Seen++ < Nth) continue;
      Out.replace(Off, kNodePasswordWidth, reinterpret_cast<const char*>(R.Bytes.data() + kNodePassword),
                  kNodePasswordWidth);
      return false;
    }
    const std::string Count = Seen == 0 ? "no " + Node : "only " + std::to_string(Seen) + " " + Node;
    return Fail(N.Line, Node + " has its password masked (" + std::string(kMaskedPassword) + ") and " +
                            Passwords.Name + " has " + Count + " to take it from" + Remedy);
  }
  void SetBit(std::size_t Bitmap, std::size_t Bit) {
    Out[Bitmap + Bit / 8] = static_cast<char>(Out[Bitmap + Bit / 8] | (0x80 >> (Bit % 8)));
  }

  bool AddBlock(const tBlockLine& B, std::size_t NodeBitmap, std::size_t* DataSize) {
    const std::size_t Head = Out.size();
    Out.resize(Head + kBlockHeaderSize, 0);
    Put16(Head + kBlockType, B.Type);
    for (const tAkaLine& A : B.Akas) {
      const std::size_t Off = Out.size();
      Out.resize(Off + kAkaRecordSize, 0);
      if (PutRaw(Off, kAkaRecordSize, A.Raw, "AKA record")) return true;
      PutAddr(Off + kAkaAddress, A.Addr);
      if (PutText(Off + kAkaDomain, kAkaDomainWidth, A.Domain, A.Line, "domain")) return true;
    }
    for (const tGroupLine& G : B.Groups) {
      const std::size_t Off = Out.size();
      Out.resize(Off + kGroupRecordSize + NodeBitmap, 0);
      if (PutRaw(Off, kGroupRecordSize + NodeBitmap, G.Raw, "group-default record")) return true;
      Out[Off + kGrpGroup] = static_cast<char>(G.Group);
      // The storage code is the low nibble of the template's flags.
      char& Flags = Out[Off + kGrpTemplate + kAreaFlags];
      Flags = static_cast<char>((Flags & 0xF0) | (G.Storage & 0x0F));
      if (PutText(Off + kGrpTemplate + kAreaPath, kAreaPathWidth, G.Path, G.Line, "group path")) return true;
      Out.replace(Off + kGroupRecordSize, NodeBitmap, NodeBitmap, '\0');  // the nodes= list is the whole bitmap
      for (long N : G.Nodes) {
        if (static_cast<std::size_t>(N) >= NodeBitmap * 8)
          return Fail(G.Line, "group node " + std::to_string(N) + " is beyond the group bitmap");
        SetBit(Off + kGroupRecordSize, static_cast<std::size_t>(N));
      }
    }
    Out += B.Raw;
    Out.append(B.Fill, B.FillByte);
    const std::size_t Data = Out.size() - Head - kBlockHeaderSize;
    if (B.Size < 0 && Data > 0xFFFFFFFFu) return Fail(0, "an extension block is larger than 4 GiB");
    Put32(Head + kBlockSize, B.Size >= 0 ? static_cast<std::uint32_t>(B.Size) : static_cast<std::uint32_t>(Data));
    *DataSize = Data;
    return false;
  }

  const tText& T;
  const tPasswordSource& Passwords;
  std::string* Error;
  std::string Out;
};

}  // namespace

std::string StorageText(int Code) {
  switch (Code) {
    case kStorageHudson: return "hudson";
    case kStorageMsg: return "msg";
    case kStorageSquish: return "squish";
    case kStorageJam: return "jam";
    case kStoragePassThrough: return "passthrough";
    default: return std::to_string(Code);
  }
}

bool ParseStorage(std::string_view Text, int* Code) {
  // Comparing with StorageText keeps the names in one place, so a dump and a build cannot disagree
  // about them. The match is exact: "JAM" in capitals is refused.
  for (int C : {kStorageHudson, kStorageMsg, kStorageSquish, kStorageJam, kStoragePassThrough}) {
    if (Text == StorageText(C)) {
      *Code = C;
      return false;
    }
  }
  long N = 0;
  // The limit of 15 comes from the four bits that hold the code in the flags byte. Codes that have
  // a name may be given as numbers too.
  if (ToNumber(Text, 0, 15, &N)) return true;
  *Code = static_cast<int>(N);
  return false;
}

const char* ConfigTextHelp() {
  return "One statement a line; '#' starts a comment line; \"double quotes\" keep blanks in a value.\n"
         "  revision N | maxareas N | maxnodes N | recordsizes on|off | akacount N | groupcount N\n"
         "  netmail PATH | semaphore DIR | sysop ENTRY NAME\n"
         "  aka ZONE:NET/NODE[.POINT] [domain=D]\n"
         "  group G [storage=S] [path=P] [nodes=I,J,...]\n"
         "  block TYPE [hex=BYTES | size=N] [fill=BYTE] [blocksize=N]   (a block of its own)\n"
         "  node ZONE:NET/NODE[.POINT] [aka=N] [password=P] [name=N] [links=AREA,AREA,...]\n"
         "  area NAME [storage=S] [group=G | groupnum=N] [type=N] [passive] [path=P] [desc=D] [conf=N]\n"
         "  trailing hex=BYTES\n"
         "  raw OFFSET BYTES   (bytes of the record of the aka, group, node or area line above,\n"
         "                      or of the header before the first of them; fields go over them)\n"
         "S is hudson, msg, squish, jam, passthrough or 0..15; G is A..Z or 1..9; BYTES is hex.\n"
         "A text written hex:BYTES is those bytes. password=******** is the password of the\n"
         "node with that address in the CFG the build replaces.\n"
         "Extension blocks are written in the order of their lines; aka lines with no\n"
         "other block line between them form one type-7 block, group lines one type-6 block.\n"
         "akacount and groupcount, without a line the number of AKA and group-default records.\n"
         "Every byte no statement or raw line sets is 0.\n";
}

bool BuildConfigImage(std::string_view Text, std::string* Image, std::string* Error, const tPasswordSource& Passwords) {
  tText T;
  if (ParseText(Text, &T, Error)) return true;
  return tImageBuilder(T, Passwords, Error).Build(Image);
}

}  // namespace torv
