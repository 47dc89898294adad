// String operations: code page 866 letter case, words and trimming by character
// sets, padding, and the decimal, hexadecimal and any-base number texts.
#include "util/strings.h"

#include <array>
#include <cstddef>

namespace torv {

namespace {

// A digit's value is its index here, so the order matters: HexWord, HexLong and ToBase index the
// text by value, and FromBase searches it for the index.
constexpr std::string_view kBaseDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

// Index of the first character of word N (1-based), or S.size() when there are
// fewer than N words.
std::size_t WordStart(int N, std::string_view S, const tCharSet& Delims) {
  // A word number below 1 gives the same result as a missing word, so callers have one case to
  // test.
  if (N < 1) return S.size();
  std::size_t I = 0;
  int Found = 0;
  while (I < S.size()) {
    while (I < S.size() && Delims.Has(static_cast<unsigned char>(S[I]))) ++I;
    // Trailing delimiters end here without being counted as another word.
    if (I == S.size()) break;
    // For ",a,,b" with the comma as delimiter and N = 2, "a" at index 1 is the first word, both
    // commas after it are skipped as one gap, and 4 is returned.
    if (++Found == N) return I;
    while (I < S.size() && !Delims.Has(static_cast<unsigned char>(S[I]))) ++I;
  }
  return S.size();
}

// ASCII letters and the Cyrillic letters of code page 866: а..п, р..я, ё.
constexpr unsigned char UpCaseOf(unsigned C) {
  if (C >= 'a' && C <= 'z') return static_cast<unsigned char>(C - 'a' + 'A');
  // The lower-case Cyrillic letters lie in two separate blocks, so each needs its own distance:
  // 0xA0 becomes 0x80, while 0xE0 becomes 0x90.
  if (C >= 0xA0 && C <= 0xAF) return static_cast<unsigned char>(C - 0x20);
  if (C >= 0xE0 && C <= 0xEF) return static_cast<unsigned char>(C - 0x50);
  if (C == 0xF1) return 0xF0;
  return static_cast<unsigned char>(C);
}

// UpCaseChar as a table.
constexpr auto kUpCase = [] {
  std::array<unsigned char, 256> T{};
  // The counter is wider than a byte because an unsigned char would wrap from 255 to 0 and the
  // loop would not end.
  for (unsigned C = 0; C < 256; ++C) T[C] = UpCaseOf(C);
  return T;
}();

}  // namespace

unsigned char UpCaseChar(unsigned char C) { return kUpCase[C]; }

// Undoes UpCaseOf range by range, so a change to one must be mirrored in the other.
unsigned char LoCaseChar(unsigned char C) {
  if (C >= 'A' && C <= 'Z') return static_cast<unsigned char>(C - 'A' + 'a');
  if (C >= 0x80 && C <= 0x8F) return static_cast<unsigned char>(C + 0x20);
  if (C >= 0x90 && C <= 0x9F) return static_cast<unsigned char>(C + 0x50);
  if (C == 0xF0) return 0xF1;
  return C;
}

tShortString UpStr(std::string_view S) {
  tShortString R(S);
  for (char& C : R) C = static_cast<char>(UpCaseChar(static_cast<unsigned char>(C)));
  return R;
}

bool ContainsUpCased(std::string_view S, std::string_view Upper) {
  // Only the first kShortStringMax bytes count, as in UpStr.
  if (S.size() > kShortStringMax) S = S.substr(0, kShortStringMax);
  // Has to come before Upper[0] is read; an empty text occurs in everything, even in an empty S.
  if (Upper.empty()) return true;
  // Keeps the unsigned subtraction for Last from wrapping to a huge index.
  if (Upper.size() > S.size()) return false;
  const unsigned char First = static_cast<unsigned char>(Upper[0]);
  const std::size_t Last = S.size() - Upper.size();
  for (std::size_t I = 0; I <= Last; ++I) {
    // Only the byte from S is folded, so a lower-case letter left in Upper can never match.
    if (kUpCase[static_cast<unsigned char>(S[I])] != First) continue;
    std::size_t J = 1;
    while (J < Upper.size() && kUpCase[static_cast<unsigned char>(S[I + J])] == static_cast<unsigned char>(Upper[J])) ++J;
    if (J == Upper.size()) return true;
  }
  return false;
}

tShortString LoStr(std::string_view S) {
  tShortString R(S);
  for (char& C : R) C = static_cast<char>(LoCaseChar(static_cast<unsigned char>(C)));
  return R;
}

// Counts the steps from delimiter to non-delimiter, which gives the same words as WordStart: runs
// of delimiters, and those at either end, add none.
int WordCount(std::string_view S, const tCharSet& Delims) {
  int Count = 0;
  bool InWord = false;
  for (unsigned char C : S) {
    if (Delims.Has(C)) {
      InWord = false;
    } else if (!InWord) {
      InWord = true;
      ++Count;
    }
  }
  return Count;
}

int WordPosition(int N, std::string_view S, const tCharSet& Delims) {
  std::size_t I = WordStart(N, S, Delims);
  return I < S.size() ? static_cast<int>(I) + 1 : 0;
}

tShortString ExtractWord(int N, std::string_view S, const tCharSet& Delims) {
  std::size_t I = WordStart(N, S, Delims);
  std::size_t E = I;
  while (E < S.size() && !Delims.Has(static_cast<unsigned char>(S[E]))) ++E;
  return tShortString(S.substr(I, E - I));
}

tShortString TrimLead(std::string_view S, const tCharSet& Set) {
  std::size_t I = 0;
  while (I < S.size() && Set.Has(static_cast<unsigned char>(S[I]))) ++I;
  return tShortString(S.substr(I));
}

tShortString TrimTrail(std::string_view S, const tCharSet& Set) {
  std::size_t E = S.size();
  while (E > 0 && Set.Has(static_cast<unsigned char>(S[E - 1]))) --E;
  return tShortString(S.substr(0, E));
}

tShortString Trim(std::string_view S, const tCharSet& Set) {
  std::size_t I = 0;
  std::size_t E = S.size();
  while (I < E && Set.Has(static_cast<unsigned char>(S[I]))) ++I;
  while (E > I && Set.Has(static_cast<unsigned char>(S[E - 1]))) --E;
  return tShortString(S.substr(I, E - I));
}

tShortString PadLeft(std::string_view S, char C, std::uint8_t Width) {
  // Text that is already wide enough is not cut to Width, and the subtraction below cannot wrap.
  if (S.size() >= Width) return tShortString(S);
  tShortString R(Width - S.size(), C);
  return R += S;
}

tShortString PadRight(std::string_view S, char C, std::uint8_t Width) {
  // Width is one byte, so it cannot exceed the 255 bytes a short string holds, and the loop can
  // reach it.
  tShortString R(S);
  while (R.size() < Width) R += C;
  return R;
}

tShortString PadCenter(std::string_view S, char C, std::uint8_t Width) {
  if (S.size() >= Width) return tShortString(S);
  // An odd number of fill characters puts the extra one on the right: "abc" in width 6 gets one
  // before and two after.
  std::size_t Before = (Width - S.size()) / 2;
  tShortString R(Before, C);
  R += S;
  while (R.size() < Width) R += C;
  return R;
}

tShortString Reverse(std::string_view S) {
  tShortString R(S);
  // The length is taken from the copy, so an S beyond 255 bytes loses its tail before it is
  // reversed.
  std::size_t N = R.size();
  for (std::size_t I = 0; I < N / 2; ++I) {
    char T = R[I];
    R[I] = R[N - 1 - I];
    R[N - 1 - I] = T;
  }
  return R;
}

tShortString Insert(std::string_view Sub, std::string_view S, int Index) {
  // An Index below 1 inserts at the front, and one past the end appends.
  std::size_t At = Index < 1 ? 0 : static_cast<std::size_t>(Index - 1);
  if (At > S.size()) At = S.size();
  tShortString R(S.substr(0, At));
  R += Sub;
  R += S.substr(At);
  return R;
}

tShortString Delete(std::string_view S, int Index, int Count) {
  if (Index < 1 || Count < 1 || static_cast<std::size_t>(Index) > S.size()) return tShortString(S);
  std::size_t At = static_cast<std::size_t>(Index - 1);
  std::size_t N = static_cast<std::size_t>(Count);
  // Deletes "ef" from "abcdef" for Index 5 and Count 10: At is 4 and N drops from 10 to 2.
  if (N > S.size() - At) N = S.size() - At;
  tShortString R(S.substr(0, At));
  R += S.substr(At + N);
  return R;
}

tShortString IntToStr(std::int64_t V) {
  // Work on the magnitude as unsigned so that the most negative value is fine.
  std::uint64_t M = V < 0 ? 0 - static_cast<std::uint64_t>(V) : static_cast<std::uint64_t>(V);
  char Buf[24];
  std::size_t P = sizeof Buf;
  // The digits are written from the end of Buf backwards, and the body runs at least once so that
  // 0 gives "0".
  do {
    Buf[--P] = static_cast<char>('0' + M % 10);
    M /= 10;
  } while (M != 0);
  if (V < 0) Buf[--P] = '-';
  return tShortString(std::string_view(Buf + P, sizeof Buf - P));
}

std::int32_t StrToInt(std::string_view S) {
  std::size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  bool Negative = false;
  // The sign comes before the "$", so "-$10" is -16.
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) Negative = S[I++] == '-';
  if (I < S.size() && S[I] == '$') {
    // Hexadecimal: up to 32 bits, taken as the signed number of the same bits.
    ++I;
    if (I == S.size()) return 0;
    std::uint64_t V = 0;
    for (; I < S.size(); ++I) {
      unsigned char C = UpCaseChar(static_cast<unsigned char>(S[I]));
      int D;
      if (C >= '0' && C <= '9') {
        D = C - '0';
      } else if (C >= 'A' && C <= 'F') {
        D = C - 'A' + 10;
      } else {
        return 0;
      }
      V = V * 16 + static_cast<std::uint64_t>(D);
      // Checked after each digit, so a long text cannot wrap V: "$FFFFFFFF" passes and gives -1,
      // "$100000000" gives 0.
      if (V > 0xFFFFFFFFu) return 0;
    }
    std::uint32_t Bits = static_cast<std::uint32_t>(V);
    if (Negative) Bits = 0 - Bits;
    return static_cast<std::int32_t>(Bits);
  }
  if (I == S.size()) return 0;
  std::int64_t V = 0;
  for (; I < S.size(); ++I) {
    if (S[I] < '0' || S[I] > '9') return 0;
    V = V * 10 + (S[I] - '0');
    // The limit is one above the largest positive result so that "-2147483648" gets through;
    // without the minus sign the same digits are refused below.
    if (V > std::int64_t{2147483648}) return 0;
  }
  if (Negative) return static_cast<std::int32_t>(-V);
  if (V > std::int64_t{2147483647}) return 0;
  return static_cast<std::int32_t>(V);
}

tShortString IntToStrWidth(std::int64_t V, int Width) {
  if (Width < 0) Width = 0;
  // Without this limit the cast to one byte would turn a Width of 256 into 0.
  if (Width > 255) Width = 255;
  tShortString S = IntToStr(V);
  std::string_view T = S;
  // Keeps the last Width characters, so 1234 in width 2 gives "34".
  if (T.size() > static_cast<std::size_t>(Width)) T = T.substr(T.size() - static_cast<std::size_t>(Width));
  return PadLeft(T, '0', static_cast<std::uint8_t>(Width));
}

tShortString HexWord(std::uint16_t V) {
  char Buf[4];
  // Filled from the right with leading zeros kept, so 0x1F gives "001f".
  for (int I = 3; I >= 0; --I, V = static_cast<std::uint16_t>(V >> 4)) Buf[I] = kBaseDigits[V & 15];
  return tShortString(std::string_view(Buf, 4));
}

tShortString HexLong(std::uint32_t V) {
  char Buf[8];
  for (int I = 7; I >= 0; --I, V >>= 4) Buf[I] = kBaseDigits[V & 15];
  return tShortString(std::string_view(Buf, 8));
}

tShortString ToBase(std::uint32_t V, int Base) {
  if (Base < 2 || Base > 36) return tShortString();
  // Base 2 needs the most room, one character for each of the 32 bits.
  char Buf[32];
  std::size_t P = sizeof Buf;
  std::uint32_t B = static_cast<std::uint32_t>(Base);
  do {
    Buf[--P] = kBaseDigits[V % B];
    V /= B;
  } while (V != 0);
  return tShortString(std::string_view(Buf + P, sizeof Buf - P));
}

std::int32_t FromBase(std::string_view S, int Base) {
  if (Base < 2 || Base > 36) return 0;
  // Unsigned arithmetic wraps at 32 bits; a character outside the digit list
  // counts as -1, which is the same as adding 0xFFFFFFFF.
  std::uint32_t V = 0;
  for (char Ch : S) {
    // The digit is not compared with Base, so "1z" in base 10 gives 10 + 35 = 45.
    std::size_t D = kBaseDigits.find(static_cast<char>(LoCaseChar(static_cast<unsigned char>(Ch))));
    std::uint32_t Digit = D == std::string_view::npos ? 0xFFFFFFFFu : static_cast<std::uint32_t>(D);
    V = V * static_cast<std::uint32_t>(Base) + Digit;
  }
  return static_cast<std::int32_t>(V);
}

void AppendVisibleChar(std::string& Out, unsigned char C) {
  if (C == '\t' || (C >= 0x20 && C != 0x7F)) {
    Out.push_back(static_cast<char>(C));
    return;
  }
  Out.push_back('^');
  // DEL needs its own case because adding 0x40 to it would give 0xBF, not a printable ASCII
  // character.
  Out.push_back(C == 0x7F ? '?' : static_cast<char>(C + 0x40));
}

std::string VisibleText(std::string_view S) {
  std::string Out;
  // Only a starting size, since each control byte written in caret form takes two bytes.
  Out.reserve(S.size());
  for (unsigned char C : S) AppendVisibleChar(Out, C);
  return Out;
}

}  // namespace torv
