// The AreaFix request /unlink, /link and the area chores send: one netmail to
// a node's AreaFix robot with a "-" or "+" line for each area it names.
#include "app/job_context.h"

#include "app/own_message.h"
#include "app/product.h"

namespace torv {

bool tJobContext::SendAreaFixRequest(tNodeHandle Node, const tShortString& Line) {
  return SendAreaFixRequests(Node, {Line});
}

bool tJobContext::SendAreaFixRequests(tNodeHandle Node, const std::vector<tShortString>& Lines) {
  // A request that cannot be written leaves the area as it is, and the run's
  // exit code says that something it was asked for was not done.
  // A dry run shows the request instead, as if it could be written.
  std::unique_ptr<tMsgBase> Base;
  if (OpenNetmailBase(&Base)) {
    MarkIncomplete();
    return true;
  }
  tMessage Msg;
  StartOwnMessage(Env, Msg, Config, tOwnMessage::kNetmail, OrigAddrTowards(Config, Node), Config.NodeAddr(Node),
                  "AreaFix", Config.NodeAfixPassword(Node));
  Msg.TearLine = " " + tShortString(kShortName) + " v" + kVersion;
  Msg.HasTearLine = true;
  Msg.Body.Seek(0);
  for (const tShortString& Line : Lines) Msg.Body.WriteText(Line, "\r\n");
  if (WriteNewMessage(Base.get(), Msg, "f" + Config.NetmailPath(), true)) {
    Log("unable to write to primary netmail base!", 2);
    Log("cannot write a new message into " + NetmailFolderText(), 2);
    LogHostPath(Config.NetmailPath());
    MarkIncomplete();
    return true;
  }
  for (const tShortString& Line : Lines) Summary().Requests.push_back({Line, Config.NodeAddr(Node)});
  return false;
}

}  // namespace torv
