// The steps the /notifylinks and /notifyarea jobs share.
#include "app/notice_steps.h"

#include "app/application.h"
#include "app/product.h"
#include "util/files.h"
#include "util/stream.h"

namespace torv {

namespace {

// Prepares and drives the notices: a template is located and opened, product macros are defined,
// and WalkNotifyLists hands the queued lists to the job's Send. Send can use StartNotice for the
// header and NoticeAreas for the template's areas. The walk changes App.NotifyLists itself, so
// what remains afterwards is still waiting to be sent.
constexpr std::size_t kTemplateBuffer = 4096;

}  // namespace

void OpenNoticeTemplate(tApplication& App, tShortString& Path, tStream& Stream) {
  if (!FileExists(Path)) {
    const tShortString Beside = ExecutableDirectory() + Path;
    if (!FileExists(Beside)) {
      App.Log("template [" + Path + "] not found!", 2);
      App.Log(Path.empty() ? "[" + App.ControlFile + "] names no template for this job"
                           : "neither [" + Path + "] nor [" + Beside + "] exists",
              2);
      App.Abort(255);
    }
    // Path is the caller's own string, so its later log lines name the file really opened.
    Path = Beside;
  }
  if (Stream.Init(Path, kStreamOpen + kAccessRead + kDenyNone, kTemplateBuffer)) {
    App.Log("cannot open [" + Path + "] as template!", 2);
    App.Abort(255);
  }
}

void DefineProductMacros(tTemplate& Template) {
  Template.Define("@LongPID", tShortString(kProductName) + kPlatformSuffix, false);
  Template.Define("@PID", tShortString(kShortName) + kPlatformSuffix, false);
  Template.Define("@Version", kLongVersion, false);
  Template.Define("@Ver", kVersion, false);
}

tShortString NoticePid() {
  tShortString Pid(kShortName);
  Pid += kPlatformSuffix;
  Pid += " v";
  Pid += kVersion;
  return Pid;
}

void StartNotice(tMessage& Msg, const tFastEchoConfig& Config, tOwnMessage Kind, std::string_view Orig,
                 std::string_view Dest, std::string_view To) {
  StartOwnMessage(Msg, Config, Kind, Orig, Dest, To, "info");
  Msg.Pid = NoticePid();
  // A job may reuse one Msg for several lists; without this the previous notice's text could
  // remain.
  Msg.Body.Clear();
}

std::vector<tAreaEntry> NoticeAreas(const tNotifyList& List) {
  std::vector<tAreaEntry> Areas;
  Areas.reserve(List.Count());
  for (const tNotifyEntry& E : List.Items()) Areas.push_back({E.Tag, E.Desc, E.KillTime});
  return Areas;
}

void WalkNotifyLists(tApplication& App, const std::function<bool(const tNotifyList&)>& Send) {
  tNotifyLists& Lists = *App.NotifyLists;
  std::size_t I = 0;
  while (I < Lists.Count()) {
    App.CheckStop();
    // The count is tested first, so Send never sees an empty list.
    if (Lists[I].Count() == 0 || Send(Lists[I])) {
      Lists.RemoveAt(I);  // the next list takes its place
    } else {
      ++I;
    }
  }
}

}  // namespace torv
