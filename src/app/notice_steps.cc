// The steps the /notifylinks and /notifyarea jobs share.
#include "app/notice_steps.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "app/application.h"
#include "app/job_context.h"
#include "app/host_path_note.h"
#include "app/product.h"
#include "util/files.h"
#include "util/stream.h"
#include "util/strings.h"

namespace torv {

namespace {

constexpr std::size_t kTemplateBuffer = 4096;

}  // namespace

// Path is tried as given first, then with the executable's directory put before it. It is
// rewritten to the one found, so that the caller's later messages name the file really opened.
// Stream.Init returns true on failure.
void OpenNoticeTemplate(tJobContext& Job, tShortString& Path, tStream& Stream) {
  if (!FileExists(Job.Env, Path)) {
    const tShortString Beside = ExecutableDirectory(Job.Env) + Path;
    if (!FileExists(Job.Env, Beside)) {
      Job.Log("template [" + Path + "] not found!", 2);
      Job.Log(Path.empty() ? "[" + Job.ControlFile() + "] names no template for this job"
                           : "neither [" + Path + "]" + HostPathNote(Job.Env, Path) + " nor [" + Beside + "]" +
                                 HostPathNote(Job.Env, Beside) + " exists",
              2);
      Job.Abort(255);
    }
    Path = Beside;
  }
  if (Stream.Init(Job.Env, Path, kStreamOpen + kAccessRead + kDenyNone, kTemplateBuffer)) {
    Job.Log("cannot open [" + Path + "] as template!", 2);
    Job.LogHostPath(Path);
    Job.Abort(255);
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

// The body is cleared after StartOwnMessage, so the notice starts without text whatever that call
// put there.
void StartNotice(tEnv& Env, tMessage& Msg, const tAreaConfig& Config, tOwnMessage Kind, std::string_view Orig,
                 std::string_view Dest, std::string_view To) {
  StartOwnMessage(Env, Msg, Config, Kind, Orig, Dest, To, "info");
  Msg.Pid = NoticePid();
  Msg.Body.Clear();
}

// The order of the list is kept, so an index into the result is also the index of the entry in
// List until List changes.
std::vector<tAreaEntry> NoticeAreas(const tNotifyList& List) {
  std::vector<tAreaEntry> Areas;
  Areas.reserve(List.Count());
  for (const tNotifyEntry& E : List.Items()) Areas.push_back({E.Tag, E.Desc, E.KillTime});
  return Areas;
}

// Tries all remaining areas in one message and shrinks the range until the text fits. Start runs
// before every attempt, retries included, so it must set the message up afresh; Write runs only
// for an attempt that fitted. With 10 areas of which 4 fit, the second attempt takes areas 0 to 3,
// and after its Write the next one tries the remaining 6. On failure the counts of messages
// already written stay in Parts.
tNoticeParts BuildNoticeParts(tTemplate& Template, tStream& TemplateFile, tMessage& Msg,
                              std::span<const tAreaEntry> Areas, const std::function<void()>& Start,
                              const std::function<void(std::size_t First, std::size_t Count)>& Write) {
  tNoticeParts Parts;
  std::size_t First = 0;
  std::size_t Try = Areas.size();  // areas tried in the next message, never 0
  std::size_t Step = 1;            // how many fewer to try when the text after the block does not fit
  while (First < Areas.size()) {
    Start();
    if (Template.Apply(Areas.subspan(First, Try), &TemplateFile, &Msg)) {
      Parts.Failed = true;
      return Parts;
    }
    if (!Template.Overflowed()) {
      Write(First, Try);
      ++Parts.Messages;
      Parts.Sent += Try;
      First += Try;
      Try = Areas.size() - First;
      Step = 1;
      continue;
    }
    const std::size_t Fitted = Template.AreasFitted();
    if (Template.OverflowedInBlock() && Fitted == 0) {
      // First indexes the whole of Areas, not the subspan, and ReportNoticeParts relies on that.
      // The area is passed over so that the ones after it still go out.
      Parts.TooLarge.push_back(First);  // its block alone is too long
      ++First;
      Try = Areas.size() - First;
    } else if (Fitted > 0 && Fitted < Try) {
      // Fitted is below Try here, so each retry is smaller and the loop comes to an end.
      Try = Fitted;  // the areas that fitted, with the rest of the text
    } else if (Fitted > 0 && Try > 1) {
      // The text after the first block passed the limit: fewer areas leave it
      // room, first one less, then twice as many less each time.
      Try -= std::min(Step, Try - 1);
      Step *= 2;
    } else {
      // Before the block, without a block, or around a single area.
      Parts.Unsplittable = true;
      Parts.Unsent = First;
      return Parts;
    }
  }
  return Parts;
}

// Moves the named entries into a list of their own with the same address. Names no longer in List
// are passed over. The removal waits until the loop is done, because removing inside it would
// shift the entries Find looks through. Keys are upper-cased, so tags differing only in case count
// as one.
tNotifyList TakeNoticeEntries(tNotifyList& List, std::span<const tAreaEntry> Areas) {
  tNotifyList Taken;
  Taken.Address = List.Address;
  std::unordered_set<std::string> Keys;
  for (const tAreaEntry& A : Areas) {
    const long At = List.Find(A.Name);
    if (At < 0) continue;
    const tNotifyEntry& E = List[static_cast<std::size_t>(At)];
    (void)Taken.Insert(E, E.Tag);
    Keys.insert(UpStr(E.Tag).str());
  }
  List.RemoveIf([&](const tNotifyEntry& E) { return Keys.count(UpStr(E.Tag).str()) != 0; });
  return Taken;
}

// Areas must be the same span BuildNoticeParts was given, since Parts holds indexes into it. A
// split alone is only logged; areas left unsent make the run incomplete.
void ReportNoticeParts(tJobContext& Job, const tNoticeParts& Parts, std::span<const tAreaEntry> Areas,
                       std::string_view TemplatePath, std::string_view Recipient) {
  const tShortString Limit = IntToStr(static_cast<std::int64_t>(kMaxMessageText));
  if (Parts.Messages > 1) {
    Job.Log("notice for " + tShortString(Recipient) + " split into " + IntToStr(static_cast<std::int64_t>(Parts.Messages)) +
                " messages of at most " + Limit + " bytes",
            1);
  }
  for (std::size_t I : Parts.TooLarge) {
    Job.Log("template [" + tShortString(TemplatePath) + "] makes the text of area [" + Areas[I].Name +
                "] for " + Recipient + " longer than " + Limit + " bytes; it is not sent and stays queued",
            2);
  }
  if (Parts.Unsplittable) {
    // Everything from Unsent on was left out: with 10 areas and Unsent 7, 3 areas stay queued.
    const std::size_t Left = Areas.size() - Parts.Unsent;
    Job.Log("template [" + tShortString(TemplatePath) + "] makes the notice for " + Recipient + " longer than " +
                Limit + " bytes whatever its areas; " + IntToStr(static_cast<std::int64_t>(Left)) +
                (Left == 1 ? " area is" : " areas are") + " not sent and stay" + (Left == 1 ? "s" : "") + " queued",
            2);
  }
  if (!Parts.TooLarge.empty() || Parts.Unsplittable) Job.MarkIncomplete();
}

// Send returns true when its list is finished with and may be removed, false to keep it. An empty
// list is removed without calling Send. The stop check comes before each list, so a stop seen
// there falls between two lists and not within one.
void WalkNotifyLists(tJobContext& Job, const std::function<bool(tNotifyList&)>& Send) {
  tNotifyLists& Lists = Job.NotifyLists;
  std::size_t I = 0;
  while (I < Lists.Count()) {
    Job.CheckStop();
    if (Lists[I].Count() == 0 || Send(Lists[I])) {
      Lists.RemoveAt(I);  // the next list takes its place
    } else {
      ++I;
    }
  }
}

}  // namespace torv
