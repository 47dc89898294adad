// IsAreaExcluded: which areas the jobs may touch, from IncludeGroups,
// ExcludeGroups and the ExcludeArea patterns. A group value with a comma is a
// list of group names (compared ignoring case); without one it is a string of
// one-letter group names, as FastEcho's.
#include "app/job_context.h"

#include <algorithm>

#include "regex/regex.h"
#include "util/strings.h"

namespace torv {

namespace {

// Whether the group value Set (upper-cased, as the options keep it) names
// Group; with Star, "*" names every group.
bool NamesGroup(const tShortString& Set, const tShortString& Group, bool Star) {
  const std::string_view S = Set.view();
  const tShortString Upper = UpStr(Group.view());
  if (S.find(',') == std::string_view::npos) {
    if (Star && S.find('*') != std::string_view::npos) return true;
    return Upper.size() == 1 && S.find(Upper.view()[0]) != std::string_view::npos;
  }
  const tCharSet Blank(" \t");
  std::size_t Start = 0;
  while (Start <= S.size()) {
    std::size_t End = S.find(',', Start);
    if (End == std::string_view::npos) End = S.size();
    const tShortString Name = Trim(S.substr(Start, End - Start), Blank);
    if ((Star && Name == "*") || (!Name.empty() && Name == Upper)) return true;
    Start = End + 1;
  }
  return false;
}

}  // namespace

bool tJobContext::IsAreaExcluded(const tShortString& Tag) {
  const tAreaHandle Area = Config.FindArea(Tag);
  if (Area == kNoArea) return true;
  const tShortString Group = Config.AreaGroup(Area);
  if (!NamesGroup(Options().IncludeGroups, Group, true)) return true;
  if (NamesGroup(Options().ExcludeGroups, Group, false)) return true;
  for (const tShortString& Pattern : Options().ExcludeAreas) {
    tRegResult R = RegMatchResult(Pattern, Tag, false);
    if (R == rrMatch) return true;
    if (R == rrGaveUp) {
      // Too costly to decide: the area stays protected, as if it matched.
      if (std::find(GaveUpPatterns.begin(), GaveUpPatterns.end(), Pattern) == GaveUpPatterns.end()) {
        GaveUpPatterns.push_back(Pattern);
        Log("pattern [" + Pattern + "] is too costly to match [" + Tag + "]; such areas count as excluded", 2);
      }
      return true;
    }
  }
  return false;
}

}  // namespace torv
