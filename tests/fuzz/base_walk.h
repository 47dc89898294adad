// Reading every message of an open base the ways the jobs do (whole, header
// only, with replies) and asking for each one's reply links; and the message
// the writing targets write.
#pragma once

#include <cstdint>
#include <string_view>

namespace torv {

class tMsgBase;

// Messages 1 .. Count, at most Max of them (a *.msg name can make Count two
// billion); the number of messages that could be read.
std::int32_t WalkBase(tMsgBase& Base, std::int32_t Max = 1000);

class tMessage;
// The message the writing targets put into a base: a fixed header and Text
// as its stored text (kludges, SEEN-BY, PATH and Via lines split out).
void FillFuzzMessage(tMessage& Msg, std::string_view Text, std::string_view AreaTag);

}  // namespace torv
