// The edits of single crashmail.prefs lines: an AREA line's base type and
// path, and a node taken off an EXPORT line. Each gives the line's new text
// and keeps every byte it does not concern (spacing, quoting, other words).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "areas/crashmail_address.h"

namespace torv {

// The AREA line Text (with its tag and AKA) with base type Type at Path: the
// type and path words replaced, or added after the AKA.
std::string AreaLineWithBase(std::string_view Text, std::string_view Type, std::string_view Path);
// The AREA line Text without its type and path: a pass-through area.
std::string AreaLineWithoutBase(std::string_view Text);
// The EXPORT line Text without Node (each time it is named, with its
// modifier). A node written short after it is written against the node now
// before it, so that it names the same node. *Left: whether the line still
// names a node.
std::string ExportLineWithout(std::string_view Text, const tCmAddr& Node, bool* Left);
// The nodes an EXPORT line names, in its order (words that are no address are
// left out).
std::vector<tCmAddr> ExportLineNodes(std::string_view Text);

}  // namespace torv
