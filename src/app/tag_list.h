// Lists of area tags as sysops and uplinks keep them: one area a line, its
// tag the first word, anything after it (a description) ignored; empty lines
// and lines starting with ";" or "#" are skipped. An uplink's echolist
// ("TAG description") is such a list as it is.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "util/short_string.h"

namespace torv {

class tEnv;

// The most a list may hold; a longer one is refused, not read in part.
inline constexpr std::size_t kTagListMax = std::size_t{16} << 20;

// The tags of Text, in order (a tag longer than a short string is cut).
std::vector<tShortString> ParseTagList(std::string_view Text);

// Reads the list File ("-": standard input) into *Tags; true on failure,
// with *Why saying what went wrong.
[[nodiscard]] bool ReadTagList(tEnv& Env, const tShortString& File, std::vector<tShortString>* Tags, tShortString* Why);

}  // namespace torv
