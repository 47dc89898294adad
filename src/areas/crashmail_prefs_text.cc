// Splitting crashmail.prefs into lines and words.
#include "areas/crashmail_prefs_text.h"

#include "util/strings.h"

namespace torv {

namespace {

// Turns crashmail.prefs text into lines and words and back, holding no state between calls.
// SplitPrefsLines cuts a whole file into lines that JoinPrefsLines puts together again, byte for
// byte. PrefsWords finds the words of one line with their positions, so that an edit can cut the
// original text at Begin and End, and PrefsWordText writes a value in a form PrefsWords reads
// back. A carriage return counts as a blank here.
bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r'; }

}  // namespace

bool SplitPrefsLines(std::string_view Bytes, std::vector<tPrefsLine>* Lines, tShortString* Why) {
  Lines->clear();
  std::size_t Start = 0;
  while (Start < Bytes.size()) {
    const std::size_t Nl = Bytes.find('\n', Start);
    const std::size_t Stop = Nl == std::string_view::npos ? Bytes.size() : Nl;
    tPrefsLine Line;
    std::size_t TextEnd = Stop;
    if (Nl != std::string_view::npos) {
      // The '\r' goes to End only when a '\n' follows it: "a\r\nb" gives "a" with "\r\n", then "b"
      // with "". On a last line without '\n' it stays in Text.
      if (TextEnd > Start && Bytes[TextEnd - 1] == '\r') --TextEnd;
      Line.End.assign(Bytes.substr(TextEnd, Nl + 1 - TextEnd));
    }
    Line.Text.assign(Bytes.substr(Start, TextEnd - Start));
    const tShortString Number = IntToStr(static_cast<std::int64_t>(Lines->size() + 1));
    // The limit is on Text without its line end: 3999 bytes pass, 4000 do not. On failure Lines
    // keeps the lines before the bad one.
    if (Line.Text.size() > kPrefsLineMax) {
      *Why = "line " + Number + " is longer than the " + IntToStr(static_cast<std::int64_t>(kPrefsLineMax)) +
             " bytes crashmail reads as one line";
      return true;
    }
    if (Line.Text.find('\0') != std::string::npos) {
      *Why = "line " + Number + " holds a NUL byte";
      return true;
    }
    Lines->push_back(std::move(Line));
    Start = Stop + (Nl == std::string_view::npos ? 0 : 1);
  }
  return false;
}

std::string JoinPrefsLines(const std::vector<tPrefsLine>& Lines) {
  std::string Bytes;
  for (const tPrefsLine& L : Lines) Bytes += L.Text + L.End;
  return Bytes;
}

std::vector<tPrefsWord> PrefsWords(std::string_view Text) {
  std::vector<tPrefsWord> Words;
  std::size_t I = 0;
  while (I < Text.size() && IsBlank(Text[I])) ++I;
  if (I < Text.size() && Text[I] == ';') return Words;
  while (I < Text.size()) {
    tPrefsWord W;
    W.Begin = I;
    if (Text[I] == '"') {
      W.Quoted = true;
      for (++I; I < Text.size() && Text[I] != '"'; ++I) {
        // A backslash takes the next character as it is, so \" does not end the word; a backslash
        // that ends the line stands for itself.
        if (Text[I] == '\\' && I + 1 < Text.size()) ++I;
        W.Value += Text[I];
      }
      if (I < Text.size()) ++I;  // the closing quote
    } else {
      while (I < Text.size() && !IsBlank(Text[I])) W.Value += Text[I++];
    }
    W.End = I;
    Words.push_back(std::move(W));
    while (I < Text.size() && IsBlank(Text[I])) ++I;
  }
  return Words;
}

std::string PrefsWordText(std::string_view Value, bool Bare) {
  // An empty value needs its quotes, as bare it would be no word at all.
  bool Plain = Bare && !Value.empty();
  for (char C : Value) {
    if (IsBlank(C) || C == '"' || C == '\\' || C == ';') Plain = false;
  }
  if (Plain) return std::string(Value);
  std::string Text = "\"";
  for (char C : Value) {
    if (C == '"' || C == '\\') Text += '\\';
    Text += C;
  }
  return Text + "\"";
}

}  // namespace torv
