// What a notification template has on top of the macro language: the header
// directives (@SetAttributes ... @SetSubject) acting on the message being built,
// @InsertFile, and the character, address and name macros of that message.
// The directives are registered by tTemplate::Apply (template.h).
#pragma once

#include <cstddef>
#include <string_view>

namespace torv {

class tMacroTable;
class tMessage;

// Files inserted into files are followed this deep at most (a file that
// inserts itself would otherwise never end).
inline constexpr int kMaxInsertDepth = 8;
// An inserted file larger than this is not inserted.
inline constexpr std::size_t kMaxInsertFileSize = 1 << 20;
// Once the text being built holds this much, no further file is inserted, so
// a file that inserts itself on many lines cannot grow a message without end.
inline constexpr std::size_t kMaxInsertOutput = 8 << 20;

// The AttrFlags index of an attribute word of @SetAttributes ("Pvt", "K/s",
// ...; any letter case, no blanks), or -1 for any other text.
int AttributeWordIndex(std::string_view Word);

// Defines the three character macros (code 1 -> "@", "@:)" -> code 1, code 141
// -> "H") and @daddr ... @oname from Msg as it is now. The address and name
// values come from the network and the tosser's configuration: data.
void DefineMessageMacros(tMacroTable& Table, const tMessage& Msg);

}  // namespace torv
