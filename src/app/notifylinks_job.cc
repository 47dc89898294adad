// The /notifylinks job of tApplication: one private netmail to every link with
// queued notices, listing the areas it lost, built from NotifyTemplate.
#include <memory>

#include "app/application.h"
#include "app/notice_steps.h"
#include "msgbase/msg_base.h"
#include "template/template.h"
#include "util/dates.h"
#include "util/stream.h"
#include "util/strings.h"

void tApplication::NotifyLinks() {
  Log("notifying links about killed areas...", 2);
  bool Sent = false;
  {
    tStream TemplateFile;
    OpenNoticeTemplate(*this, NotifyTemplate, TemplateFile);
    std::unique_ptr<tMsgBase> Base = OpenNetmailBase();  // logs when it fails
    if (!Base) Abort(255);
    tTemplate Template;
    DefineProductMacros(Template);
    tMessage Msg;
    const tShortString OwnAddr = UpStr(Config.AkaAddr(0));

    WalkNotifyLists(*this, [&](const tNotifyList& List) {
      Msg.Reset();
      const tShortString& Addr = List.Address;
      if (UpStr(Addr) == OwnAddr) return false;  // /notifyarea posts that one
      const int Node = Config.FindNode(Addr);
      if (Node < 0) {
        Log("unable to locate link [" + Addr + "] in [" + FastEchoConfig + "]!", 2);
        return false;
      }
      // The address the system uses towards that link; a link whose AKA
      // number names no address gets the main one.
      tShortString Orig = Config.AkaAddr(Config.NodeAka(Node));
      if (Orig.empty()) Orig = Config.AkaAddr(0);
      Msg.SetOrigAddr(Orig);
      Msg.SetDestAddr(Addr);
      Msg.SetFromName(Config.SysopName(0));
      Msg.SetToName(Config.NodeName(Node));
      tDateTime Now;
      GetNow(Now);
      Msg.SetDate(Now);
      Msg.SetSubject("info");
      Msg.AttrFlags[afPrivate] = true;
      Msg.AttrFlags[afKillSent] = true;
      // Netmail written here is packed and sent only when it is marked local.
      Msg.AttrFlags[afLocal] = true;
      Msg.Pid = NoticePid();
      Msg.Body.Clear();
      if (Template.Apply(NoticeAreas(List), &TemplateFile, &Msg)) {
        CheckStop();  // a stop request ends Apply early
        Log("cannot open [" + NotifyTemplate + "] as template!", 2);
        Abort(255);
      }
      if (Base->Write(Msg, Base->Count + 1)) {
        Log("unable to write notice to primary netmail base!", 2);
        Abort(255);
      }
      Log(".link [" + Addr + "] notified;", 1);
      Sent = true;
      return true;
    });
  }
  if (!Sent) Log("nothing to notify :)", 1);
  Log("done!", 2);
}
