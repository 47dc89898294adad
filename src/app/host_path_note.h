// The host path behind a DOS path, for the messages that name one: with C:
// mapped to /srv/fido/c, "cannot load [C:\FE\FASTECHO.CFG]" is followed by a
// line that also names /srv/fido/c/FE/FASTECHO.CFG, the file really tried.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"
#include "util/short_string.h"

namespace torv {

// Whether Name is written as a DOS path: a drive prefix ("C:") or a '\'.
bool IsDosPath(std::string_view Name);
// The host path the file layer tries for Name (drive mapped, '\' to '/',
// letter case as found on disk), made absolute from the current folder.
std::string HostPathTried(tEnv& Env, std::string_view Name);
// " (host path /srv/fido/c/FE/FASTECHO.CFG)" for a DOS path, "" for any other.
tShortString HostPathNote(tEnv& Env, std::string_view Name);

}  // namespace torv
