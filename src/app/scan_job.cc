// The /scan job of tApplication: reads the netmail base, keeps the messages
// whose header passes the filters, and kills every area their lines name.
#include "app/application.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "regex/reg_exp.h"
#include "util/strings.h"

namespace {

// The MatchStr patterns, compiled once for the whole scan.
struct tScanPattern {
  tShortString Text;
  tShortString Template;
  std::unique_ptr<tRegExp> Re;  // null for an empty pattern, which never matches
};

constexpr std::uint32_t kProgressMs = 200;

bool Passes(const tSortedStringList& List, std::string_view Value) { return List.empty() || List.Contains(Value); }

}  // namespace

void tApplication::Scan() {
  const tShortString Spec = ScanArea.empty() ? "F" + Config.NetmailPath() : ScanArea;
  Log("scanning netmail base...", 2);
  if (FromAddrs.empty()) Log("WARNING: no FromAddr set, replies from any address are obeyed!", 2);

  std::vector<tScanPattern> Patterns(MatchPatterns.size());
  for (std::size_t I = 0; I < MatchPatterns.size(); ++I) {
    tScanPattern& P = Patterns[I];
    P.Text = MatchPatterns[I];
    P.Template = I < MatchTemplates.size() ? MatchTemplates[I] : tShortString();
    if (P.Text.empty()) continue;
    P.Re = std::make_unique<tRegExp>(P.Text.c_str());
    if (!P.Re->Compiled()) {
      const char* Why = P.Re->LastError();
      Log("pattern [" + P.Text + "] is not valid: " + (Why != nullptr ? Why : "?"), 2);
    }
  }

  // Scanned messages are only queued for deleting here: they go once
  // fastecho.cfg records the kills they asked for (Finish), so the scan reads.
  const bool Deletes = KillScannedMsg == ksmYes || KillScannedMsg == ksmValid;
  std::unique_ptr<tMsgBase> Base;
  if (DryRun) {
    // Read as it is: a missing base is not made, lastread and the like neither.
    bool Missing = false;
    Base = OpenExistingBase(Spec, kAccessRead, &Missing);
    if (Missing) {
      Log("scan base [" + Spec + "] does not exist; a real run makes it empty", 1);
      Log("done!", 2);
      return;
    }
  } else {
    Base = OpenBase(Spec, kAccessRead);
  }
  if (!Base) {
    Log("unable to open scan base [" + Spec + "]!", 2);
    Abort(255);
  }

  // Queues message N for deleting at the end of the run.
  auto QueueDelete = [&](std::int32_t N, const tShortString& Key) {
    if (!Base->Exists(N) || !PendingDeleteKeys.insert(Spec.str() + '\t' + Key.str()).second) return;
    PendingDeletes.push_back({Spec, N, Key});
  };

  tMessage Msg;
  tShortString Line;
  bool Timed = false;
  std::uint32_t LastProgress = 0;
  std::int32_t N = 0;
  while (N <= Base->Count) {
    CheckStop();
    // Gaps in the numbers may be long: a *.msg name alone can make Count two billion.
    while (!Base->Exists(N) && N <= Base->Count) {
      ++N;
      if (StopRequested()) CheckStop();
    }
    // A message an earlier /scan of this run queued for deleting counts as gone.
    tShortString Key;
    if (Deletes && Base->Exists(N)) {
      Key = Base->MessageKey(N);
      if (PendingDeleteKeys.count(Spec.str() + '\t' + Key.str()) != 0) {
        ++N;
        continue;
      }
    }
    Msg.Reset();
    if (!Base->Read(Msg, N) && Passes(FromNames, UpStr(Msg.FromName)) &&
        Passes(FromAddrs, StripZeroPoint(Msg.OrigAddrText())) && Passes(ToNames, UpStr(Msg.ToName)) &&
        Passes(ToAddrs, StripZeroPoint(Msg.DestAddrText())) && Passes(Subjects, UpStr(Msg.Subject))) {
      Log("valid msg #" + IntToStr(N) + ": " + Msg.FromName + " (" + Msg.OrigAddrText() + ") -> " + Msg.ToName +
              " (" + Msg.DestAddrText() + ")",
          0);
      Msg.Body.Seek(0);
      while (!Msg.Body.ReadLine(Line)) {
        // A message may hold millions of lines, and a pattern that gives up
        // takes its whole budget on each.
        if (StopRequested()) CheckStop();
        if (Line.empty()) continue;
        StopScan = false;
        if (!StopScanAfter.empty()) {
          const tShortString Up = UpStr(Line);
          for (const tShortString& Stop : StopScanAfter) {
            if (Up.view().find(Stop.view()) != std::string_view::npos) {
              StopScan = true;
              break;
            }
          }
          if (StopScan) break;
        }
        for (tScanPattern& P : Patterns) {
          if (!P.Re) continue;
          const tRegResult R = P.Re->Execute(Line.view(), false);
          if (R == rrGaveUp) {
            // Too costly to decide: no area is killed on a guess.
            if (std::find(ScanGaveUpPatterns.begin(), ScanGaveUpPatterns.end(), P.Text) == ScanGaveUpPatterns.end()) {
              ScanGaveUpPatterns.push_back(P.Text);
              Log("pattern [" + P.Text + "] gave up on a line of msg #" + IntToStr(N) +
                      "; such lines count as not matching",
                  2);
            }
            continue;
          }
          if (R != rrMatch) continue;
          char Tag[kShortStringMax + 1] = {};
          if (P.Template.empty() || P.Re->Substitute(P.Template.c_str(), Tag, sizeof Tag)) Tag[0] = '\0';
          KillArea(tShortString(Tag));
          break;
        }
      }
      Msg.Body.ResetStatus();
      if (KillScannedMsg == ksmValid) QueueDelete(N, Key);
    }
    if (KillScannedMsg == ksmYes) QueueDelete(N, Key);
    ++N;
    const std::uint32_t Now = MillisecondCounter();
    if (!Timed || Now - LastProgress > kProgressMs || N == Base->Count) {
      ConsoleWriteInPlace("searching for next message: " + IntToStr(N));
      LastProgress = Now;
      Timed = true;
    }
  }
  ConsoleWriteInPlace(std::string(58, ' '));
  Base.reset();
  Log("done!", 2);
}
