// tCommitQueue: the run's changes to base files, and their journal. The bases
// of killed areas are erased and the scanned messages deleted only once
// fastecho.cfg is stored; the base moves of /rename are journaled before they
// are made, and moved back when the run ends without storing. A killed run's
// journal is taken over by the next run's repair. In a preview (a dry run)
// the queue changes nothing on disk: it logs what it would do and gathers it
// for the run's summary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/run_journal.h"
#include "app/scanned_deletes.h"
#include "util/short_string.h"

namespace torv {

class tAreaConfig;
class tEnv;
class tRunLog;
struct tError;
struct tMoveReport;
struct tOptions;

// A path as the run compares base paths: its host path (drive mapped or
// dropped), upper-cased.
std::string PathKey(std::string_view Path);

// How a journaled move of a base ended.
enum class tMoveResult {
  kMoved,
  kFailed,  // nothing is left at the new path (the report says why)
  kSplit,   // failed part-way, and files the move could not put back lie at the new path
};

class tCommitQueue {
 public:
  // Env is the platform the bases and the journal are on; Log takes the
  // lines, the summary and the run's incompleteness; Options name the area
  // database, beside which the journal lies.
  tCommitQueue(tEnv& Env, tRunLog& Log, const tOptions& Options) : Env(Env), Log(Log), Options(Options) {}
  tCommitQueue(const tCommitQueue&) = delete;
  tCommitQueue& operator=(const tCommitQueue&) = delete;

  // A preview: nothing on disk is changed from here on.
  void Preview() { Previewing = true; }

  // The journal beside the area database.
  tShortString JournalName() const;

  // ---- erases and deletes, made once fastecho.cfg is stored ----
  // Queues area Tag's base Spec for erasing.
  void QueueErase(const tShortString& Tag, const tShortString& Spec);
  // Whether a queued erase names the base of kind Type at Path.
  bool EraseQueued(char Type, std::string_view Path) const;
  // The scanned messages to delete.
  tScannedDeletes& Deletes() { return PendingDeletes; }

  // ---- the journaled moves of this run ----
  // Plans move M; the result is its number for the calls below.
  std::size_t PlanMove(const tJournalMove& M);
  std::size_t PlannedCount() const { return Planned.size(); }
  // Forgets the moves planned from number First on (none of them made).
  void DropPlannedFrom(std::size_t First);
  // Makes planned move Index of the base OldSpec to NewSpec. MoveBase refuses a
  // destination that already holds a base and puts back what it moved when it
  // fails part-way. A preview moves nothing and foretells what it can, keeping
  // track of the bases as the run would leave them.
  tMoveResult MoveBase(std::size_t Index, const tShortString& OldSpec, const tShortString& NewSpec, tError* Why,
                       tMoveReport* Report);
  // Planned move Index failed and may have left files at its new path, or files
  // put back that a power cut could return there: it stays in the journal,
  // whose repair finds the files wherever they are.
  void KeepSplitMove(std::size_t Index) { SplitMoves.push_back(Index); }
  // Marks planned move Index as never made (appended, not synced: a lost mark
  // only makes a repair look at a move that did not happen).
  void CancelPlannedMove(std::size_t Index);
  // Replaces the journal file with what the queue holds (durably: the file and
  // its folder are synced), or removes it when that is nothing. True on
  // failure, which has been logged; a preview writes nothing.
  [[nodiscard]] bool WriteJournal();

  // ---- bases made ----
  // Makes the new, empty base Spec (opened and closed at once); true when it
  // cannot be made. A preview says it would, and counts it as made.
  [[nodiscard]] bool MakeBase(const tShortString& Spec);
  // Where the files of base Spec are now on disk: in a preview, a base the run
  // would have moved is still at its old path (empty: one it would make).
  tShortString OnDiskSpec(const tShortString& Spec) const;

  // ---- the repair of a killed run's journal ----
  // The run has read the journal and may rewrite it.
  void TakeJournal() { JournalRead = true; }
  // The journal is left for the sysop: nothing is journaled from here on.
  void LeaveJournal();
  // A move the journal holds that fastecho.cfg stored.
  void NoteStoredMove(const tJournalMove& M) { DoneMoves.push_back(M); }
  // A move of the journal that could not be put back: tried again by every run.
  void KeepUnresolvedFirst(const tJournalMove& M) { Unresolved.insert(Unresolved.begin(), M); }
  // Erases the killed area's base E the journal holds (one that fails again
  // stays in the journal).
  void RepairErase(const tJournalErase& E);
  // Moves area Tag's base of kind Type from From back to To, never over
  // another base; the journal repair and the undo share it. True when it
  // could not (logged; the run is then incomplete).
  [[nodiscard]] bool MoveBaseBack(const tShortString& Tag, char Type, const tShortString& From,
                                  const tShortString& To);
  // Moves the side files of move M after its base (Forward: to their new
  // names, else back), each only where it is at the one name and nothing is at
  // the other: a file the tosser made meanwhile is never replaced. A side file
  // that cannot move is logged and stays; the tosser starts a new one.
  void MoveSides(const tJournalMove& M, bool Forward);

  // ---- the end of the run ----
  // fastecho.cfg is stored (or needed no store): the moves made are settled,
  // the queued bases no area of Config uses are erased and the scanned
  // messages deleted.
  void CarryOut(const tAreaConfig& Config);
  // fastecho.cfg is not stored: the moves made are put back, nothing is erased
  // or deleted.
  void Undo();

 private:
  void EraseQueuedBases(const tAreaConfig& Config);
  void DeleteScannedMessages();
  // Deletes the files of the killed area's base; a file that stays is
  // logged, the erase kept for the next run, and the run is incomplete.
  void EraseBaseFiles(const tJournalErase& Erase);
  // Gives the split moves of this run to the journal's unsettled ones.
  void KeepSplitMoves();
  // The preview's stand-in for MoveBase: true when the move would be refused.
  bool PreviewMoveRefused(const tShortString& OldSpec, const tShortString& NewSpec);

  tEnv& Env;
  tRunLog& Log;
  const tOptions& Options;
  bool Previewing = false;

  // Bases to erase once fastecho.cfg is stored, and the scanned messages to delete.
  std::vector<tJournalErase> PendingErases;
  std::unordered_set<std::string> PendingEraseKeys;  // type + PathKey of each
  tScannedDeletes PendingDeletes;
  // What the journal holds: moves an earlier repair or undo could not settle
  // (tried again by every run), the moves /rename planned this run (Made: the
  // ones it made), and the erases still to be made after the store.
  std::vector<tJournalMove> Unresolved;
  std::vector<tJournalMove> Planned;
  std::vector<bool> Made;
  // Planned moves that failed part-way and could not be put back: the base
  // lies at both paths. They stay in the journal, whose repair joins it again.
  std::vector<std::size_t> SplitMoves;
  std::vector<tJournalErase> JournalErases;
  // Moves made and stored (this run's, and those a repair found stored): the
  // journal keeps them while it holds erases, as they show a repair the
  // folders the moved bases came from, where killed areas' bases may still lie.
  std::vector<tJournalMove> DoneMoves;
  // Erases that failed (a file held or not removable): they stay in the
  // journal and the next run tries them again.
  std::vector<tJournalErase> UnsettledErases;
  // This run has read the journal and may rewrite it. It stays false while a
  // journal the run could not read, or one with a line it refused, is left
  // for the sysop: nothing is journaled then.
  bool JournalRead = false;
  bool JournalLeftSaid = false;  // the run has logged that it journals nothing

  // A preview's bases that exist only in the preview (made by /link, moved
  // by /rename), as type + PathKey.
  std::unordered_set<std::string> PreviewBases;
  // A preview's moved bases: the base (type and path) of the files now on disk
  // (empty: none yet, as /link would make them), by the key of PreviewBases.
  std::unordered_map<std::string, tShortString> PreviewOrigins;
};

}  // namespace torv
