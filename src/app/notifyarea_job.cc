// The /notifyarea job: the areas queued under the system's
// first AKA posted as one echomail message to NotifyArea, from NotifyAreaTemplate.
#include <memory>
#include <span>
#include <vector>

#include "app/jobs.h"
#include "app/notice_steps.h"
#include "msgbase/base_files.h"
#include "msgbase/msg_base.h"
#include "platform/signals.h"
#include "template/template.h"
#include "util/folder_sync.h"
#include "util/paths.h"
#include "util/stream.h"
#include "util/strings.h"

namespace torv {

namespace {

constexpr int kLockTries = 66;
constexpr std::uint32_t kLockWaitMs = 666;

}  // namespace

void NotifyAreaJob(tJobContext& Job) {
  Job.Log("posting statistic to echoarea...", 2);
  const tAreaHandle Area = Job.Config.FindArea(Job.Options().NotifyArea);
  if (Area == kNoArea) {
    Job.Log("unable to locate area [" + Job.Options().NotifyArea + "] in [" + Job.Options().FastEchoConfig + "]!", 2);
    Job.Abort(255);
  }
  const tBaseKind* Kind = Job.Config.AreaKind(Area);
  if (Kind == nullptr) {
    Job.Log("hudson suxx!", 2);
    Job.Log("area [" + Job.Options().NotifyArea + "] of [" + Job.Options().FastEchoConfig + "] is " + Job.Config.NoKindText(Area) +
            "; NotifyArea in [" + Job.ControlFile() + "] must name a *.msg, Squish or JAM area",
        2);
    Job.Abort(255);
  }
  bool Posted = false;
  bool Opened = false;  // the base is waited for and opened before the first post
  {
    tStream TemplateFile;
    OpenNoticeTemplate(Job, Job.NoticeTemplates.NotifyArea, TemplateFile);
    tTemplate Template(Job.Env);
    DefineProductMacros(Template);
    Template.SetFolder(AddBackSlash(JustPathName(Job.NoticeTemplates.NotifyArea)));  // where it was found
    tMessage Msg;
    std::unique_ptr<tMsgBase> Base;  // opened with the first message
    const tShortString OwnAddr = Job.Config.AkaAddr(0);
    const tShortString Spec = AreaBaseSpec(Kind, Job.Config.AreaPath(Area));
    tFolderSyncs Folders(Job.Env);  // of the base, synced with each post
    // A file of the base, for its folder.
    const tShortString BasePath = Spec.view().substr(1);
    const tShortString BaseFile = Kind->Layout == tBaseLayout::kMsgFolder
                                      ? AddBackSlash(BasePath) + "1" + Kind->Required[0]
                                      : BasePath + Kind->Required[0];
    const tShortString BaseText = "the base [" + Job.Config.AreaPath(Area) + "] of area [" + Job.Options().NotifyArea + "]";

    const auto SyncBaseFolders = [&] {
      Folders.NoteFolderOf(BaseFile);  // a *.msg post is a new name there
      return Folders.Sync();
    };

    WalkNotifyLists(Job, [&](tNotifyList& List) {
      if (UpStr(List.Address) != UpStr(OwnAddr)) return false;  // a link's: /notifylinks
      // A list too long for one message is posted in several.
      const std::vector<tAreaEntry> Areas = NoticeAreas(List);
      const tNoticeParts Parts = BuildNoticeParts(
          Template, TemplateFile, Msg, Areas,
          [&] { StartNotice(Job.Env, Msg, Job.Config, tOwnMessage::kEchomail, OwnAddr, OwnAddr, "all"); },
          [&](std::size_t First, std::size_t Count) {
            if (!Opened) {
              Opened = true;
              Job.Sink.WaitForBase(
                  Spec,
                  [&](int Tries) {
                    Job.CheckStop();
                    Job.Log("area [" + Job.Options().NotifyArea + "] locked waiting...", 1);
                    if (SleepUnlessStopped(Job.Env, kLockWaitMs)) Job.CheckStop();
                    if (Tries >= kLockTries) {
                      Job.Log("unable to unlock area [" + Job.Options().NotifyArea + "]!", 2);
                      Job.Log(BaseText + " is still held by another program after " + IntToStr(kLockTries) +
                                  " tries",
                              2);
                      Job.Abort(255);
                    }
                  },
                  [&] { Job.Log("area [" + Job.Options().NotifyArea + "] locked; a real run waits for it", 1); });
              // The folders the base may be made in: their new entries are
              // synced before the database drops the list the post answers.
              Folders.NoteFoldersToMake(BaseFile);
              if (Job.Sink.OpenToWrite(Spec, kAccessReadWrite + kDenyNone, &Base)) {
                Job.Log("unable to open or create area [" + Job.Options().NotifyArea + "]!", 2);
                Job.Log("cannot open or create " + BaseText, 2);
                Job.Abort(255);
              }
            }
            // A dry run opens no base: it only shows the message.
            if (Job.WriteNewMessage(Base.get(), Msg, Spec, false) ||
                (Base && (Base->SyncWrites() || SyncBaseFolders()))) {
              Job.Log("unable to write notice to area [" + Job.Options().NotifyArea + "]!", 2);
              Job.Log("cannot write a new message into " + BaseText, 2);
              Job.Abort(255);
            }
            // Each message is on disk before its areas leave the list.
            (void)TakeNoticeEntries(List, std::span(Areas).subspan(First, Count));
            Posted = true;
          });
      if (Parts.Failed) {
        Job.CheckStop();  // a stop request ends Apply early
        Job.Log("cannot open [" + Job.NoticeTemplates.NotifyArea + "] as template!", 2);
        Job.Abort(255);
      }
      ReportNoticeParts(Job, Parts, Areas, Job.NoticeTemplates.NotifyArea, "area [" + Job.Options().NotifyArea + "]");
      if (Parts.Messages > 0) Job.Summary().Announcements.push_back({Job.Options().NotifyArea, static_cast<int>(Parts.Sent)});
      return List.Count() == 0;
    });
  }
  // The announcement just posted is no longer listed on disk either.
  (void)Job.StoreDataBase();  // it logs its own failure, and the end of the run stores the database again
  if (!Posted) Job.Log("nothing to stat :)", 1);
  Job.Log("done!", 2);
}

}  // namespace torv
