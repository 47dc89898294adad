// fidoconfig's area lines: words, hpt's option table, and word edits.
#include "areas/fidoconfig_area_line.h"

#include <span>

#include "util/strings.h"

namespace torv {

namespace {

// Splits an area line into words known by byte range, reads those ranges into a tFidoAreaSpec, and
// edits the line through the same ranges. ParseFidoArea gets its words from FidoTokens and records
// word numbers, which a caller turns back into tokens for the edit functions. Tokens are plain
// offsets, so an edit that changes the line's length leaves those behind it stale: parse again
// after it, or work from the end of the line towards its start.
bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v'; }

std::string Lower(std::string_view S) {
  std::string L(S);
  for (char& C : L) C = static_cast<char>(LoCaseChar(static_cast<unsigned char>(C)));
  return L;
}

// The area options that take the next word as their value; every other
// option stands alone.
constexpr std::string_view kValueOptions[] = {"b",  "a", "g",  "d",        "lr",          "lw",   "p",
                                              "$m", "dupecheck", "dupehistory", "scan", "tooold", "toonew"};
// The options that belong to the link before them.
constexpr std::string_view kLinkOptions[] = {"def", "r", "w", "mn"};

// Compares exactly, so both callers cut the dash and lower the case first.
bool InList(std::string_view Word, std::span<const std::string_view> List) {
  for (std::string_view W : List) {
    if (W == Word) return true;
  }
  return false;
}

}  // namespace

std::vector<tFidoToken> FidoTokens(std::string_view Text) {
  std::vector<tFidoToken> Tokens;
  std::size_t I = 0;
  while (I < Text.size()) {
    while (I < Text.size() && IsBlank(Text[I])) ++I;
    // Blanks at the end must not yield an empty word: ParseFidoArea calls front() on words
    // unchecked.
    if (I == Text.size()) break;
    tFidoToken T;
    T.Begin = I;
    if (Text[I] == '"') {
      ++I;
      while (I < Text.size() && Text[I] != '"') {
        if (Text[I] == '\\' && I + 1 < Text.size()) ++I;
        ++I;
      }
      if (I < Text.size()) ++I;
    }
    while (I < Text.size() && !IsBlank(Text[I])) ++I;
    T.End = I;
    Tokens.push_back(T);
  }
  return Tokens;
}

// Without the size test a lone quote would count as both ends. Backslashes inside stay as written,
// and a word with no closing quote keeps its opening one.
std::string FidoUnquoted(std::string_view Word) {
  if (Word.size() >= 2 && Word.front() == '"' && Word.back() == '"') Word = Word.substr(1, Word.size() - 2);
  return std::string(Word);
}

bool ParseFidoArea(std::string_view Text, bool Named, bool FileOptional, tFidoAreaSpec* Spec, std::string* Why) {
  *Spec = tFidoAreaSpec();
  Spec->Tokens = FidoTokens(Text);
  const std::vector<tFidoToken>& T = Spec->Tokens;
  auto Word = [&](std::size_t I) { return Text.substr(T[I].Begin, T[I].End - T[I].Begin); };
  std::size_t I = 1;
  if (Named) {
    if (T.size() < 2) {
      *Why = "the area has no tag";
      return false;
    }
    Spec->Tag = FidoUnquoted(Word(1));
    I = 2;
  }
  if (I < T.size()) {
    const std::string_view W = Word(I);
    if (Lower(W) == "passthrough") {
      Spec->FileToken = static_cast<int>(I);
      Spec->PassWord = true;
      ++I;
    } else if (Named && W.find('/') != std::string_view::npos && W.front() != '-') {
      Spec->FileToken = static_cast<int>(I);
      Spec->File = W;
      ++I;
    }
  }
  if (Named && Spec->FileToken < 0 && !FileOptional) {
    *Why = "the area names no file (a path with a slash) and is not passthrough";
    return false;
  }
  // Options and links may come in any order; when an option is repeated, the last value wins.
  for (; I < T.size(); ++I) {
    const std::string_view W = Word(I);
    if (W.front() == '-') {
      const std::string Option = Lower(W.substr(1));
      if (InList(Option, kValueOptions)) {
        if (I + 1 >= T.size()) {
          *Why = "option " + std::string(W) + " has no value";
          return false;
        }
        const std::string Value = FidoUnquoted(Word(I + 1));
        if (Option == "b") {
          // The number of the -b word itself; an edit of the value uses the token after it.
          Spec->BaseToken = static_cast<int>(I);
          Spec->BaseType = Value;
        } else if (Option == "g") {
          Spec->HasGroup = true;
          Spec->Group = Value;
        } else if (Option == "d") {
          Spec->HasDesc = true;
          Spec->Desc = Value;
        } else if (Option == "a") {
          Spec->HasAka = true;
          Spec->Aka = Value;
        }
        // Steps over the value, so that one starting with a dash or digit is not read as an option
        // or link.
        ++I;
      } else if (Option == "pass") {
        Spec->PassTokens.push_back(I);
      } else if (Option == "paused") {
        Spec->Paused = true;
      } else if (Option == "dosfile") {
        Spec->DosFile = 1;
      } else if (Option == "nodosfile") {
        Spec->DosFile = 0;
      }
      continue;
    }
    if ((W.front() >= '0' && W.front() <= '9') || W.front() == '*') {
      tFidoLinkRef L;
      L.Addr = W;
      L.Mask = W.find_first_of("*?") != std::string_view::npos;
      L.First = L.Last = I;
      // Stops at the first word that is no link option. With "2:5020/1 -def -r -b Jam" from word 3
      // on, First is 3, Last is 5, and -b is left to the outer loop.
      while (I + 1 < T.size() && Word(I + 1).front() == '-' && InList(Lower(Word(I + 1).substr(1)), kLinkOptions)) {
        ++I;
        if (Lower(Word(I).substr(1)) == "def") L.Uplink = true;
        L.Last = I;
      }
      Spec->Links.push_back(std::move(L));
      continue;
    }
    *Why = "[" + std::string(W) + "] is neither an option nor a link";
    return false;
  }
  return true;
}

void FidoReplaceWord(std::string* Line, const tFidoToken& Token, std::string_view Word) {
  Line->replace(Token.Begin, Token.End - Token.Begin, Word);
}

void FidoInsertAfter(std::string* Line, const tFidoToken& Token, std::string_view Words) {
  Line->insert(Token.End, " " + std::string(Words));
}

// Cutting from the end of the word before keeps the blanks after Last as the separator: taking
// word 3 out of "EchoArea T f -pass 2:1/1" erases bytes 12 to 17 and leaves "EchoArea T f 2:1/1".
void FidoEraseWords(std::string* Line, const std::vector<tFidoToken>& Tokens, std::size_t First, std::size_t Last) {
  const std::size_t From = First > 0 ? Tokens[First - 1].End : Tokens[First].Begin;
  Line->erase(From, Tokens[Last].End - From);
}

}  // namespace torv
