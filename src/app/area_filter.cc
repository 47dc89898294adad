// IsAreaExcluded: which areas the jobs may touch, from IncludeGroups,
// ExcludeGroups and the ExcludeArea patterns.
#include "app/application.h"

#include <algorithm>

#include "regex/regex.h"

namespace torv {

bool tApplication::IsAreaExcluded(const tShortString& Tag) {
  const tAreaHandle Area = Config->FindArea(Tag);
  if (Area == kNoArea) return true;
  const char Group = Config->AreaGroup(Area);
  auto Has = [](const tShortString& Set, char C) { return Set.view().find(C) != std::string_view::npos; };
  if (!Has(Options().IncludeGroups, Group) && !Has(Options().IncludeGroups, '*')) return true;
  if (Has(Options().ExcludeGroups, Group)) return true;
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
