// Fuzz target: the first-sight file as the area chores read it, and the same
// bytes as a list of area tags; what decodes encodes to a file that decodes to
// the same first sights, and every tag of a list is a word of one line.
#include <string>
#include <string_view>

#include "app/area_seen.h"
#include "app/tag_list.h"
#include "fuzz/fuzz_input.h"

namespace torv {

int FuzzAreaSeen(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  tAreaSeen Seen;
  tShortString Why;
  if (!Seen.Decode(Bytes, &Why)) {
    const std::string Text = Seen.Encode();
    tAreaSeen Again;
    FuzzCheck(!Again.Decode(Text, &Why) && Again.Size() == Seen.Size() && Again.Encode() == Text,
              "an encoded first-sight file decodes to itself");
  } else {
    FuzzCheck(!Why.empty(), "a refused file says why");
  }
  for (const tShortString& Tag : ParseTagList(Bytes)) {
    FuzzCheck(!Tag.empty() && Tag.view().find_first_of(" \t\r\n") == std::string_view::npos,
              "a tag is one word");
  }
  return 0;
}

}  // namespace torv
