// Tag masks: a greedy match that, on a mismatch, only ever moves the last
// star one character on, so each star is resumed at most once per tag
// position.
#include "util/tag_mask.h"

#include <cstddef>

#include "util/strings.h"

namespace torv {

namespace {

bool SameLetter(char A, char B) {
  return UpCaseChar(static_cast<unsigned char>(A)) == UpCaseChar(static_cast<unsigned char>(B));
}

}  // namespace

bool MatchesTagMask(std::string_view Mask, std::string_view Tag) {
  std::size_t M = 0, T = 0;
  std::size_t Star = std::string_view::npos, StarTag = 0;
  while (T < Tag.size()) {
    if (M < Mask.size() && Mask[M] == '*') {
      Star = M++;
      StarTag = T;
    } else if (M < Mask.size() && (Mask[M] == '?' || SameLetter(Mask[M], Tag[T]))) {
      ++M;
      ++T;
    } else if (Star != std::string_view::npos) {
      // The last star takes one more character; earlier stars never need to
      // give any back, since the last one can absorb whatever they would.
      M = Star + 1;
      T = ++StarTag;
    } else {
      return false;
    }
  }
  while (M < Mask.size() && Mask[M] == '*') ++M;
  return M == Mask.size();
}

bool IsWildMask(std::string_view Mask) { return Mask.find_first_of("*?") != std::string_view::npos; }

}  // namespace torv
