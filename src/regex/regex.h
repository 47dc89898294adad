// Regular expressions for recognising AreaFix replies and excluding areas:
// match and substitution on short strings, and the NUL-terminated lower form.
//
// Every call may give up on a pathological pattern/text pair (too much
// backtracking). RegMatch and RegSubst then report "no match"; a caller that
// guards something should use the tRegResult forms and fail safe: treat rrGaveUp
// as matching where a match protects (an excluded area stays), as not matching
// where a match destroys (no area is killed), and log that the pattern gave up.
#pragma once

#include <memory>
#include <string_view>

#include "regex/regex_errors.h"
#include "regex/regex_match.h"
#include "util/short_string.h"

namespace torv {

// True when Pattern matches somewhere in Text. False for an empty Pattern or
// Text, a pattern that does not compile (RegLastError() says why) and a search
// that gave up. Both texts are taken as short strings cut at 255 bytes and at a
// NUL byte; one that is empty after the cut counts as empty.
bool RegMatch(std::string_view Pattern, std::string_view Text, bool CaseSensitive);
tRegResult RegMatchResult(std::string_view Pattern, std::string_view Text, bool CaseSensitive);

// On a match, Template expanded with the match ('&' the whole match, "\0".."\8"
// groups 1-9, "\9" nothing, escape sequences), cut at 255; otherwise, and for an
// empty Pattern, Text or Template, the empty string. Result (when given) tells
// whether the search matched, found nothing or gave up.
tShortString RegSubst(std::string_view Pattern, std::string_view Text, std::string_view Template,
                      bool CaseSensitive, tRegResult* Result = nullptr);

// The lower form on NUL-terminated texts of any length: the expansion (built in
// a 65535-byte scratch buffer, so at most 65534 characters) in a block of its
// exact length, or null when an argument is null, the pattern does not compile
// or there is no match.
std::unique_ptr<char[]> RegSubstText(const char* Pattern, const char* Text, const char* Template,
                                     bool CaseSensitive, tRegResult* Result = nullptr);

// Releases the compiled patterns kept between calls (call before the leak check).
void RegClearCache();

}  // namespace torv
