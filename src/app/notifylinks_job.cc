// The /notifylinks job: one private netmail to every link with
// queued notices, listing the areas it lost, built from NotifyTemplate.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "app/jobs.h"
#include "app/notice_steps.h"
#include "msgbase/msg_base.h"
#include "template/template.h"
#include "util/paths.h"
#include "util/stream.h"
#include "util/strings.h"

namespace torv {

namespace {

// The lists whose notices are written but perhaps not yet on disk. The notices
// are made durable together when the job ends, also when it aborts (the
// database is stored after that): a list is forgotten only once its notice is
// on disk and still the file written, and goes back into the database
// otherwise.
class tSentNotices {
 public:
  // Base is null in a dry run, which writes nothing to make durable.
  tSentNotices(tJobContext& Job, tMsgBase* Base, tShortString Spec) : Job(Job), Base(Base), Spec(std::move(Spec)) {
    if (Base) Base->DeferSync(true);
  }
  // The job's end has synced already; this one counts when the job aborts:
  // the lists whose notices did not reach the disk go back into the
  // database, and the abort says enough.
  ~tSentNotices() { (void)Sync(); }
  tSentNotices(const tSentNotices&) = delete;
  tSentNotices& operator=(const tSentNotices&) = delete;

  // List was sent as message Number of the base.
  void Add(const tNotifyList& List, std::int32_t Number) { Lists.push_back({List, Number}); }
  // True when the notices could not be made durable; their lists are queued
  // again. A notice another program wrote over once it was placed (a tosser
  // that creates N.msg with truncation after it found no such file) is read
  // back as not ours: its list is queued again for the next run, and the run
  // ends incomplete.
  [[nodiscard]] bool Sync() {
    if (Lists.empty() || !Base) {
      Lists.clear();
      return false;
    }
    const bool Failed = Base->SyncWrites();
    const std::vector<std::int32_t> Theirs = Failed ? std::vector<std::int32_t>{} : Base->NotStillOurs();
    for (tSent& S : Lists) {
      if (!Failed) {
        if (std::find(Theirs.begin(), Theirs.end(), S.Number) == Theirs.end()) continue;
        Job.Log("msg #" + IntToStr(S.Number) + " of [" + Spec + "] was overwritten by another program; its notice " +
                    "stays queued",
                2);
        Job.MarkIncomplete();
      }
      tNotifyList& L = S.List;
      const tShortString Address = L.Address;
      // Its address is free again once the walk took the list out; a list
      // sent in part is still there and takes its entries back.
      const long At = Job.NotifyLists.Find(Address);
      if (At < 0) {
        (void)Job.NotifyLists.Insert(std::move(L), Address);
      } else {
        tNotifyList& Queued = Job.NotifyLists[static_cast<std::size_t>(At)];
        for (const tNotifyEntry& E : L.Items()) (void)Queued.Insert(E, E.Tag);
      }
    }
    Lists.clear();
    return Failed;
  }

 private:
  struct tSent {
    tNotifyList List;
    std::int32_t Number = 0;
  };
  tJobContext& Job;
  tMsgBase* Base;
  const tShortString Spec;  // the base's spec as the log names it
  std::vector<tSent> Lists;
};

}  // namespace

void NotifyLinks(tJobContext& Job) {
  Job.Log("notifying links about killed areas...", 2);
  bool Sent = false;
  {
    tStream TemplateFile;
    OpenNoticeTemplate(Job, Job.NoticeTemplates.Notify, TemplateFile);
    // A dry run shows the notices instead, as if the base took them.
    std::unique_ptr<tMsgBase> Base;
    if (Job.OpenNetmailBase(&Base)) Job.Abort(255);  // it logs why
    tTemplate Template(Job.Env);
    DefineProductMacros(Template);
    Template.SetFolder(AddBackSlash(JustPathName(Job.NoticeTemplates.Notify)));  // where it was found
    tMessage Msg;
    const tShortString OwnAddr = UpStr(Job.Config.AkaAddr(0));
    const tShortString NetmailSpec = "f" + Job.Config.NetmailPath();
    tSentNotices Written(Job, Base.get(), NetmailSpec);

    WalkNotifyLists(Job, [&](tNotifyList& List) {
      const tShortString Addr = List.Address;
      if (UpStr(Addr) == OwnAddr) return false;  // /notifyarea posts that one
      const tNodeHandle Node = Job.Config.FindNode(Addr);
      if (Node == kNoNode) {
        Job.Log("unable to locate link [" + Addr + "] in [" + Job.Options().FastEchoConfig + "]!", 2);
        return false;
      }
      // A list too long for one message is sent in several.
      const std::vector<tAreaEntry> Areas = NoticeAreas(List);
      const tNoticeParts Parts = BuildNoticeParts(
          Template, TemplateFile, Msg, Areas,
          [&] {
            StartNotice(Job.Env, Msg, Job.Config, tOwnMessage::kNetmail, OrigAddrTowards(Job.Config, Node), Addr,
                        Job.Config.NodeName(Node));
          },
          [&](std::size_t First, std::size_t Count) {
            if (Job.WriteNewMessage(Base.get(), Msg, NetmailSpec, false)) {
              Job.Log("unable to write notice to primary netmail base!", 2);
              Job.Log("cannot write a new message into " + Job.NetmailFolderText(), 2);
              Job.LogHostPath(Job.Config.NetmailPath());
              Job.Abort(255);
            }
            // A new message's number is the base's Count.
            Written.Add(TakeNoticeEntries(List, std::span(Areas).subspan(First, Count)), Base ? Base->Count : 0);
          });
      if (Parts.Failed) {
        Job.CheckStop();  // a stop request ends Apply early
        Job.Log("cannot open [" + Job.NoticeTemplates.Notify + "] as template!", 2);
        Job.Abort(255);
      }
      ReportNoticeParts(Job, Parts, Areas, Job.NoticeTemplates.Notify, "link [" + Addr + "]");
      if (Parts.Messages > 0) {
        Job.Log(".link [" + Addr + "] notified;", 1);
        Job.Summary().Notices.push_back({Addr, static_cast<int>(Parts.Sent)});
        Sent = true;
      }
      return List.Count() == 0;
    });
    if (Written.Sync()) {
      Job.Log("unable to write notice to primary netmail base!", 2);
      Job.Abort(255);
    }
  }
  // The notices just written are no longer listed on disk: a run killed from
  // here on sends none of them twice.
  (void)Job.StoreDataBase();  // it logs its own failure, and the end of the run stores the database again
  if (!Sent) Job.Log("nothing to notify :)", 1);
  Job.Log("done!", 2);
}

}  // namespace torv
