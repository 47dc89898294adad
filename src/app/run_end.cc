// The end of a run: the database and fastecho.cfg are stored first, and only
// what they record is then made true on disk — bases of killed areas erased,
// scanned messages deleted. A run that ends without storing fastecho.cfg
// moves the bases it moved back, so the files agree with the file on disk.
#include <algorithm>
#include <string>

#include "app/application.h"

#include "app/busy_flag.h"
#include "msgbase/base_files.h"
#include "msgbase/base_kinds.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "util/atomic_file.h"
#include "util/error.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

int tApplication::Finish(int Code) {
  const tCommit Commit = CommitStores();
  if (Commit == cmStored) {
    KeepSplitMoves();
    for (std::size_t I = 0; I < Planned.size(); ++I) {
      if (Made[I]) DoneMoves.push_back(Planned[I]);
    }
    Planned.clear();
    Made.clear();
    EraseQueuedBases();
    DeleteScannedMessages();
  } else {
    UndoMoves();
  }
  RemoveBusyFlag();
  BusyFlag.Release();
  int Result = Code;
  if (Commit == cmFailed) {
    Result = 254;  // what the run did is not on disk
  } else if (!Aborted && Incomplete) {
    Result = kExitIncomplete;
  }
  if (DryRun) {
    for (const std::string& Line : Summary.Lines(Result)) ConsoleWriteLine(VisibleText(Line));
  }
  return Result;
}

tApplication::tCommit tApplication::CommitStores() {
  if (CheckOnly) return cmNotStored;  // a check has nothing to store, and moved nothing
  if (KilledAreas) {
    DropAgedKilledAreas();
    // Without the database on disk, the kills it records would be lost for
    // good once fastecho.cfg no longer lists the areas.
    if (DryRun) {
      Log("would store [" + Options().DataBaseName + "]", 0);
      Summary.Stored.push_back(Options().DataBaseName);
    } else if (StoreDataBase()) {
      return cmFailed;
    }
  }
  // A stop request is taken only at safe points, where the model matches what
  // the jobs did: that is stored, as a run that ended normally stores it.
  if (Aborted && !Stopped) return cmNotStored;
  if (!Config->Changed()) {
    if (!Aborted) Log("no need to store [" + Options().FastEchoConfig + "] because it have no changes.", 2);
    return cmStored;
  }
  if (DryRun) {
    Log("would store [" + Options().FastEchoConfig + "]", 2);
    Summary.Stored.push_back(Options().FastEchoConfig);
    if (!Options().CreateFlag.empty()) {
      Log("would create [" + Options().CreateFlag + "]", 1);
      Summary.Created.push_back(Options().CreateFlag);
    }
    return cmStored;
  }
  Log("storing [" + Options().FastEchoConfig + "]... ", 2);
  if (StoreFastEchoConfig()) return cmFailed;
  if (!Options().CreateFlag.empty())
    (void)MakeEmptyFile(CurrentEnv(), Options().CreateFlag);  // failures of the flag file are not reported
  Log("done!", 2);
  return cmStored;
}

std::string tApplication::PathKey(std::string_view Path) { return UpStr(HostPath(Path)).str(); }

std::unordered_set<std::string> tApplication::LocalBasePaths() const {
  std::unordered_set<std::string> Paths;
  for (const tAreaHandle Area : Config->Areas()) {
    if (Config->AreaKind(Area) != nullptr) Paths.insert(PathKey(Config->AreaPath(Area)));
  }
  return Paths;
}

void tApplication::QueueErase(const tShortString& Tag, const tShortString& Spec) {
  if (Spec.size() < 2) return;
  PendingErases.push_back({Tag, Spec, 0});
  PendingEraseKeys.insert(static_cast<char>(UpCaseChar(static_cast<unsigned char>(Spec[0]))) +
                          PathKey(Spec.view().substr(1)));
}

bool tApplication::EraseQueued(char Type, std::string_view Path) const {
  return PendingEraseKeys.count(Type + PathKey(Path)) != 0;
}

void tApplication::EraseQueuedBases() {
  if (PendingErases.empty()) {
    if (JournalRead) (void)WriteJournal();  // it logs its own failure
    return;
  }
  // A later job of the run may have given the path to an area again (a
  // /link, or FastEcho's path for a re-created area): that base stays.
  const std::unordered_set<std::string> InUse = LocalBasePaths();
  std::unordered_set<std::string> Seen;
  for (const tJournalErase& E : PendingErases) {
    const std::string Key = UpStr(E.Spec).str();
    if (!Seen.insert(Key).second) continue;
    if (InUse.count(PathKey(E.Spec.view().substr(1))) != 0) {
      Log("base [" + E.Spec + "] is in use again, not erased", 1);
      continue;
    }
    JournalErases.push_back(E);
  }
  PendingErases.clear();
  PendingEraseKeys.clear();
  if (DryRun) {
    for (const tJournalErase& E : JournalErases) {
      Log("would erase base [" + E.Spec + "]", 1);
      Summary.Erased.push_back(E.Spec);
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

void tApplication::EraseBaseFiles(const tJournalErase& Erase) {
  tError Why;
  tShortString Stayed;
  if (!DeleteBaseFiles(CurrentEnv(), Erase.Spec, &Why, &Stayed)) return;
  // The area is gone from fastecho.cfg: the files would stay for good. Without
  // a journal of its own (one left for the sysop) the run cannot keep the
  // erase for the next.
  const bool Kept = JournalRead && JournalFieldOk(Erase.Tag) && JournalFieldOk(Erase.Spec);
  Log("!cannot erase base [" + Erase.Spec + "]: [" + Stayed + "] stays, " + ErrorText(Why) +
          (Kept ? "; the next run tries again" : "; it is not journaled, the next run does not try again"),
      2);
  UnsettledErases.push_back({Erase.Tag, Erase.Spec, 0});
  Incomplete = true;
}

void tApplication::DeleteScannedMessages() {
  if (PendingDeletes.Empty()) return;
  const std::vector<std::uint32_t> Order = PendingDeletes.DeleteOrder();
  if (DryRun) {
    // Listed as queued: a real run deletes each only if it is still the
    // message that was read.
    for (const std::uint32_t I : Order) {
      const tScannedDeletes::tEntry& D = PendingDeletes.At(I);
      const tShortString What = "msg #" + IntToStr(D.Number) + " of [" + PendingDeletes.SpecOf(D) + "]";
      Log("would delete " + What, 1);
      Summary.Deleted.push_back(What);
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
    std::unique_ptr<tMsgBase> Base = OpenBase(CurrentEnv(), Spec, kAccessReadWrite);
    if (!Base) {
      Log("unable to open scan base [" + Spec + "]! scanned messages are not deleted", 2);
      continue;
    }
    for (const std::uint32_t I : Order) {
      const tScannedDeletes::tEntry& D = PendingDeletes.At(I);
      if (PendingDeletes.SpecOf(D) != Spec) continue;
      // Another program may have changed the base since it was scanned: only
      // the message that was read is deleted.
      if (!Base->Exists(D.Number) || !tScannedDeletes::SameKey(D, Base->MessageKey(D.Number))) {
        Log("msg #" + IntToStr(D.Number) + " of [" + Spec + "] changed since it was scanned, not deleted", 1);
        continue;
      }
      if (!Base->Delete(D.Number)) continue;
      // The base took the delete back, or, where it could not, takes no more
      // changes: the message stays, and the run ends with work left undone.
      tShortString Line = "cannot delete msg #" + IntToStr(D.Number) + " of [" + Spec + "]";
      if (!Base->FailReason.empty()) Line += ": " + Base->FailReason;
      Log(Line, 2);
      Incomplete = true;
      if (Base->Closed != kBaseOpen) break;
    }
    // A packet cuts its deleted messages out only here; Squish and JAM make
    // their deletes durable.
    if (Base->Closed == kBaseOpen && Base->SyncWrites()) {
      Log("cannot store the deletes of scanned messages in [" + Spec + "]", 2);
      Incomplete = true;
    }
  }
  PendingDeletes.Clear();
}

void tApplication::KeepSplitMoves() {
  for (std::size_t I : SplitMoves) Unresolved.push_back(Planned[I]);
  SplitMoves.clear();
}

void tApplication::UndoMoves() {
  PendingErases.clear();
  PendingEraseKeys.clear();
  PendingDeletes.Clear();
  std::vector<tJournalMove> Failed;
  for (std::size_t I = Planned.size(); I-- > 0;) {
    if (!Made[I]) continue;
    const tJournalMove& M = Planned[I];
    if (MoveBaseBack(M.Tag, M.Type, M.NewPath, M.OldPath)) Failed.insert(Failed.begin(), M);
  }
  KeepSplitMoves();
  Planned.clear();
  Made.clear();
  for (tJournalMove& M : Failed) Unresolved.push_back(M);
  if (JournalRead) (void)WriteJournal();  // it logs its own failure
}

bool tApplication::MoveBaseBack(const tShortString& Tag, char Type, const tShortString& From,
                                const tShortString& To) {
  // A move cut short leaves the base in two parts: the part at From joins the
  // part at To. The same file at both paths means FastEcho made a new base at
  // To meanwhile: neither is touched.
  bool Clash = false;
  int Moved = 0;
  const bool Failed = JoinBase(CurrentEnv(), tShortString(1, Type) + From, tShortString(1, Type) + To, &Clash, &Moved, DryRun);
  if (Clash) {
    Log("!base of area [" + Tag + "] found both at [" + To + "] and at [" + From + "]; both are left as they are", 2);
    Incomplete = true;
    return true;
  }
  if (Failed) {
    Log("!cannot move base of area [" + Tag + "] back from [" + From + "] to [" + To + "]", 2);
    Incomplete = true;
    return true;
  }
  if (Moved > 0 && DryRun) {
    Log("!would move base of area [" + Tag + "] back from [" + From + "] to [" + To + "]", 2);
    Summary.Repairs.push_back("move base of area [" + Tag + "] back from [" + From + "] to [" + To + "]");
  } else if (Moved > 0) {
    Log("!base of area [" + Tag + "] moved back from [" + From + "] to [" + To + "]", 2);
  }
  return false;
}

bool tApplication::WriteJournal() {
  if (DryRun) return false;  // a dry run plans what it would journal, and writes nothing
  // A journal this run has not read is a killed run's, and stays for the next
  // (or for the sysop, when the run could not read it or refused a line).
  if (!JournalRead) {
    if (!JournalLeftSaid) {
      Log("!journal [" + JournalName() + "] is left as it is: this run journals nothing", 2);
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
    if (PathExists(CurrentEnv(), Name)) {
      if (RemoveFile(CurrentEnv(), Name)) {
        Log("cannot remove journal [" + Name + "]", 2);
        return true;
      }
      // A removal the disk loses brings back a journal of what is done: its
      // repair finds each move stored and each erased base gone.
      (void)SyncDirectory(CurrentEnv(), HostPath(JustPathName(ResolvePath(CurrentEnv(), Name))));
    }
    return false;
  }
  // Never rewritten in place: a journal cut short could send a repair wrong.
  tReplaceOptions Options;
  Options.AllowInPlace = false;
  Options.NewFileMode = 0600;
  if (ReplaceFileContents(CurrentEnv(), Name, EncodeJournal(J), nullptr, Options)) {
    Log("cannot write journal [" + Name + "]", 2);
    return true;
  }
  return false;
}

void tApplication::CancelPlannedMove(std::size_t Index) {
  if (DryRun) return;
  tFile F;
  const std::string Line = JournalCancelLine(Unresolved.size() + Index);
  if (F.Open(CurrentEnv(), JournalName(), kAccessWrite + kDenyNone) || F.SeekEnd() || F.Write(Line.data(), Line.size())) {
    // Without the mark a repair only looks at a move that never happened.
  }
}

}  // namespace torv
