// Finding the mistakes of a control file: each rule names the line and says
// what is wrong with it in words the sysop can act on.
#include "app/ctl_mistakes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

#include "app/options.h"
#include "msgbase/message.h"
#include "regex/reg_exp.h"
#include "regex/regex_escape.h"
#include "util/strings.h"

namespace torv {

namespace {

// Judges a control file that a tCtlParser has already read and returns one tCtlMistake for each
// fault, leaving the parser unchanged. FindCtlMistakes drives the work: unrecognised lines first,
// then each value against the kind its keyword has in kKeywords, then the Check functions, whose
// rules compare several lines or need a pattern compiled or a value parsed. These all append to
// one vector in the order they run, and a final sort puts it in line order. ParseDriveMap and
// NearKeyword also serve callers outside; here CheckDriveMaps and CheckBadLines turn their results
// into mistakes.
const tCharSet kBlanks(" \t");
const tCharSet kQuotes("\"");
const tCharSet kBar("|");

// Blanks go first, because one after the closing quote would keep the second trim from reaching
// that quote. Blanks inside the quotes stay.
tShortString Unquote(std::string_view V) { return Trim(Trim(V, kBlanks), kQuotes); }

// Edit distance with swaps of neighbours (optimal string alignment), on the
// upper-cased words; both are short strings.
std::size_t Distance(std::string_view A, std::string_view B) {
  const std::size_t N = A.size(), M = B.size();
  std::vector<std::size_t> D((N + 1) * (M + 1));
  auto At = [&](std::size_t I, std::size_t J) -> std::size_t& { return D[I * (M + 1) + J]; };
  // Against an empty word each letter costs one step; these borders are what the loops below build
  // on.
  for (std::size_t I = 0; I <= N; ++I) At(I, 0) = I;
  for (std::size_t J = 0; J <= M; ++J) At(0, J) = J;
  for (std::size_t I = 1; I <= N; ++I) {
    for (std::size_t J = 1; J <= M; ++J) {
      const std::size_t Cost = A[I - 1] == B[J - 1] ? 0 : 1;
      // The three choices are a letter dropped from A, one added to it, or one replaced (free when
      // both are equal).
      std::size_t V = std::min({At(I - 1, J) + 1, At(I, J - 1) + 1, At(I - 1, J - 1) + Cost});
      if (I > 1 && J > 1 && A[I - 1] == B[J - 2] && A[I - 2] == B[J - 1]) V = std::min(V, At(I - 2, J - 2) + 1);
      At(I, J) = V;
    }
  }
  return At(N, M);
}

// What StrToInt reads: blanks, an optional sign, then decimal digits or "$"
// and hexadecimal digits, within 32 bits.
bool IsNumber(std::string_view S) {
  if (StrToInt(S) != 0) return true;  // it reads nothing else as 0 but a zero
  // A result of 0 alone does not prove a number, so from here only spellings of zero pass: "-0"
  // and "$00" do, "0x" does not.
  std::size_t I = 0;
  while (I < S.size() && S[I] == ' ') ++I;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) ++I;
  if (I < S.size() && S[I] == '$') ++I;
  // Nothing but blanks, a sign or "$" has no digit, and the loop below would let it through.
  if (I == S.size()) return false;
  for (; I < S.size(); ++I) {
    if (S[I] != '0') return false;
  }
  return true;
}

// The highest group Template names ("\0" is group 1, "\8" group 9), 0 for none.
int HighestGroup(const tShortString& Template) {
  int Highest = 0;
  const char* P = Template.c_str();
  while (*P != '\0') {
    // The increment steps past the character tested, so *P is now the one after the backslash. A
    // backslash at the very end leaves P on the NUL, which ends the loop.
    if (*P++ != '\\' || *P == '\0') continue;
    if (*P >= '0' && *P <= '8') {
      // Template digits count from 0 and groups from 1: "\2" gives 2 + 1 = 3.
      Highest = std::max(Highest, *P - '0' + 1);
      ++P;
    } else if (*P != '9') {
      (void)DecodeRegEscape(P);  // an escape such as "\\" is no group
    } else {
      ++P;
    }
  }
  return Highest;
}

// A whole number of 0 or more in decimal digits, within 32 bits.
bool IsCount(std::string_view S) {
  // Nine digits reach 999999999 at most, which fits 32 bits without any conversion; the price is
  // that every ten-digit value is refused.
  if (S.empty() || S.size() > 9) return false;
  for (const char C : S) {
    if (C < '0' || C > '9') return false;
  }
  return true;
}

// EchoList ADDRESS FILE: the address must be an uplink's, for the list
// stands for what that uplink carries.
void CheckEchoLists(const tCtlParser& P, std::vector<tCtlMistake>& Out) {
  std::vector<tShortString> Uplinks;
  // The search below compares text exactly, so both sides must have the same form of address.
  for (int I = 0; I < P.ValueCount(ckFromAddr); ++I) Uplinks.push_back(StripZeroPoint(P.Value(ckFromAddr, I)));
  for (int I = 0; I < P.ValueCount(ckEchoList); ++I) {
    const tEchoListOption E = ParseEchoList(P.Value(ckEchoList, I));
    const tCtlLine Line = P.ValueLine(ckEchoList, I);
    if (E.File.empty()) {
      Out.push_back({Line, "EchoList takes an uplink's address and a file (EchoList 2:5020/10 /fido/uplink.na)"});
    } else if (std::find(Uplinks.begin(), Uplinks.end(), E.Addr) == Uplinks.end()) {
      Out.push_back({Line, "EchoList names [" + E.Addr + "], which is no FromAddr: only an uplink's list can say which areas it carries"});
    }
  }
}

tShortString Plural(int N, std::string_view One) {
  tShortString S = IntToStr(N) + " " + One;
  if (N != 1) S += "s";
  return S;
}

// One configuration, of one format: a second keyword naming another file is a
// mistake (the same keyword repeated keeps its first line, as every keyword).
void CheckConfigKeywords(const tCtlParser& P, std::vector<tCtlMistake>& Out) {
  const tKeywordInfo* First = nullptr;
  tCtlLine FirstLine;
  for (const tConfigKeyword& C : kConfigKeywords) {
    if (P.ValueCount(C.Keyword) == 0) continue;
    const tCtlLine Line = P.ValueLine(C.Keyword, 0);
    if (First == nullptr || Line.No < FirstLine.No) {
      // Points into kKeywords itself, so the second pass can recognise this keyword by its
      // address.
      First = &kKeywords[C.Keyword];
      FirstLine = Line;
    }
  }
  for (const tConfigKeyword& C : kConfigKeywords) {
    if (P.ValueCount(C.Keyword) == 0 || &kKeywords[C.Keyword] == First) continue;
    Out.push_back({P.ValueLine(C.Keyword, 0), tShortString(kKeywords[C.Keyword].Keyword) +
                                                   " names a second configuration besides the " + First->Keyword +
                                                   " of line " + IntToStr(FirstLine.No) + "; torv works on one"});
  }
}

// Reports at most one mistake a line. The order matters: groups are counted only for a pattern
// that compiled and a template that exists.
void CheckMatchStr(const tCtlParser& P, std::vector<tCtlMistake>& Out) {
  for (int I = 0; I < P.ValueCount(ckMatchStr); ++I) {
    const tShortString V = P.Value(ckMatchStr, I);
    const tShortString Pattern = Unquote(ExtractWord(1, V, kBar));
    const tShortString Template = Unquote(ExtractWord(2, V, kBar));
    const tCtlLine Line = P.ValueLine(ckMatchStr, I);
    if (Pattern.empty()) {
      Out.push_back({Line, "MatchStr has no pattern (pattern|template)"});
      continue;
    }
    tRegExp R(Pattern.c_str());
    if (!R.Compiled()) {
      Out.push_back({Line, "pattern [" + Pattern + "] of MatchStr does not compile: " + R.LastError()});
      continue;
    }
    if (Template.empty()) {
      Out.push_back({Line, "MatchStr has no template after its pattern (pattern|template): it names no area"});
      continue;
    }
    // Pattern "(a)(b)" has 2 groups; template "\2" asks for group 3 and is reported, "\1" is not.
    // The message subtracts 1 again to show the digit as written.
    if (const int Group = HighestGroup(Template); Group > R.Groups()) {
      Out.push_back({Line, "template [" + Template + "] of MatchStr uses \\" + IntToStr(Group - 1) +
                               ", but pattern [" + Pattern + "] has " + Plural(R.Groups(), "group")});
    }
  }
}

void CheckExcludeArea(const tCtlParser& P, std::vector<tCtlMistake>& Out) {
  // Compiled as the run uses it: upper-cased. One that does not compile would
  // protect no area.
  for (int I = 0; I < P.ValueCount(ckExcludeArea); ++I) {
    const tShortString Pattern = UpStr(P.Value(ckExcludeArea, I));
    tRegExp R(Pattern.c_str());
    if (!R.Compiled()) {
      Out.push_back({P.ValueLine(ckExcludeArea, I),
                     "pattern [" + Pattern + "] of ExcludeArea does not compile: " + R.LastError()});
    }
  }
}

void CheckDriveMaps(const tCtlParser& P, std::vector<tCtlMistake>& Out) {
  std::array<bool, 26> Mapped{};
  for (int I = 0; I < P.ValueCount(ckDriveMap); ++I) {
    const tDriveMapLine D = ParseDriveMap(P.Value(ckDriveMap, I));
    const tCtlLine Line = P.ValueLine(ckDriveMap, I);
    if (!D.Mistake.empty()) {
      Out.push_back({Line, D.Mistake});
      continue;
    }
    // The index stays within 0 to 25 because a line without a Mistake has a letter from A to Z;
    // faulty lines must therefore have been skipped by now.
    bool& Seen = Mapped[static_cast<std::size_t>(D.Letter - 'A')];
    if (Seen) Out.push_back({Line, tShortString("drive ") + D.Letter + ": is mapped twice"});
    Seen = true;
  }
}

void CheckBadLines(const tCtlParser& P, std::vector<tCtlMistake>& Out) {
  std::vector<std::string_view> Known;
  for (const tKeywordInfo& K : kKeywords) Known.push_back(K.Keyword);
  // Added by hand so that a slip such as "@Defin" can be answered with a suggestion too.
  Known.push_back("@Define");
  for (int I = 0; I < P.BadLineCount(); ++I) {
    const tCtlLine Line{P.BadLine(I), P.BadLineText(I)};
    const tShortString Text = Trim(Line.Text.view().substr(0, Line.Text.view().find(';')), kBlanks);
    const tShortString Word = ExtractWord(1, Text, kBlanks);
    // "ScanArea=x": a keyword with something else than a blank after it.
    std::size_t KeyEnd = 0;
    while (KeyEnd < Word.size() && (std::isalpha(static_cast<unsigned char>(Word[KeyEnd])) || (KeyEnd == 0 && Word[0] == '@'))) ++KeyEnd;
    // For "ScanArea=x" the key is "ScanArea" and Word[KeyEnd] is the "=" quoted in the message.
    // When letters fill the whole word there is no such character, and the word is treated as
    // unknown.
    const tShortString Key(Word.view().substr(0, KeyEnd));
    tShortString What;
    for (std::string_view K : Known) {
      if (KeyEnd < Word.size() && UpStr(Key) == UpStr(K)) {
        What = "keyword [" + tShortString(K) + "] must be followed by a blank, not by [" + Word[KeyEnd] + "]";
      }
    }
    if (What.empty()) {
      What = "unknown keyword [" + Word + "]";
      if (const tShortString Near = NearKeyword(Word, Known); !Near.empty()) What += "; did you mean [" + Near + "]?";
    }
    Out.push_back({Line, What});
  }
}

}  // namespace

tShortString NearKeyword(std::string_view Word, const std::vector<std::string_view>& Known) {
  const tShortString Up = UpStr(Word);
  tShortString Best;
  std::size_t BestDistance = 0;
  for (std::string_view K : Known) {
    const tShortString UpK = UpStr(K);
    const std::size_t D = Distance(Up, UpK);
    // Two slips in a long word, one in a short one; never half the word.
    const std::size_t Allowed = UpK.size() >= 8 ? 2 : 1;
    // An exact match is no near miss. The last test matters for short keywords: one slip in a
    // two-letter one gives 2 * 1 >= 2 and is refused.
    if (D == 0 || D > Allowed || 2 * D >= UpK.size()) continue;
    // On a tie the keyword earlier in Known wins.
    if (Best.empty() || D < BestDistance) {
      Best = K;
      BestDistance = D;
    }
  }
  return Best;
}

tDriveMapLine ParseDriveMap(std::string_view V) {
  tDriveMapLine D;
  const tShortString Drive = ExtractWord(1, V, kBlanks);
  const int At = WordPosition(2, V, kBlanks);
  // The 0 for an empty word avoids reading its first character.
  const unsigned char C = Drive.empty() ? 0 : UpCaseChar(static_cast<unsigned char>(Drive[0]));
  if (Drive.empty() || Drive.size() > 2 || (Drive.size() == 2 && Drive[1] != ':') || C < 'A' || C > 'Z') {
    D.Mistake = "[" + Drive + "] is no drive letter (DriveMap C: /srv/fido/c)";
    return D;
  }
  // Set before the folder is looked at, so a result with a bad folder still carries its letter;
  // callers must go by Mistake.
  D.Letter = static_cast<char>(C);
  const tShortString Name = tShortString(1, D.Letter) + ":";
  if (At == 0) {
    D.Mistake = "no folder given for drive " + Name;
    return D;
  }
  // Takes the rest of the value, not just its second word, so that a folder with blanks in its
  // name stays whole.
  D.Folder = Unquote(V.substr(static_cast<std::size_t>(At - 1)));
  const std::string_view F = D.Folder.view();
  // Tested before the leading slash, so that "D:\fido" is told it is a DOS path rather than merely
  // not absolute.
  if (F.size() >= 2 && F[1] == ':') {
    D.Mistake = "folder [" + D.Folder + "] of drive " + Name + " is a DOS path; give a Linux folder";
  } else if (F.empty() || F[0] != '/') {
    D.Mistake = "folder [" + D.Folder + "] of drive " + Name + " is not absolute (it must begin with /)";
  } else {
    for (std::size_t B = 0; B < F.size();) {
      std::size_t E = F.find('/', B);
      if (E == std::string_view::npos) E = F.size();
      // Only a whole part counts: "/srv/../x" is refused, "/srv/a..b" is accepted.
      if (F.substr(B, E - B) == "..") {
        D.Mistake = "folder [" + D.Folder + "] of drive " + Name + " goes up with ..";
        break;
      }
      B = E + 1;
    }
  }
  return D;
}

std::vector<tCtlMistake> FindCtlMistakes(const tCtlParser& P) {
  std::vector<tCtlMistake> Out;
  CheckBadLines(P, Out);
  for (int K = 0; K < ckKeywordCount; ++K) {
    const tKeywordInfo& W = kKeywords[K];
    for (int I = 0; I < P.ValueCount(K); ++I) {
      const tShortString V = P.Value(K, I);
      if (W.Kind == okWords) {
        const tShortString Up = UpStr(V);
        // The value is upper-cased but the table is not, so entries in Words must be in upper case
        // to match.
        if (std::find(W.Words.begin(), W.Words.end(), Up.view()) != W.Words.end()) continue;
        Out.push_back({P.ValueLine(K, I), tShortString(W.Keyword) + " takes " + W.Said + ", not [" + V + "]"});
      } else if (W.Kind == okNumber && !IsNumber(V)) {
        Out.push_back(
            {P.ValueLine(K, I),
             tShortString(W.Keyword) + " takes a number of seconds (such as 604800 or $93A80), not [" + V + "]"});
      } else if (W.Kind == okCount && !IsCount(Trim(V, kBlanks))) {
        Out.push_back({P.ValueLine(K, I), tShortString(W.Keyword) + " takes a whole number (such as " +
                                              tShortString(W.Default.empty() ? "20" : W.Default) + "), not [" + V + "]"});
      }
    }
  }
  CheckConfigKeywords(P, Out);
  CheckMatchStr(P, Out);
  CheckExcludeArea(P, Out);
  CheckDriveMaps(P, Out);
  CheckEchoLists(P, Out);
  // Stable, so that mistakes on the same line keep the order in which the checks found them.
  std::stable_sort(Out.begin(), Out.end(),
                   [](const tCtlMistake& A, const tCtlMistake& B) { return A.Line.No < B.Line.No; });
  return Out;
}

}  // namespace torv
