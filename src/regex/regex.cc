// RegMatch, RegSubst and the lower form, on top of the cache of compiled patterns.
#include "regex/regex.h"

#include <cstring>
#include <new>

#include "regex/regex_cache.h"

namespace torv {

namespace {
constexpr std::size_t kScratchSize = 65535;

// A block for the expansion of Re's template; null, recorded as Re's failure,
// when there is no memory for it.
std::unique_ptr<char[]> NewText(std::size_t Size, tRegExp& Re) {
  try {
    return std::make_unique_for_overwrite<char[]>(Size);
  } catch (const std::bad_alloc&) {
    Re.Fail(kRegErrOutOfSpace);
    return nullptr;
  }
}

// A short string as the matcher sees it: at most 255 bytes, ending at a NUL.
std::string_view ShortView(std::string_view S) {
  if (S.size() > kShortStringMax) S = S.substr(0, kShortStringMax);
  if (const void* Nul = S.empty() ? nullptr : std::memchr(S.data(), 0, S.size())) {
    S = S.substr(0, static_cast<std::size_t>(static_cast<const char*>(Nul) - S.data()));
  }
  return S;
}
}  // namespace

tRegResult RegMatchResult(std::string_view Pattern, std::string_view Text, bool CaseSensitive) {
  Pattern = ShortView(Pattern);
  Text = ShortView(Text);
  if (Pattern.empty() || Text.empty()) return rrNoMatch;
  tRegExp& Re = CachedRegExp(Pattern);
  if (!Re.Compiled()) return rrNoMatch;
  return Re.Execute(Text, CaseSensitive);
}

bool RegMatch(std::string_view Pattern, std::string_view Text, bool CaseSensitive) {
  return RegMatchResult(Pattern, Text, CaseSensitive) == rrMatch;
}

tShortString RegSubst(std::string_view Pattern, std::string_view Text, std::string_view Template,
                      bool CaseSensitive, tRegResult* Result) {
  if (Result != nullptr) *Result = rrNoMatch;
  Pattern = ShortView(Pattern);
  Text = ShortView(Text);
  Template = ShortView(Template);
  if (Pattern.empty() || Text.empty() || Template.empty()) return tShortString();
  tRegExp& Re = CachedRegExp(Pattern);
  if (!Re.Compiled()) return tShortString();
  tRegResult R = Re.Execute(Text, CaseSensitive);
  if (Result != nullptr) *Result = R;
  if (R != rrMatch) return tShortString();
  char Tpl[kShortStringMax + 1];
  std::memcpy(Tpl, Template.data(), Template.size());
  Tpl[Template.size()] = '\0';
  char Out[kShortStringMax + 1];  // the first 255 characters are all a short string keeps
  if (Re.Substitute(Tpl, Out, sizeof Out)) return tShortString();
  return tShortString(Out);
}

std::unique_ptr<char[]> RegSubstText(const char* Pattern, const char* Text, const char* Template,
                                     bool CaseSensitive, tRegResult* Result) {
  if (Result != nullptr) *Result = rrNoMatch;
  if (Pattern == nullptr || Text == nullptr || Template == nullptr) {
    // Recorded by a matcher of its own, so the cached one for Pattern keeps
    // its message: "NULL argument" from its construction without a pattern,
    // "NULL parameter" for a missing text or template.
    tRegExp Unusable(nullptr);
    if (Pattern != nullptr) Unusable.Fail(kRegErrNullParameter);
    return nullptr;
  }
  tRegExp& Re = CachedRegExp(Pattern);
  if (!Re.Compiled()) return nullptr;
  tRegResult R = Re.Execute(Text, CaseSensitive);
  if (Result != nullptr) *Result = R;
  if (R != rrMatch) return nullptr;
  std::unique_ptr<char[]> Scratch = NewText(kScratchSize, Re);
  if (Scratch == nullptr) return nullptr;
  if (Re.Substitute(Template, Scratch.get(), kScratchSize)) return nullptr;
  std::size_t N = std::strlen(Scratch.get());
  std::unique_ptr<char[]> Block = NewText(N + 1, Re);
  if (Block == nullptr) return nullptr;
  std::memcpy(Block.get(), Scratch.get(), N + 1);
  return Block;
}

}  // namespace torv
