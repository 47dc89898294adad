// tAreaSeen: when this tool first saw each area of the configuration, kept in
// a file of its own beside the area database ("<database>.seen") so that the
// database keeps its format. /unlinklonely and /killidle give an area its
// grace from that moment on.
//
// The file is text: the line "torv area first sight 1", then a line per area,
// the seconds (since 1970, local clock) and the tag, separated by one blank.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/short_string.h"

namespace torv {

inline constexpr std::string_view kSeenSignature = "torv area first sight 1";
// The most the file may hold: far more than any configuration's areas.
inline constexpr std::size_t kSeenFileMax = std::size_t{16} << 20;

class tAreaSeen {
 public:
  // Takes the file's contents; true when they are no such file (then *Why
  // says where and why, and nothing is taken).
  [[nodiscard]] bool Decode(std::string_view Bytes, tShortString* Why);
  std::string Encode() const;

  // Tag's first sight, which becomes Now for an area not seen before.
  std::int64_t FirstSight(const tShortString& Tag, std::int64_t Now);
  // Forgets the areas not among Tags (an area killed and made again later
  // starts afresh).
  void KeepOnly(const std::vector<tShortString>& Tags);
  std::size_t Size() const { return Sights.size(); }
  // Whether the store changed since it was decoded.
  bool Changed() const { return WasChanged; }

 private:
  struct tSight {
    tShortString Tag;  // as first seen
    std::int64_t When = 0;
  };
  std::map<std::string, tSight> Sights;  // by the upper-cased tag
  bool WasChanged = false;
};

}  // namespace torv
