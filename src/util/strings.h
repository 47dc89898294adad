// String operations shared by every subsystem: letter case with the Cyrillic
// letters of code page 866, words and trimming by character sets, padding,
// number conversion. Every result that is a short string is cut at 255 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/short_string.h"

namespace torv {

// A set of byte values, used as delimiters or as characters to remove.
class tCharSet {
 public:
  tCharSet() = default;
  tCharSet(std::string_view Members) {
    for (unsigned char C : Members) Add(C);
  }
  void Add(unsigned char C) { Bits[C >> 6] |= std::uint64_t{1} << (C & 63); }
  bool Has(unsigned char C) const { return (Bits[C >> 6] >> (C & 63)) & 1; }

 private:
  std::uint64_t Bits[4] = {0, 0, 0, 0};
};

// Case: ASCII letters and the Cyrillic letters of code page 866.
unsigned char UpCaseChar(unsigned char C);
unsigned char LoCaseChar(unsigned char C);
tShortString UpStr(std::string_view S);
tShortString LoStr(std::string_view S);
// Whether Upper, a text already upper-cased, occurs in UpStr(S): compared
// letter by letter, without making the upper-cased copy.
bool ContainsUpCased(std::string_view S, std::string_view Upper);

// Words and characters.
int WordCount(std::string_view S, const tCharSet& Delims);
int WordPosition(int N, std::string_view S, const tCharSet& Delims);  // 1-based, 0 if none
tShortString ExtractWord(int N, std::string_view S, const tCharSet& Delims);
tShortString TrimLead(std::string_view S, const tCharSet& Set);
tShortString TrimTrail(std::string_view S, const tCharSet& Set);
tShortString Trim(std::string_view S, const tCharSet& Set);
tShortString PadLeft(std::string_view S, char C, std::uint8_t Width);
tShortString PadRight(std::string_view S, char C, std::uint8_t Width);
tShortString PadCenter(std::string_view S, char C, std::uint8_t Width);
tShortString Reverse(std::string_view S);
tShortString Insert(std::string_view Sub, std::string_view S, int Index);  // 1-based Index
tShortString Delete(std::string_view S, int Index, int Count);             // 1-based Index

// Text from outside (area tags, names, lines of files) made safe for a terminal:
// every control byte (below 0x20 but TAB, and DEL) in caret form, ESC as "^[",
// BEL as "^G", DEL as "^?"; bytes from 0x80 up (code page 866 letters) and TAB
// unchanged. The result may be longer than S.
std::string VisibleText(std::string_view S);
// One byte as VisibleText writes it, appended to Out.
void AppendVisibleChar(std::string& Out, unsigned char C);

// Numbers.
tShortString IntToStr(std::int64_t V);
std::int32_t StrToInt(std::string_view S);  // 0 on any error
tShortString IntToStrWidth(std::int64_t V, int Width);
tShortString HexWord(std::uint16_t V);
tShortString HexLong(std::uint32_t V);
// The conversions behind @FromDec and @ToDec: V written in base 2..36 with the
// digits 0-9a-z (empty outside 2..36), and the 32-bit wrapping value of S read
// in base B (0 outside 2..36; a character outside 0-9a-z counts as -1).
tShortString ToBase(std::uint32_t V, int Base);
std::int32_t FromBase(std::string_view S, int Base);

}  // namespace torv
