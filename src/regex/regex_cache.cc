// Set-associative cache of tRegExp objects: 64 sets of 4, least recently used
// replaced first.
#include "regex/regex_cache.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>


namespace torv {

namespace {

constexpr std::size_t kSets = 64;
constexpr std::size_t kWays = 4;

struct tCacheEntry {
  std::uint64_t Hash = 0;
  // Clock value at the latest fetch; the smallest in a set marks the entry to replace.
  std::uint64_t Used = 0;
  std::string Pattern;
  // Null marks a free slot, whatever the other fields hold.
  std::unique_ptr<tRegExp> Re;
};

struct tCache {
  std::array<tCacheEntry, kSets * kWays> Entries;
  std::uint64_t Clock = 0;
};

tCache& Cache() {
  static tCache C;
  return C;
}

// Mixes the text eight bytes at a time; a hit is confirmed by comparing texts.
std::uint64_t HashOf(std::string_view S) {
  std::uint64_t H = 0x9E3779B97F4A7C15ull ^ S.size();
  std::size_t I = 0;
  for (; I + 8 <= S.size(); I += 8) {
    std::uint64_t W = 0;
    std::memcpy(&W, S.data() + I, 8);
    H = (H ^ W) * 0xFF51AFD7ED558CCDull;
    H ^= H >> 32;
  }
  std::uint64_t W = 0;
  if (I < S.size()) std::memcpy(&W, S.data() + I, S.size() - I);
  H = (H ^ W) * 0xC4CEB9FE1A85EC53ull;
  return H ^ (H >> 29);
}

}  // namespace

tRegExp& CachedRegExp(std::string_view Pattern) {
  if (const void* Nul = Pattern.empty() ? nullptr : std::memchr(Pattern.data(), 0, Pattern.size())) {
    Pattern = Pattern.substr(0, static_cast<std::size_t>(static_cast<const char*>(Nul) - Pattern.data()));
  }
  tCache& C = Cache();
  const std::uint64_t H = HashOf(Pattern);
  // The hash picks a set and the product its first entry: hash 130 gives set 2, entries 8 to 11.
  tCacheEntry* Set = &C.Entries[(H % kSets) * kWays];
  tCacheEntry* Victim = Set;
  for (std::size_t W = 0; W < kWays; ++W) {
    tCacheEntry& E = Set[W];
    if (E.Re != nullptr && E.Hash == H && E.Pattern == Pattern) {
      E.Used = ++C.Clock;
      if (!E.Re->Compiled()) E.Re->Fail(E.Re->LastError());
      return *E.Re;
    }
    if (E.Re == nullptr || E.Used < Victim->Used) Victim = &E;
    // Slots fill from the front and are emptied only all together, so no match can lie beyond a
    // free one.
    if (Victim->Re == nullptr) break;
  }
  Victim->Pattern.assign(Pattern);
  Victim->Hash = H;
  Victim->Used = ++C.Clock;
  // Compiles from the entry's own copy because the view need not end in a NUL. The assignment
  // destroys the evicted matcher, which ends references to it handed out earlier.
  Victim->Re = std::make_unique<tRegExp>(Victim->Pattern.c_str());
  return *Victim->Re;
}

void RegClearCache() {
  tCache& C = Cache();
  for (tCacheEntry& E : C.Entries) {
    E.Re.reset();
    // Swapping with a temporary gives up the string's heap buffer, which clear() would normally
    // keep. Clock runs on, since only the order of its values matters.
    std::string().swap(E.Pattern);
    E.Hash = 0;
    E.Used = 0;
  }
}

}  // namespace torv
