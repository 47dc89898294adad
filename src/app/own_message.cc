// The shared header of the messages the jobs write themselves.
#include "app/own_message.h"

#include "platform/env.h"
#include "util/dates.h"

namespace torv {

// Fills the header of a message the program writes itself, resetting Msg first so that one
// tMessage can serve notice after notice, and picks the sender address for a link; callers wanting
// that address pass it in as Orig.
void StartOwnMessage(tEnv& Env, tMessage& Msg, const tAreaConfig& Config, tOwnMessage Kind, std::string_view Orig,
                     std::string_view Dest, std::string_view To, std::string_view Subject) {
  Msg.Reset();
  Msg.SetOrigAddr(Env, Orig);
  Msg.SetDestAddr(Dest);
  Msg.SetFromName(Config.SysopName());
  Msg.SetToName(To);
  tDateTime Now;
  GetNow(Env, Now);
  Msg.SetDate(Now);
  Msg.SetSubject(Subject);
  if (Kind == tOwnMessage::kNetmail) {
    Msg.AttrFlags[afPrivate] = true;
    Msg.AttrFlags[afKillSent] = true;
  } else {
    Msg.AreaTag = "a";
  }
  Msg.AttrFlags[afLocal] = true;
}

tShortString OrigAddrTowards(const tAreaConfig& Config, tNodeHandle Node) {
  tShortString Orig = Config.AkaAddr(Config.NodeAka(Node));
  // A node whose AKA has no address gets the system's first one.
  if (Orig.empty()) Orig = Config.AkaAddr(0);
  return Orig;
}

}  // namespace torv
