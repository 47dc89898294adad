// Node addresses as crashmail.prefs writes them: full ones (NODE, AKA) and the
// short forms of an EXPORT line, each read against the address before it.
#pragma once

#include <optional>
#include <string_view>

#include "util/short_string.h"

namespace torv {

struct tCmAddr {
  unsigned Zone = 0, Net = 0, Node = 0, Point = 0;
  friend bool operator==(const tCmAddr&, const tCmAddr&) = default;
};

// zone:net/node[.point][@domain]; nothing for any other text.
std::optional<tCmAddr> ParseCmAddr(std::string_view Text);
// One node of an EXPORT line without its modifier, read against Prev (the
// node before it on the line, 0:0/0.0 for the first): "net/node[.point]"
// takes Prev's zone, "node[.point]" its zone and net, ".point" its zone, net
// and node; a missing point is 0. Nothing for a text that is no address.
std::optional<tCmAddr> ParseCmExportAddr(std::string_view Text, const tCmAddr& Prev);
// zone:net/node, then .point when the point is not 0.
tShortString CmAddrText(const tCmAddr& A);
// The shortest text ParseCmExportAddr reads as A after Prev.
tShortString CmExportAddrText(const tCmAddr& A, const tCmAddr& Prev);

}  // namespace torv
