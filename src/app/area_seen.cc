// The first-sight store: decoding refuses anything it did not write.
#include "app/area_seen.h"

#include <unordered_set>

#include "util/strings.h"

namespace torv {

namespace {

// Seconds as the file writes them: decimal digits, at most 12 of them.
bool ParseSeconds(std::string_view S, std::int64_t* V) {
  // Twelve digits stay far below the 64-bit limit, so the loop cannot overflow. An empty field is
  // refused here, a sign or a blank by the digit test.
  if (S.empty() || S.size() > 12) return false;
  std::int64_t N = 0;
  for (const char C : S) {
    if (C < '0' || C > '9') return false;
    N = N * 10 + (C - '0');
  }
  *V = N;
  return true;
}

bool IsTagText(std::string_view S) {
  if (S.empty() || S.size() > kShortStringMax) return false;
  for (const char C : S) {
    // The cast keeps bytes from 0x80 up out of the refused range where char is signed, so tags
    // with such letters pass.
    if (static_cast<unsigned char>(C) <= ' ' || C == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool tAreaSeen::Decode(std::string_view Bytes, tShortString* Why) {
  // Lines gather in a local map that replaces Sights at the very end, so a refused file leaves the
  // store as it was.
  std::map<std::string, tSight> Read;
  std::size_t Start = 0;
  int LineNo = 0;
  bool Signed = false;
  while (Start < Bytes.size()) {
    // The last line needs its newline too; Encode ends each line with one, so a missing one shows
    // a truncated file.
    std::size_t End = Bytes.find('\n', Start);
    if (End == std::string_view::npos) {
      *Why = "it is cut short after line " + IntToStr(LineNo);
      return true;
    }
    std::string_view Line = Bytes.substr(Start, End - Start);
    Start = End + 1;
    ++LineNo;
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    if (!Signed) {
      if (Line != kSeenSignature) {
        *Why = "it does not start with \"" + tShortString(kSeenSignature) + "\", so it is no first-sight file of torv";
        return true;
      }
      Signed = true;
      continue;
    }
    const std::size_t Blank = Line.find(' ');
    std::int64_t When = 0;
    if (Blank == std::string_view::npos || !ParseSeconds(Line.substr(0, Blank), &When) ||
        !IsTagText(Line.substr(Blank + 1))) {
      *Why = "line " + IntToStr(LineNo) + " is no \"seconds tag\" line";
      return true;
    }
    const tShortString Tag(Line.substr(Blank + 1));
    // Tags that differ in case alone share a key, and the later line wins.
    Read[UpStr(Tag).str()] = {Tag, When};
  }
  if (!Signed) {
    *Why = "it is empty";
    return true;
  }
  Sights = std::move(Read);
  WasChanged = false;
  return false;
}

std::string tAreaSeen::Encode() const {
  std::string Text(kSeenSignature);
  Text += "\r\n";
  // The map's key order makes equal contents encode to equal bytes.
  for (const auto& [Key, S] : Sights) Text += IntToStr(S.When).str() + " " + S.Tag.str() + "\r\n";
  return Text;
}

std::int64_t tAreaSeen::FirstSight(const tShortString& Tag, std::int64_t Now) {
  // try_emplace leaves a known entry alone: Now is ignored, and the first spelling and time stay.
  const auto [It, Added] = Sights.try_emplace(UpStr(Tag).str(), tSight{Tag, Now});
  if (Added) WasChanged = true;
  return It->second.When;
}

void tAreaSeen::KeepOnly(const std::vector<tShortString>& Tags) {
  std::unordered_set<std::string> Keep;
  for (const tShortString& T : Tags) Keep.insert(UpStr(T).str());
  for (auto It = Sights.begin(); It != Sights.end();) {
    if (Keep.count(It->first) == 0) {
      // erase returns the next entry, so the iterator advances by hand only for entries that stay.
      It = Sights.erase(It);
      WasChanged = true;
    } else {
      ++It;
    }
  }
}

}  // namespace torv
