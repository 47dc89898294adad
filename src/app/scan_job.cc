// The /scan job: reads the netmail base, keeps the messages
// whose header passes the filters, and kills every area their lines name.
#include "app/jobs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <memory>
#include <utility>
#include <vector>

#include "app/kill_plan.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "regex/reg_exp.h"
#include "util/strings.h"

namespace torv {

namespace {

// The MatchStr patterns, compiled once for the whole scan.
struct tScanPattern {
  tShortString Text;
  tShortString Template;
  std::unique_ptr<tRegExp> Re;  // null for an empty pattern, which never matches
  // Of the message being matched: the lines it gave up on, and the work of
  // its costly lines (kCostlyLineSteps or more each) that it decided.
  int GaveUpLines = 0;
  std::uint64_t CostlySteps = 0;
};

// A pattern that gave up on this many lines of one message is not tried on
// the rest of it: each give-up costs the matcher's whole step budget, and a
// reply may hold hundreds of thousands of lines. Nor is one whose costly
// lines took as much work as that many give-ups: lines that stop just short
// of the budget would cost as much. Lines of ordinary patterns take at most
// a few thousand steps, below kCostlyLineSteps.
constexpr int kGiveUpsPerMessage = 3;
constexpr std::uint64_t kCostlyLineSteps = kRegStepLimit / 500;

constexpr std::uint32_t kProgressMs = 200;

bool Passes(const tSortedStringList& List, std::string_view Value) { return List.empty() || List.Contains(Value); }
// Passes with Value upper-cased, the copy made only for a list to look in.
bool PassesUpCased(const tSortedStringList& List, std::string_view Value) {
  return List.empty() || List.Contains(UpStr(Value));
}

// One /scan of the base Spec, in its steps: compiling the patterns, opening
// the base, then per message the header filters, the line matching, the
// queueing of its deleting and the progress line.
class tScanRun {
 public:
  tScanRun(tJobContext& Job, tShortString Spec) : Job(Job), Spec(std::move(Spec)) {}

  void Run();

 private:
  void CompilePatterns();
  void PrepareStops();
  // Opens Base; true when the scan ends here (a dry run's missing base,
  // logged). A base that cannot be opened aborts the run.
  bool OpenScanBase();
  // Whether an earlier /scan of this run queued message N (key Key) for
  // deleting: it then counts as gone.
  bool QueuedEarlier(const tShortString& Key) const;
  bool PassesHeaderFilters(const tMessage& Msg) const;
  // The sender, recipient and subject filters alone.
  bool PassesNameFilters(const tMessage& Msg) const;
  // Reads message N into Msg; Skipped when the name filters turned it away
  // from what the base could read of it alone (Msg then holds only that).
  bool ReadMessage(tMessage& Msg, std::int32_t N, bool& Skipped);
  // Matches the body lines of message N until a StopScanAfter line.
  void MatchLines(tMessage& Msg, std::int32_t N);
  // Whether Line holds a StopScanAfter text.
  bool IsStopLine(const tShortString& Line);
  // Kills the area the first matching pattern names.
  void MatchLine(const tShortString& Line, std::int32_t N);
  // Says that message N, whose text was cut, is kept (Scanned: its first part was matched).
  void LogCut(std::int32_t N, bool Scanned);
  // Queues message N for deleting at the end of the run.
  void QueueDelete(std::int32_t N, const tShortString& Key);
  void ShowProgress(std::int64_t N);

  tJobContext& Job;
  const tShortString Spec;
  std::vector<tScanPattern> Patterns;
  // The StopScanAfter texts (upper-cased) by the byte an upper-cased line must
  // hold for one to start there: bit I for text I of the first 64.
  std::array<std::uint64_t, 256> StopStarts{};
  std::vector<std::string_view> Stops;
  bool EmptyStop = false;  // an empty text, found in every line
  std::unique_ptr<tMsgBase> Base;
  bool Timed = false;
  std::uint32_t LastProgress = 0;
  bool KeepReply = false;  // the message now scanned named an area left as it is
};

void tScanRun::Run() {
  Job.Log("scanning netmail base...", 2);
  if (Job.Options().FromAddrs.empty()) Job.Log("WARNING: no FromAddr set, replies from any address are obeyed!", 2);
  CompilePatterns();
  PrepareStops();
  if (OpenScanBase()) return;

  // Scanned messages are only queued for deleting here: they go once
  // fastecho.cfg records the kills they asked for (Finish), so the scan reads.
  const bool Deletes = Job.Options().KillScannedMsg == ksmYes || Job.Options().KillScannedMsg == ksmValid;
  tMessage Msg;
  // Wider than a message number: the walk goes on past the highest one.
  std::int64_t Next = 0;
  while (Next <= Base->Count) {
    // The log goes out at the run's flush points, not at every message.
    if (StopRequested(Job.Env)) Job.CheckStop();
    // Gaps in the numbers may be long (a *.msg name alone can make Count two
    // billion): the base names the numbers worth asking for.
    Next = Base->NextNumber(Next);
    while (Next <= Base->Count && !Base->Exists(static_cast<std::int32_t>(Next))) {
      Next = Base->NextNumber(Next + 1);
      if (StopRequested(Job.Env)) Job.CheckStop();
    }
    if (Next > Base->Count) break;
    const auto N = static_cast<std::int32_t>(Next);
    tShortString Key;
    if (Deletes && Base->Exists(N)) {
      Key = Base->MessageKey(N);
      if (QueuedEarlier(Key)) {
        ++Next;
        continue;
      }
    }
    bool Skipped = false;
    const bool Read = ReadMessage(Msg, N, Skipped);
    // Only the first kMessageTextMax bytes of a longer text were read: the
    // rest may name areas too, so the message stays whatever KillScannedMsg says.
    const bool Cut = Read && Msg.TextCut;
    KeepReply = false;
    if (Read && !Skipped && PassesHeaderFilters(Msg)) {
      // Built only for a log that takes level 0 (or for the console alone).
      if (Job.RunLog.Takes(0))
        Job.Log("valid msg #" + IntToStr(N) + ": " + Msg.FromName + " (" + Msg.OrigAddrText() + ") -> " + Msg.ToName +
                    " (" + Msg.DestAddrText() + ")",
                0);
      MatchLines(Msg, N);
      if (Cut) LogCut(N, true);
      else if (Job.Options().KillScannedMsg == ksmValid)
        QueueDelete(N, Key);
    } else if (Cut && Job.Options().KillScannedMsg == ksmYes) {
      LogCut(N, false);
    }
    if (Job.Options().KillScannedMsg == ksmYes && !Cut) QueueDelete(N, Key);
    ++Next;
    ShowProgress(Next);
  }
  ConsoleWriteInPlace(std::string(58, ' '));
  Base.reset();
  Job.Log("done!", 2);
}

void tScanRun::PrepareStops() {
  for (const tShortString& Stop : Job.Options().StopScanAfter) {
    if (Stop.empty()) EmptyStop = true;
    else Stops.push_back(Stop.view());
  }
  for (std::size_t I = 0; I < Stops.size() && I < 64; ++I) {
    const unsigned char First = static_cast<unsigned char>(Stops[I][0]);
    // Every byte that upper-cases to First starts text I.
    for (unsigned C = 0; C < 256; ++C)
      if (UpCaseChar(static_cast<unsigned char>(C)) == First) StopStarts[C] |= std::uint64_t{1} << I;
  }
}

void tScanRun::CompilePatterns() {
  Patterns.resize(Job.Options().MatchPatterns.size());
  for (std::size_t I = 0; I < Job.Options().MatchPatterns.size(); ++I) {
    tScanPattern& P = Patterns[I];
    P.Text = Job.Options().MatchPatterns[I];
    P.Template = I < Job.Options().MatchTemplates.size() ? Job.Options().MatchTemplates[I] : tShortString();
    if (P.Text.empty()) continue;
    P.Re = std::make_unique<tRegExp>(P.Text.c_str());
    if (!P.Re->Compiled()) {
      const char* Why = P.Re->LastError();
      Job.Log("pattern [" + P.Text + "] is not valid: " + (Why != nullptr ? Why : "?"), 2);
    }
  }
}

bool tScanRun::OpenScanBase() {
  // A dry run reads the base as it is: a missing base is not made, lastread
  // and the like neither.
  bool Missing = false;
  Base = Job.Sink.OpenToRead(Spec, &Missing);
  if (Missing) {
    Job.Log("scan base [" + Spec + "] does not exist; a real run makes it empty", 1);
    Job.Log("done!", 2);
    return true;
  }
  if (!Base) {
    Job.Log("unable to open scan base [" + Spec + "]!", 2);
    if (Spec.size() > 1) Job.LogHostPath(Spec.view().substr(1));
    Job.Abort(255);
  }
  return false;
}

bool tScanRun::QueuedEarlier(const tShortString& Key) const {
  return Job.Queue.Deletes().Has(Spec, Key);
}

bool tScanRun::PassesHeaderFilters(const tMessage& Msg) const {
  return PassesUpCased(Job.Options().FromNames, Msg.FromName) &&
         (Job.Options().FromAddrs.empty() || Passes(Job.Options().FromAddrs, StripZeroPoint(Msg.OrigAddrText()))) &&
         PassesUpCased(Job.Options().ToNames, Msg.ToName) &&
         (Job.Options().ToAddrs.empty() || Passes(Job.Options().ToAddrs, StripZeroPoint(Msg.DestAddrText()))) &&
         PassesUpCased(Job.Options().Subjects, Msg.Subject);
}

bool tScanRun::PassesNameFilters(const tMessage& Msg) const {
  return PassesUpCased(Job.Options().FromNames, Msg.FromName) && PassesUpCased(Job.Options().ToNames, Msg.ToName) &&
         PassesUpCased(Job.Options().Subjects, Msg.Subject);
}

bool tScanRun::ReadMessage(tMessage& Msg, std::int32_t N, bool& Skipped) {
  Skipped = false;
  Msg.Reset();
  // Most netmail is no AreaFix reply: where the names turn a message away,
  // its text, kludges and addresses are not decoded.
  if (Job.Options().FromNames.empty() && Job.Options().ToNames.empty() && Job.Options().Subjects.empty())
    return !Base->Read(Msg, N);
  bool Whole = false;
  const bool Failed = Base->ReadNames(Msg, N, &Whole);
  if (Whole) return !Failed;
  // A turned-away message whose text is cut is read whole under
  // KillScannedMsg Yes: whether that read fails decides whether it is deleted.
  if (!Failed && !PassesNameFilters(Msg) && !(Msg.TextCut && Job.Options().KillScannedMsg == ksmYes)) {
    Skipped = true;
    return true;
  }
  Msg.Reset();
  return !Base->Read(Msg, N);
}

void tScanRun::MatchLines(tMessage& Msg, std::int32_t N) {
  tShortString Line;
  for (tScanPattern& P : Patterns) {
    P.GaveUpLines = 0;
    P.CostlySteps = 0;
  }
  Msg.Body.Seek(0);
  while (!Msg.Body.ReadLine(Line)) {
    // A message may hold millions of lines, and a pattern that gives up takes
    // its whole budget on each.
    if (StopRequested(Job.Env)) Job.CheckStop();
    if (Line.empty()) continue;
    if (IsStopLine(Line)) break;
    MatchLine(Line, N);
  }
  Msg.Body.ResetStatus();
}

bool tScanRun::IsStopLine(const tShortString& Line) {
  if (Job.Options().StopScanAfter.empty()) return false;
  // One pass over the line; a text is compared only where its first letter is.
  const std::string_view L = Line.view();
  bool Found = EmptyStop;
  for (std::size_t P = 0; P < L.size() && !Found; ++P) {
    for (std::uint64_t Bits = StopStarts[static_cast<unsigned char>(L[P])]; Bits != 0 && !Found; Bits &= Bits - 1) {
      const std::string_view Stop = Stops[static_cast<std::size_t>(std::countr_zero(Bits))];
      Found = Stop.size() <= L.size() - P && ContainsUpCased(L.substr(P, Stop.size()), Stop);
    }
  }
  for (std::size_t I = 64; I < Stops.size() && !Found; ++I) Found = ContainsUpCased(L, Stops[I]);
  return Found;
}

void tScanRun::MatchLine(const tShortString& Line, std::int32_t N) {
  for (tScanPattern& P : Patterns) {
    if (!P.Re || P.GaveUpLines >= kGiveUpsPerMessage) continue;
    const tRegResult R = P.Re->Execute(Line.view(), false);
    if (R != rrGaveUp && P.Re->LastSteps() >= kCostlyLineSteps) {
      P.CostlySteps += P.Re->LastSteps();
      if (P.CostlySteps >= kGiveUpsPerMessage * kRegStepLimit) {
        P.GaveUpLines = kGiveUpsPerMessage;
        Job.Log("pattern [" + P.Text + "] took the work of " + IntToStr(kGiveUpsPerMessage) +
                    " give-ups on lines of msg #" + IntToStr(N) + "; the rest of that message is not matched against it",
                2);
      }
    }
    if (R == rrGaveUp) {
      // Too costly to decide: no area is killed on a guess.
      std::vector<tShortString>& GaveUp = Job.ScanGaveUpPatterns;
      if (std::find(GaveUp.begin(), GaveUp.end(), P.Text) == GaveUp.end()) {
        GaveUp.push_back(P.Text);
        Job.Log("pattern [" + P.Text + "] gave up on a line of msg #" + IntToStr(N) +
                    "; such lines count as not matching",
                2);
      }
      if (++P.GaveUpLines == kGiveUpsPerMessage) {
        Job.Log("pattern [" + P.Text + "] gave up on " + IntToStr(kGiveUpsPerMessage) + " lines of msg #" +
                    IntToStr(N) + "; the rest of that message is not matched against it",
                2);
      }
      continue;
    }
    if (R != rrMatch) continue;
    char Tag[kShortStringMax + 1] = {};
    if (P.Template.empty() || P.Re->Substitute(P.Template.c_str(), Tag, sizeof Tag)) Tag[0] = '\0';
    // An area torv may not edit stays, and so does the reply that named it.
    if (Job.KillArea(tShortString(Tag))) KeepReply = true;
    return;
  }
}

void tScanRun::LogCut(std::int32_t N, bool Scanned) {
  const tShortString Max = IntToStr(static_cast<std::int64_t>(kMessageTextMax >> 20)) + " MiB";
  Job.Log(Scanned ? "msg #" + IntToStr(N) + " is longer than " + Max + ": the rest of its text was not scanned; it is kept"
                  : "msg #" + IntToStr(N) + " is longer than " + Max + ": it is kept",
          2);
}

void tScanRun::QueueDelete(std::int32_t N, const tShortString& Key) {
  if (KeepReply) {
    Job.Log("msg #" + IntToStr(N) + " is kept: it names an area left as it is", 2);
    return;
  }
  if (Base->Exists(N)) (void)Job.Queue.Deletes().Add(Spec, N, Key);
}

void tScanRun::ShowProgress(std::int64_t N) {
  const std::uint32_t Now = MillisecondCounter(Job.Env);
  if (!Timed || Now - LastProgress > kProgressMs || N == Base->Count) {
    ConsoleWriteInPlace("searching for next message: " + IntToStr(N));
    LastProgress = Now;
    Timed = true;
  }
}

}  // namespace

void Scan(tJobContext& Job) {
  const tShortString Spec = Job.Options().ScanArea.empty() ? "F" + Job.Config.NetmailPath() : Job.Options().ScanArea;
  if (!Job.Options().MaxKillsSet || Job.Options().MaxKills <= 0) {
    tScanRun(Job, Spec).Run();
    return;
  }
  // Under MaxKills the scan plans its kills, and only a plan within the limit
  // is carried out; a refused scan keeps every reply, and so does one that is
  // stopped before its plan was carried out.
  tKillPlan Plan(Job, "/scan", false);
  struct tCollect {
    tJobContext& Job;
    std::size_t Queued;
    bool Keep = true;
    ~tCollect() {
      Job.Chores.Collecting = nullptr;
      if (Keep) Job.Queue.Deletes().Truncate(Queued);
    }
  } Collect{Job, Job.Queue.Deletes().Count()};
  Job.Chores.Collecting = &Plan;
  tScanRun(Job, Spec).Run();
  Job.Chores.Collecting = nullptr;
  if (!Plan.WithinLimit()) {
    Plan.Totals();
    return;
  }
  Collect.Keep = false;
  Plan.Carry();
}

}  // namespace torv
