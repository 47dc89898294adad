// The header of the messages the jobs write themselves (AreaFix requests and
// notices): from the first sysop, dated now, marked Local.
#pragma once

#include <string_view>

#include "areas/area_config.h"
#include "msgbase/message.h"
#include "platform/env.h"
#include "util/short_string.h"

namespace torv {

enum class tOwnMessage {
  kNetmail,   // also Private and Kill/Sent
  kEchomail,  // an area tag, so no netmail address kludges are written
};

// Empties Msg and gives it the header of a message of Kind from sysop 0 of
// Config at Orig to To at Dest with Subject, dated now. Tossers pack and send
// locally written netmail only when it is marked Local.
void StartOwnMessage(tEnv& Env, tMessage& Msg, const tAreaConfig& Config, tOwnMessage Kind, std::string_view Orig,
                     std::string_view Dest, std::string_view To, std::string_view Subject);

// The address the system uses towards link Node of Config; a link whose AKA
// number names no address gets the main one.
tShortString OrigAddrTowards(const tAreaConfig& Config, tNodeHandle Node);

}  // namespace torv
