// An area line of fidoconfig (EchoArea, LocalArea, NetmailArea, BadArea,
// DupeArea, and the options of EchoAreaDefaults) split into its words, each
// word known by where it lies in the line, and the small edits that rewrite
// one word or take some out while every other byte stays.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torv {

// A word of a line: [Begin, End). A word that starts with a double quote runs
// to the closing quote (blanks inside it included), then to the next blank.
struct tFidoToken {
  std::size_t Begin = 0, End = 0;
};
std::vector<tFidoToken> FidoTokens(std::string_view Text);
// A word without the double quotes around it.
std::string FidoUnquoted(std::string_view Word);

// A link of an area line: its address word (or a mask such as "2:5020/*")
// and the link options that follow it (-def, -r, -w, -mn).
struct tFidoLinkRef {
  std::string Addr;
  bool Mask = false;
  bool Uplink = false;  // -def
  std::size_t First = 0, Last = 0;  // its words
};

// What one area line (or EchoAreaDefaults) says; the word numbers count the
// keyword as 0.
struct tFidoAreaSpec {
  std::vector<tFidoToken> Tokens;
  std::string Tag;
  int FileToken = -1;       // the file name or "passthrough"; -1 when the line has none
  bool PassWord = false;    // that word is "passthrough"
  std::string File;
  int BaseToken = -1;       // the -b option (its value is the next word)
  std::string BaseType;     // that value, as written
  bool HasGroup = false, HasDesc = false, HasAka = false;
  std::string Group, Desc, Aka;
  std::vector<std::size_t> PassTokens;  // every -pass
  bool Paused = false;
  int DosFile = -1;  // -dosfile 1, -nodosfile 0, neither -1
  std::vector<tFidoLinkRef> Links;
};

// Parses Text. Named: an area line (keyword, tag, file), otherwise
// EchoAreaDefaults (keyword, options). FileOptional: the defaults make the
// area pass-through, so the line may leave out its file. False, with *Why,
// when the line is not one hpt reads.
bool ParseFidoArea(std::string_view Text, bool Named, bool FileOptional, tFidoAreaSpec* Spec, std::string* Why);

// The edits: each keeps every byte of Line but the words it changes.
// Replaces word Token with Word.
void FidoReplaceWord(std::string* Line, const tFidoToken& Token, std::string_view Word);
// Puts a blank and Words after word Token.
void FidoInsertAfter(std::string* Line, const tFidoToken& Token, std::string_view Words);
// Takes out words First to Last with the blanks before First (First > 0).
void FidoEraseWords(std::string* Line, const std::vector<tFidoToken>& Tokens, std::size_t First, std::size_t Last);

}  // namespace torv
