// Decoding of backslash escape sequences.
#include "regex/regex_escape.h"

namespace torv {

namespace {
// Gives -1 for a non-digit, the terminating NUL included, so lookahead stops at the end of the
// text.
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}
}  // namespace

unsigned char DecodeRegEscape(const char*& P) {
  char C = *P++;
  switch (C) {
    case 'n': return 10;
    case 't': return 9;
    case 'f': return 12;
    case 'b': return 8;
    case 'r': return 13;
    case 'a': return 7;
    case 'v': return 11;
    case 'x': {
      int V = HexValue(*P);
      if (V < 0) return 'x';
      ++P;
      int W = HexValue(*P);
      // At most two digits are taken: \x4A gives 4 * 16 + 10 = 74, and a further digit stays in
      // the text.
      if (W >= 0) {
        V = V * 16 + W;
        ++P;
      }
      return static_cast<unsigned char>(V);
    }
    default: break;
  }
  if (C >= '0' && C <= '7') {
    unsigned V = static_cast<unsigned>(C - '0');
    // The first digit is already read, so up to two follow: \101 gives 65, while \777 gives 511,
    // cut to 255.
    for (int I = 0; I < 2 && *P >= '0' && *P <= '7'; ++I) V = V * 8 + static_cast<unsigned>(*P++ - '0');
    return static_cast<unsigned char>(V & 0xFF);
  }
  return static_cast<unsigned char>(C);
}

}  // namespace torv
