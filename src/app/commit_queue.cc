// The run's changes to base files: erases and deletes made after the store,
// journaled moves made, put back or settled, the journal written.
#include "app/commit_queue.h"

#include <algorithm>
#include <memory>

#include "app/options.h"
#include "app/run_log.h"
#include "areas/area_config.h"
#include "msgbase/base_files.h"
#include "msgbase/base_kinds.h"
#include "msgbase/msg_base.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "util/atomic_file.h"
#include "util/error.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

namespace {

// The key of a base spec: its type letter as written, then PathKey of its path.
std::string SpecKey(const tShortString& Spec) { return Spec.str().substr(0, 1) + PathKey(Spec.view().substr(1)); }

// The paths of every area of Config with a local base, as PathKey gives them.
std::unordered_set<std::string> LocalBasePaths(const tAreaConfig& Config) {
  std::unordered_set<std::string> Paths;
  for (const tAreaHandle Area : Config.Areas()) {
    if (Config.AreaKind(Area) != nullptr) Paths.insert(PathKey(Config.AreaPath(Area)));
  }
  return Paths;
}

}  // namespace

std::string PathKey(std::string_view Path) { return UpStr(HostPath(Path)).str(); }

tShortString tCommitQueue::JournalName() const { return Options.DataBaseName + ".journal"; }

void tCommitQueue::QueueErase(const tShortString& Tag, const tShortString& Spec) {
  if (Spec.size() < 2) return;
  PendingErases.push_back({Tag, Spec, 0});
  PendingEraseKeys.insert(static_cast<char>(UpCaseChar(static_cast<unsigned char>(Spec[0]))) +
                          PathKey(Spec.view().substr(1)));
}

bool tCommitQueue::EraseQueued(char Type, std::string_view Path) const {
  return PendingEraseKeys.count(Type + PathKey(Path)) != 0;
}

std::size_t tCommitQueue::PlanMove(const tJournalMove& M) {
  Planned.push_back(M);
  Made.push_back(false);
  return Planned.size() - 1;
}

void tCommitQueue::DropPlannedFrom(std::size_t First) {
  Planned.resize(First);
  Made.resize(First);
}

tMoveResult tCommitQueue::MoveBase(std::size_t Index, const tShortString& OldSpec, const tShortString& NewSpec,
                                   tError* Why, tMoveReport* Report) {
  if (Previewing) return PreviewMoveRefused(OldSpec, NewSpec) ? tMoveResult::kFailed : tMoveResult::kMoved;
  if (torv::MoveBase(Env, OldSpec, NewSpec, Why, Report)) {
    // The destination held none of the base's files before the move: any
    // there now is one that could not be put back.
    return BaseHasFiles(Env, NewSpec) ? tMoveResult::kSplit : tMoveResult::kFailed;
  }
  Made[Index] = true;
  MoveSides(Planned[Index], true);
  return tMoveResult::kMoved;
}

void tCommitQueue::MoveSides(const tJournalMove& M, bool Forward) {
  if (Previewing || M.Sides.empty()) return;
  std::vector<std::string> Folders;
  for (const tSideMove& S : M.Sides) {
    const tShortString& From = Forward ? S.From : S.To;
    const tShortString& To = Forward ? S.To : S.From;
    if (!FileExists(Env, From) || PathExists(Env, To)) continue;
    if (MakeDirectoriesOf(Env, To) || PlaceNewFile(Env, From, To) != 0) {
      Log.Write("!cannot move [" + From + "] of area [" + M.Tag + "] to [" + To + "]; it stays", 2);
      continue;
    }
    for (const tShortString& Name : {From, To}) {
      const std::string Host = HostPath(Name);
      Folders.push_back(Host.substr(0, Host.rfind('/') + 1));
    }
  }
  // The names made durable, as the base's are.
  std::sort(Folders.begin(), Folders.end());
  Folders.erase(std::unique(Folders.begin(), Folders.end()), Folders.end());
  for (const std::string& F : Folders) (void)SyncDirectory(Env, F);
}

bool tCommitQueue::PreviewMoveRefused(const tShortString& OldSpec, const tShortString& NewSpec) {
  const std::string OldKey = SpecKey(OldSpec);
  const bool WasMade = PreviewBases.erase(OldKey) != 0;  // a base the run would have made or moved there
  if (!WasMade && RenameBaseRefused(Env, OldSpec, NewSpec)) return true;
  const std::string NewKey = SpecKey(NewSpec);
  PreviewBases.insert(NewKey);
  // Where the files the base would have at its new path are now.
  auto Origin = PreviewOrigins.find(OldKey);
  tShortString Now = Origin != PreviewOrigins.end() ? Origin->second : WasMade ? tShortString() : OldSpec;
  if (Origin != PreviewOrigins.end()) PreviewOrigins.erase(Origin);
  PreviewOrigins[NewKey] = Now;
  return false;
}

bool tCommitQueue::MakeBase(const tShortString& Spec) {
  if (Previewing) {
    Log.Write(".would create base [" + Spec + "]", 1);
    PreviewBases.insert(SpecKey(Spec));
    return false;
  }
  return !OpenBase(Env, Spec, kAccessReadWrite + kDenyAll);
}

tShortString tCommitQueue::OnDiskSpec(const tShortString& Spec) const {
  if (Spec.empty()) return Spec;
  const auto Origin = PreviewOrigins.find(SpecKey(Spec));
  return Origin != PreviewOrigins.end() ? Origin->second : Spec;
}

void tCommitQueue::LeaveJournal() {
  JournalRead = false;
  JournalLeftSaid = true;
}

void tCommitQueue::RepairErase(const tJournalErase& E) {
  if (Previewing) {
    Log.Write("!would erase base [" + E.Spec + "] of a killed area", 2);
    Log.Summary().Repairs.push_back("erase base [" + E.Spec + "] of a killed area");
    return;
  }
  Log.Write("!erasing base [" + E.Spec + "] of a killed area", 2);
  EraseBaseFiles(E);  // one that fails again stays in the journal
}

void tCommitQueue::CarryOut(const tAreaConfig& Config) {
  KeepSplitMoves();
  for (std::size_t I = 0; I < Planned.size(); ++I) {
    if (Made[I]) DoneMoves.push_back(Planned[I]);
  }
  Planned.clear();
  Made.clear();
  EraseQueuedBases(Config);
  DeleteScannedMessages();
}

void tCommitQueue::EraseQueuedBases(const tAreaConfig& Config) {
  if (PendingErases.empty()) {
    if (JournalRead) (void)WriteJournal();  // it logs its own failure
    return;
  }
  // A later job of the run may have given the path to an area again (a
  // /link, or FastEcho's path for a re-created area): that base stays.
  const std::unordered_set<std::string> InUse = LocalBasePaths(Config);
  std::unordered_set<std::string> Seen;
  for (const tJournalErase& E : PendingErases) {
    const std::string Key = UpStr(E.Spec).str();
    if (!Seen.insert(Key).second) continue;
    if (InUse.count(PathKey(E.Spec.view().substr(1))) != 0) {
      Log.Write("base [" + E.Spec + "] is in use again, not erased", 1);
      continue;
    }
    JournalErases.push_back(E);
  }
  PendingErases.clear();
  PendingEraseKeys.clear();
  if (Previewing) {
    for (const tJournalErase& E : JournalErases) {
      Log.Write("would erase base [" + E.Spec + "]", 1);
      Log.Summary().Erased.push_back(E.Spec);
    }
    JournalErases.clear();
    return;
  }
  // Journaled, so that a run killed among the erases is finished by the next.
  // A journal that cannot be written is logged there; the erases are made all
  // the same, as a run without a journal makes them.
  (void)WriteJournal();
  for (const tJournalErase& E : JournalErases) EraseBaseFiles(E);
  JournalErases.clear();
  (void)WriteJournal();  // as above; it keeps the erases that failed
}

void tCommitQueue::EraseBaseFiles(const tJournalErase& Erase) {
  tError Why;
  tShortString Stayed;
  if (!DeleteBaseFiles(Env, Erase.Spec, &Why, &Stayed)) return;
  // The area is gone from fastecho.cfg: the files would stay for good. Without
  // a journal of its own (one left for the sysop) the run cannot keep the
  // erase for the next.
  const bool Kept = JournalRead && JournalFieldOk(Erase.Tag) && JournalFieldOk(Erase.Spec);
  Log.Write("!cannot erase base [" + Erase.Spec + "]: [" + Stayed + "] stays, " + ErrorText(Why) +
                (Kept ? "; the next run tries again" : "; it is not journaled, the next run does not try again"),
            2);
  UnsettledErases.push_back({Erase.Tag, Erase.Spec, 0});
  Log.MarkIncomplete();
}

void tCommitQueue::DeleteScannedMessages() {
  if (PendingDeletes.Empty()) return;
  const std::vector<std::uint32_t> Order = PendingDeletes.DeleteOrder();
  if (Previewing) {
    // Listed as queued: a real run deletes each only if it is still the
    // message that was read.
    for (const std::uint32_t I : Order) {
      const tScannedDeletes::tEntry& D = PendingDeletes.At(I);
      const tShortString What = "msg #" + IntToStr(D.Number) + " of [" + PendingDeletes.SpecOf(D) + "]";
      Log.Write("would delete " + What, 1);
      Log.Summary().Deleted.push_back(What);
    }
    PendingDeletes.Clear();
    return;
  }
  std::vector<tShortString> Specs;
  for (const std::uint32_t I : Order) {
    const tShortString& Spec = PendingDeletes.SpecOf(PendingDeletes.At(I));
    if (std::find(Specs.begin(), Specs.end(), Spec) == Specs.end()) Specs.push_back(Spec);
  }
  for (const tShortString& Spec : Specs) {
    std::unique_ptr<tMsgBase> Base = OpenBase(Env, Spec, kAccessReadWrite);
    if (!Base) {
      Log.Write("unable to open scan base [" + Spec + "]! scanned messages are not deleted", 2);
      continue;
    }
    for (const std::uint32_t I : Order) {
      const tScannedDeletes::tEntry& D = PendingDeletes.At(I);
      if (PendingDeletes.SpecOf(D) != Spec) continue;
      // Another program may have changed the base since it was scanned: only
      // the message that was read is deleted.
      if (!Base->Exists(D.Number) || !tScannedDeletes::SameKey(D, Base->MessageKey(D.Number))) {
        Log.Write("msg #" + IntToStr(D.Number) + " of [" + Spec + "] changed since it was scanned, not deleted", 1);
        continue;
      }
      if (!Base->Delete(D.Number)) continue;
      // The base took the delete back, or, where it could not, takes no more
      // changes: the message stays, and the run ends with work left undone.
      tShortString Line = "cannot delete msg #" + IntToStr(D.Number) + " of [" + Spec + "]";
      if (!Base->FailReason.empty()) Line += ": " + Base->FailReason;
      Log.Write(Line, 2);
      Log.MarkIncomplete();
      if (Base->Closed != kBaseOpen) break;
    }
    // A packet cuts its deleted messages out only here; Squish and JAM make
    // their deletes durable.
    if (Base->Closed == kBaseOpen && Base->SyncWrites()) {
      Log.Write("cannot store the deletes of scanned messages in [" + Spec + "]", 2);
      Log.MarkIncomplete();
    }
  }
  PendingDeletes.Clear();
}

void tCommitQueue::KeepSplitMoves() {
  for (std::size_t I : SplitMoves) Unresolved.push_back(Planned[I]);
  SplitMoves.clear();
}

void tCommitQueue::Undo() {
  PendingErases.clear();
  PendingEraseKeys.clear();
  PendingDeletes.Clear();
  std::vector<tJournalMove> Failed;
  for (std::size_t I = Planned.size(); I-- > 0;) {
    if (!Made[I]) continue;
    const tJournalMove& M = Planned[I];
    if (MoveBaseBack(M.Tag, M.Type, M.NewPath, M.OldPath)) {
      Failed.insert(Failed.begin(), M);
    } else {
      MoveSides(M, false);
    }
  }
  KeepSplitMoves();
  Planned.clear();
  Made.clear();
  for (tJournalMove& M : Failed) Unresolved.push_back(M);
  if (JournalRead) (void)WriteJournal();  // it logs its own failure
}

bool tCommitQueue::MoveBaseBack(const tShortString& Tag, char Type, const tShortString& From,
                                const tShortString& To) {
  // A move cut short leaves the base in two parts: the part at From joins the
  // part at To. The same file at both paths means FastEcho made a new base at
  // To meanwhile: neither is touched.
  bool Clash = false;
  int Moved = 0;
  const bool Failed =
      JoinBase(Env, tShortString(1, Type) + From, tShortString(1, Type) + To, &Clash, &Moved, Previewing);
  if (Clash) {
    Log.Write("!base of area [" + Tag + "] found both at [" + To + "] and at [" + From +
                  "]; both are left as they are",
              2);
    Log.MarkIncomplete();
    return true;
  }
  if (Failed) {
    Log.Write("!cannot move base of area [" + Tag + "] back from [" + From + "] to [" + To + "]", 2);
    Log.MarkIncomplete();
    return true;
  }
  if (Moved > 0 && Previewing) {
    Log.Write("!would move base of area [" + Tag + "] back from [" + From + "] to [" + To + "]", 2);
    Log.Summary().Repairs.push_back("move base of area [" + Tag + "] back from [" + From + "] to [" + To + "]");
  } else if (Moved > 0) {
    Log.Write("!base of area [" + Tag + "] moved back from [" + From + "] to [" + To + "]", 2);
  }
  return false;
}

bool tCommitQueue::WriteJournal() {
  if (Previewing) return false;  // a preview plans what it would journal, and writes nothing
  // A journal this run has not read is a killed run's, and stays for the next
  // (or for the sysop, when the run could not read it or refused a line).
  if (!JournalRead) {
    if (!JournalLeftSaid) {
      Log.Write("!journal [" + JournalName() + "] is left as it is: this run journals nothing", 2);
      JournalLeftSaid = true;
    }
    return true;
  }
  tRunJournal J;
  J.Moves = Unresolved;
  J.Moves.insert(J.Moves.end(), Planned.begin(), Planned.end());
  J.Erases = UnsettledErases;
  J.Erases.insert(J.Erases.end(), JournalErases.begin(), JournalErases.end());
  if (!J.Erases.empty()) J.Moves.insert(J.Moves.end(), DoneMoves.begin(), DoneMoves.end());
  const tShortString Name = JournalName();
  if (J.Empty()) {
    if (PathExists(Env, Name)) {
      if (RemoveFile(Env, Name)) {
        Log.Write("cannot remove journal [" + Name + "]", 2);
        return true;
      }
      // A removal the disk loses brings back a journal of what is done: its
      // repair finds each move stored and each erased base gone.
      (void)SyncDirectory(Env, HostPath(JustPathName(ResolvePath(Env, Name))));
    }
    return false;
  }
  // Never rewritten in place: a journal cut short could send a repair wrong.
  tReplaceOptions Replace;
  Replace.AllowInPlace = false;
  Replace.NewFileMode = 0600;
  if (ReplaceFileContents(Env, Name, EncodeJournal(J), nullptr, Replace)) {
    Log.Write("cannot write journal [" + Name + "]", 2);
    return true;
  }
  return false;
}

void tCommitQueue::CancelPlannedMove(std::size_t Index) {
  if (Previewing) return;
  tFile F;
  const std::string Line = JournalCancelLine(Unresolved.size() + Index);
  if (F.Open(Env, JournalName(), kAccessWrite + kDenyNone) || F.SeekEnd() || F.Write(Line.data(), Line.size())) {
    // Without the mark a repair only looks at a move that never happened.
  }
}

}  // namespace torv
