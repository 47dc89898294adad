// The control file's line rules: comment cut, trimming, macro substitution,
// @Define, keyword recognition and the values' quotes.
#include "app/ctl_parser.h"

#include <cstddef>

#include "platform/env.h"
#include "platform/file.h"
#include "util/files.h"
#include "util/stream.h"
#include "util/strings.h"

namespace torv {

namespace {

const tCharSet kBlanks(" \t");
const tCharSet kQuotes("\"");
constexpr std::string_view kDefine = "@DEFINE";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Length of the first word (words end at a space or a tab); the line is trimmed,
// so it starts with the word.
std::size_t FirstWordLength(std::string_view Line) {
  std::size_t N = 0;
  while (N < Line.size() && !kBlanks.Has(static_cast<unsigned char>(Line[N]))) ++N;
  return N;
}

bool StartsWithWord(std::string_view UpLine, std::string_view UpWord, std::size_t WordLength) {
  return WordLength == UpWord.size() && UpLine.substr(0, UpWord.size()) == UpWord;
}

// Everything after a leading word and the one character that follows it.
std::string_view AfterWord(std::string_view Line, std::size_t WordLength) {
  std::size_t Skip = WordLength + 1;
  return Skip >= Line.size() ? std::string_view() : Line.substr(Skip);
}

}  // namespace

tCtlParser::tCtlParser(tEnv& Env) : Macros(Env) { Macros.FunctionsEnabled = false; }

void tCtlParser::AddKeyword(std::string_view Keyword) {
  tEntry E;
  E.Keyword = Keyword;
  E.UpKeyword = UpStr(Keyword);
  Keywords.push_back(std::move(E));
}

void tCtlParser::AddStandardKeywords() {
  for (const tKeywordInfo& K : kKeywords) AddKeyword(K.Keyword);
}

int tCtlParser::ValueCount(int Keyword) const {
  if (Keyword < 0 || Keyword >= KeywordCount()) return 0;
  return static_cast<int>(Keywords[static_cast<std::size_t>(Keyword)].Values.size());
}

tShortString tCtlParser::Value(int Keyword, int I) const {
  if (I < 0 || I >= ValueCount(Keyword)) return {};
  return Keywords[static_cast<std::size_t>(Keyword)].Values[static_cast<std::size_t>(I)];
}

tCtlLine tCtlParser::ValueLine(int Keyword, int I) const {
  if (I < 0 || I >= ValueCount(Keyword)) return {};
  return Keywords[static_cast<std::size_t>(Keyword)].ValueLines[static_cast<std::size_t>(I)];
}

std::int32_t tCtlParser::BadLine(int I) const {
  if (I < 0 || I >= BadLineCount()) return 0;
  return BadLines[static_cast<std::size_t>(I)].No;
}

tShortString tCtlParser::BadLineText(int I) const {
  if (I < 0 || I >= BadLineCount()) return {};
  return BadLines[static_cast<std::size_t>(I)].Text;
}

void tCtlParser::ParseLine(std::string_view Raw, std::int32_t LineNo) {
  std::size_t Semicolon = Raw.find(';');
  tShortString Line = Trim(Raw.substr(0, Semicolon), kBlanks);
  bool WasEmpty = Line.empty();
  Macros.ExpandString(Line);

  tShortString UpLine = UpStr(Line);
  std::size_t WordLength = FirstWordLength(Line);
  if (StartsWithWord(UpLine, kDefine, WordLength)) {
    std::string_view Rest = AfterWord(Line, WordLength);
    if (!Rest.empty()) Macros.Define(ExtractWord(1, Rest, kBlanks), ExtractWord(2, Rest, kBlanks), false);
    return;
  }
  if (WasEmpty) return;
  for (tEntry& E : Keywords) {
    if (!StartsWithWord(UpLine, E.UpKeyword, WordLength)) continue;
    tShortString Value = Trim(Trim(AfterWord(Line, WordLength), kBlanks), kQuotes);
    if (!Value.empty()) {
      E.Values.push_back(Value);
      E.ValueLines.push_back({LineNo, tShortString(Raw)});
    }
    return;
  }
  BadLines.push_back({LineNo, tShortString(Raw)});
}

bool tCtlParser::ReadFile(std::string_view Path) {
  if (Keywords.empty() || !IsPlainFile(Macros.Env(), Path)) return true;
  tStream S;
  if (S.Init(Macros.Env(), Path, kStreamOpen + kAccessRead + kDenyNone, 4096)) return true;

  // Lines end at CR, LF, CR LF or LF CR; characters past 255 are dropped. A
  // read failure ends the file, and the line it cut short is not parsed.
  tShortString Line;
  std::int32_t LineNo = 0;
  while (!ReadLine(S, Line)) {
    if (S.Status() != stOk) return true;
    std::string_view Text = Line.view();
    // An editor that saves UTF-8 may put a byte-order mark first.
    if (LineNo == 0 && Text.substr(0, kByteOrderMark.size()) == kByteOrderMark) Text.remove_prefix(kByteOrderMark.size());
    ParseLine(Text, ++LineNo);
  }
  return S.ErrorInfo() != 0;
}

}  // namespace torv
