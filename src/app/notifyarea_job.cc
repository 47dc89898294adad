// The /notifyarea job of tApplication: the areas queued under the system's
// first AKA posted as one echomail message to NotifyArea, from NotifyAreaTemplate.
#include <memory>
#include <span>
#include <vector>

#include "app/application.h"
#include "app/notice_steps.h"
#include "msgbase/base_files.h"
#include "msgbase/msg_base.h"
#include "platform/env.h"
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

void tApplication::NotifyAreaJob() {
  Log("posting statistic to echoarea...", 2);
  const tAreaHandle Area = Config->FindArea(Options().NotifyArea);
  if (Area == kNoArea) {
    Log("unable to locate area [" + Options().NotifyArea + "] in [" + Options().FastEchoConfig + "]!", 2);
    Abort(255);
  }
  const tBaseKind* Kind = Config->AreaKind(Area);
  if (Kind == nullptr) {
    Log("hudson suxx!", 2);
    Log("area [" + Options().NotifyArea + "] of [" + Options().FastEchoConfig + "] is " + Config->NoKindText(Area) +
            "; NotifyArea in [" + ControlFile + "] must name a *.msg, Squish or JAM area",
        2);
    Abort(255);
  }
  bool Posted = false;
  {
    tStream TemplateFile;
    OpenNoticeTemplate(*this, NoticeTemplates.NotifyArea, TemplateFile);
    tTemplate Template(CurrentEnv());
    DefineProductMacros(Template);
    Template.SetFolder(AddBackSlash(JustPathName(NoticeTemplates.NotifyArea)));  // where it was found
    tMessage Msg;
    std::unique_ptr<tMsgBase> Base;  // opened with the first message
    const tShortString OwnAddr = Config->AkaAddr(0);
    const tShortString Spec = AreaBaseSpec(Kind, Config->AreaPath(Area));
    tFolderSyncs Folders(CurrentEnv());  // of the base, synced with each post
    // A file of the base, for its folder.
    const tShortString BasePath = Spec.view().substr(1);
    const tShortString BaseFile = Kind->Layout == tBaseLayout::kMsgFolder
                                      ? AddBackSlash(BasePath) + "1" + Kind->Required[0]
                                      : BasePath + Kind->Required[0];
    const tShortString BaseText = "the base [" + Config->AreaPath(Area) + "] of area [" + Options().NotifyArea + "]";

    const auto SyncBaseFolders = [&] {
      Folders.NoteFolderOf(BaseFile);  // a *.msg post is a new name there
      return Folders.Sync();
    };

    WalkNotifyLists(*this, [&](tNotifyList& List) {
      if (UpStr(List.Address) != UpStr(OwnAddr)) return false;  // a link's: /notifylinks
      // A list too long for one message is posted in several.
      const std::vector<tAreaEntry> Areas = NoticeAreas(List);
      const tNoticeParts Parts = BuildNoticeParts(
          Template, TemplateFile, Msg, Areas,
          [&] { StartNotice(Msg, *Config, tOwnMessage::kEchomail, OwnAddr, OwnAddr, "all"); },
          [&](std::size_t First, std::size_t Count) {
            if (DryRun && !Posted && IsBaseLocked(CurrentEnv(), Spec, kAccessWrite, kDenyNone)) {
              // Tested without waiting: the preview goes on as if it were free.
              Log("area [" + Options().NotifyArea + "] locked; a real run waits for it", 1);
            }
            if (!Base && !DryRun) {
              int Tries = 0;
              while (IsBaseLocked(CurrentEnv(), Spec, kAccessWrite, kDenyNone)) {
                CheckStop();
                ++Tries;
                Log("area [" + Options().NotifyArea + "] locked waiting...", 1);
                if (SleepUnlessStopped(CurrentEnv(), kLockWaitMs)) CheckStop();
                if (Tries >= kLockTries) {
                  Log("unable to unlock area [" + Options().NotifyArea + "]!", 2);
                  Log(BaseText + " is still held by another program after " + IntToStr(kLockTries) + " tries", 2);
                  Abort(255);
                }
              }
              // The folders the base may be made in: their new entries are
              // synced before the database drops the list the post answers.
              Folders.NoteFoldersToMake(BaseFile);
              Base = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
              if (!Base) {
                Log("unable to open or create area [" + Options().NotifyArea + "]!", 2);
                Log("cannot open or create " + BaseText, 2);
                Abort(255);
              }
            }
            if (WriteNewMessage(Base.get(), Msg, Spec, false) ||
                (!DryRun && (Base->SyncWrites() || SyncBaseFolders()))) {
              Log("unable to write notice to area [" + Options().NotifyArea + "]!", 2);
              Log("cannot write a new message into " + BaseText, 2);
              Abort(255);
            }
            // Each message is on disk before its areas leave the list.
            (void)TakeNoticeEntries(List, std::span(Areas).subspan(First, Count));
            Posted = true;
          });
      if (Parts.Failed) {
        CheckStop();  // a stop request ends Apply early
        Log("cannot open [" + NoticeTemplates.NotifyArea + "] as template!", 2);
        Abort(255);
      }
      ReportNoticeParts(*this, Parts, Areas, NoticeTemplates.NotifyArea, "area [" + Options().NotifyArea + "]");
      if (Parts.Messages > 0) Summary.Announcements.push_back({Options().NotifyArea, static_cast<int>(Parts.Sent)});
      return List.Count() == 0;
    });
  }
  // The announcement just posted is no longer listed on disk either.
  (void)StoreDataBase();  // it logs its own failure, and the end of the run stores the database again
  if (!Posted) Log("nothing to stat :)", 1);
  Log("done!", 2);
}

}  // namespace torv
