// fastecho.cfg writer: builds the byte image from a description given in C++.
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
// Only the fixed part: a bitmap of MaxNodes / 8 bytes follows it in each group record.
constexpr std::size_t kGroupSize = 206;
constexpr std::size_t kAkaSize = 42;

// A 32-bit xorshift generator that fills the bytes the writer does not set itself. The same seed
// and description give the same image, but an added or moved Fill changes all noise drawn after
// it.
class tNoise {
 public:
  explicit tNoise(std::uint32_t Seed) : State(Seed) {}
  // Appends to the string, so callers take the record's offset from the size before calling.
  void Fill(std::string& S, std::size_t Count) {
    for (std::size_t I = 0; I < Count; ++I) S.push_back(static_cast<char>(Next()));
  }
  std::uint8_t Next() {
    // Seed 0 gives zero bytes throughout. A nonzero state never reaches 0, because each
    // shift-and-xor step can be undone.
    if (State == 0) return 0;
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return static_cast<std::uint8_t>(State >> 24);
  }

 private:
  std::uint32_t State;
};

// Overwrites in place and never grows the string, so the byte at Off must exist already.
void Put8(std::string& S, std::size_t Off, unsigned V) { S[Off] = static_cast<char>(V & 0xFF); }
// Low byte first: 0x1234 is stored as 34 12. Bits above the sixteenth are dropped.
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
  // Text exactly as wide as the field is accepted and stored without a NUL. A longer one returns
  // true, the failure result throughout, and leaves the field untouched.
  if (Text.size() > Width) {
    *Error = std::string(What) + " \"" + std::string(Text) + "\" is longer than " + std::to_string(Width);
    return true;
  }
  // Replaces as many bytes as it inserts, so the offsets of everything behind the field stay
  // valid.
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

// Takes the data from one source: AKAs if there are some, else groups, else the raw bytes. Out is
// extended only at the end, so a failure adds no partial block to it.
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
    // Rounds down: with MaxNodes 20 the bitmap has two bytes, and node 16 is already refused
    // below.
    const std::size_t Bitmap = D.MaxNodes / 8;
    for (const tFeGroupDesc& G : B.Groups) {
      std::size_t Off = Data.size();
      Noise.Fill(Data, kGroupSize);
      // Zeros rather than noise, since a stray bit would add a node to the group.
      Data.append(Bitmap, '\0');
      Put8(Data, Off, static_cast<unsigned>(G.Group));
      // The 190 bytes from here are as long as an area record and hold storage and path at the
      // same offsets, 62 and 82.
      std::size_t Tpl = Off + 16;
      // Only the low four bits are set; the upper four keep their noise: 0xA7 with storage 3
      // becomes 0xA3.
      Put8(Data, Tpl + 62, (static_cast<unsigned char>(Data[Tpl + 62]) & 0xF0) | (G.Storage & 0x0F));
      if (PutText(Data, Tpl + 82, 56, G.Path, "group path", Error)) return true;
      for (int N : G.Nodes) {
        if (N < 0 || static_cast<std::size_t>(N) >= Bitmap * 8) {
          *Error = "group node " + std::to_string(N) + " is beyond the group bitmap";
          return true;
        }
        std::size_t Byte = Off + kGroupSize + static_cast<std::size_t>(N) / 8;
        // The highest bit of a byte is the lowest number: node 10 is bit 0x20 of byte 1.
        Data[Byte] = static_cast<char>(Data[Byte] | (0x80 >> (N % 8)));
      }
    }
  } else {
    Data = B.Raw;
  }
  std::string Head(6, '\0');
  Put16(Head, 0, B.Type);
  // A Size of 0 or more is written as given, even if it disagrees with the data; a negative one
  // means the real length.
  Put32(Head, 2, B.Size >= 0 ? static_cast<std::uint32_t>(B.Size) : static_cast<std::uint32_t>(Data.size()));
  *Out += Head;
  *Out += Data;
  return false;
}

}  // namespace

// Needs zone, net and node; the point may be missing and is then 0. So "2:5020/1" passes, while
// "2:5020" and "2:5020/1." fail. On failure Addr may hold the parts read so far.
bool ParseFeAddr(std::string_view Text, tFeAddr* Addr) {
  std::uint16_t* Parts[4] = {&Addr->Zone, &Addr->Net, &Addr->Node, &Addr->Point};
  const char Seps[3] = {':', '/', '.'};
  *Addr = tFeAddr();
  const char* P = Text.data();
  const char* End = Text.data() + Text.size();
  for (int I = 0; I < 4; ++I) {
    auto R = std::from_chars(P, End, *Parts[I]);
    // Also stops at numbers above 65535, which do not fit the 16-bit parts.
    if (R.ec != std::errc()) return true;
    P = R.ptr;
    if (P == End) return I < 2;
    if (I == 3 || *P != Seps[I]) return true;
    ++P;
  }
  return true;
}

// Lays out header, blocks, node records, area records and trailing bytes, in that order. Image is
// assigned only after everything has succeeded.
bool BuildFeCfg(const tFeCfgDesc& D, std::string* Image, std::string* Error) {
  tNoise Noise(D.Seed);
  const std::size_t Bitmap = D.MaxAreas / 8;
  std::string Out;
  Noise.Fill(Out, kHeaderSize);

  // The blocks are built apart from Out because the header states their total length.
  std::string Ext;
  for (const tFeBlockDesc& B : D.Blocks)
    if (BuildBlock(D, B, Noise, &Ext, Error)) return true;

  Put16(Out, 0, D.Revision);
  Put16(Out, 6, static_cast<unsigned>(D.Nodes.size()));
  Put16(Out, 8, static_cast<unsigned>(D.Areas.size()));
  if (PutText(Out, 12, 56, D.NetmailPath, "netmail path", Error)) return true;
  if (PutText(Out, 908, 56, D.SemaphoreDir, "semaphore directory", Error)) return true;
  // All eleven slots are written, 40 bytes apart, so slot 2 starts at 3336. A slot without a name
  // gets an empty text instead of noise that would read as one.
  for (std::size_t I = 0; I < 11; ++I) {
    const std::string Name = I < D.SysopNames.size() ? D.SysopNames[I] : std::string();
    // One less than the field width, so the NUL always fits; PutText alone would let 36 characters
    // through.
    if (Name.size() > 35) {
      *Error = "sysop name \"" + std::string(Name) + "\" is longer than 35";
      return true;
    }
    if (PutText(Out, 3256 + 40 * I, 36, Name, "sysop name", Error)) return true;
  }
  // Without RecordSizes the three size fields are 0, but the records themselves keep the same
  // length.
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
    // Must choose the source in the same order as BuildBlock, or the counts would not match the
    // data written.
    const std::size_t Data = !B.Akas.empty() ? B.Akas.size() * kAkaSize
                             : !B.Groups.empty() ? B.Groups.size() * GroupBytes
                                                 : B.Raw.size();
    // The type decides what is counted, even for raw data, and only whole records count: 100 raw
    // bytes make two AKAs.
    if (B.Type == 7) Akas += Data / kAkaSize;
    if (B.Type == 6) Groups += Data / GroupBytes;
  }
  auto Count = [](int Stated, std::size_t Records) {
    // A stated count wins, even a false one; a counted one is capped at 255 to fit its byte.
    return Stated >= 0 ? static_cast<unsigned>(Stated) : static_cast<unsigned>(std::min<std::size_t>(Records, 255));
  };
  Put8(Out, 3250, Count(D.AkaCount, Akas));
  Put8(Out, 3231, Count(D.GroupCount, Groups));
  Out += Ext;

  // Nodes come before areas in the image but link to them by name, so all bit numbers are
  // collected first. If two names differ only in ASCII case, emplace keeps the first.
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
    // Uses the same fallback to the index as the map above; otherwise the node bitmaps would point
    // at other areas.
    Put16(Out, Off + 54, static_cast<unsigned>(A.Conference >= 0 ? A.Conference : static_cast<int>(I)));
    Put8(Out, Off + 61, static_cast<unsigned>(A.Group));
    // Type goes into the high four bits and storage into the low four: type 2 with storage 3 gives
    // 0x23.
    Put8(Out, Off + 62, static_cast<unsigned>((A.Storage & 0x0F) | ((A.Type & 0x0F) << 4)));
    unsigned Adv = static_cast<unsigned char>(Out[Off + 64]);
    // Changes bit 0x08 alone and leaves the noise in the other seven.
    Put8(Out, Off + 64, A.Passive ? (Adv | 0x08) : (Adv & ~0x08u));
    if (PutText(Out, Off + 82, 56, A.Path, "area path", Error)) return true;
    if (PutText(Out, Off + 138, 52, A.Desc, "area description", Error)) return true;
  }
  // Added as it is, with no header field counting it.
  Out += D.Trailing;
  *Image = std::move(Out);
  return false;
}

bool WriteFeCfg(const std::string& Path, const tFeCfgDesc& Desc, std::string* Error) {
  std::string Image;
  // Builds the image before opening the file, so a bad description does not truncate an existing
  // one.
  if (BuildFeCfg(Desc, &Image, Error)) return true;
  std::FILE* F = std::fopen(Path.c_str(), "wb");
  if (!F) {
    *Error = "cannot create " + Path;
    return true;
  }
  bool Failed = std::fwrite(Image.data(), 1, Image.size(), F) != Image.size();
  // fclose stands first so that it runs even after a short write; it can also report an error that
  // shows only when buffered bytes are flushed.
  Failed = (std::fclose(F) != 0) || Failed;
  if (Failed) *Error = "cannot write " + Path;
  return Failed;
}

}  // namespace torv
