// Area tag masks as sysops write them on the command line: "*" stands for any
// run of characters, "?" for one, everything else for itself, letters in
// either case. Matching takes time proportional to the mask times the tag at
// worst, whatever the mask: no mask can make it backtrack without end.
#pragma once

#include <string_view>

namespace torv {

// Whether Tag matches Mask, ignoring letter case (ASCII and code page 866).
bool MatchesTagMask(std::string_view Mask, std::string_view Tag);

// Whether Mask holds "*" or "?", so that it names more than one tag.
bool IsWildMask(std::string_view Mask);

}  // namespace torv
