// Template expansion with '&', "\0".."\9" and escape sequences.
#include "regex/regex_subst.h"

#include <cstring>

#include "regex/regex_errors.h"
#include "regex/regex_escape.h"

namespace torv {

// Walks the template once, left to right, copying plain characters, decoding escapes and replacing
// references by the bytes of their spans, until the template ends or Out is full. Inserted bytes
// are not scanned again, so an '&' inside a group's text stays as it is.
bool ExpandRegTemplate(const char* Template, const char* const* Start, const char* const* End, std::size_t Slots,
                       char* Out, std::size_t OutSize, const char*& Error) {
  Error = nullptr;
  if (Template == nullptr || Out == nullptr || OutSize == 0 || Start == nullptr || End == nullptr) {
    Error = kRegErrNullSubst;
    return true;
  }
  const std::size_t Room = OutSize - 1;
  std::size_t Len = 0;
  auto Put = [&](char C) {
    if (Len < Room) Out[Len++] = C;
  };
  const char* Src = Template;
  while (*Src != '\0' && Len < Room) {
    char C = *Src++;
    int Slot = -1;
    if (C == '&') {
      Slot = 0;
    } else if (C == '\\' && *Src >= '0' && *Src <= '9') {
      int Digit = *Src++ - '0';
      if (Digit == 9) continue;  // "\9" always inserts nothing
      // Slot 0 is the whole match, so "\0" reads slot 1 and "\8" slot 9.
      Slot = Digit + 1;
    }
    if (Slot < 0) {
      if (C == '\\' && *Src != '\0') {
        unsigned char V = DecodeRegEscape(Src);
        if (V == 0) break;  // a NUL ends the text
        C = static_cast<char>(V);
      }
      Put(C);
      continue;
    }
    if (static_cast<std::size_t>(Slot) >= Slots || Start[Slot] == nullptr || End[Slot] == nullptr) continue;
    std::size_t N = static_cast<std::size_t>(End[Slot] - Start[Slot]);
    if (N != 0 && std::memchr(Start[Slot], 0, N) != nullptr) {
      // Out holds the text built so far, terminated, even on this failure.
      Out[Len] = '\0';
      Error = kRegErrDamagedMatch;
      return true;
    }
    // The loop runs only while Len < Room, so the subtraction cannot wrap: with OutSize 8 and Len
    // 5, at most 2 bytes fit.
    if (N > Room - Len) N = Room - Len;
    std::memcpy(Out + Len, Start[Slot], N);
    Len += N;
  }
  Out[Len] = '\0';
  return false;
}

}  // namespace torv
