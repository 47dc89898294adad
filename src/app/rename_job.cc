// The /rename job: moves the bases of the local areas to the
// paths the RenameAreas pattern gives and records the new paths.
#include "app/jobs.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "msgbase/base_files.h"
#include "msgbase/base_kinds.h"
#include "platform/file.h"
#include "template/macro_table.h"
#include "util/error.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

namespace {

// A new path keeps at most this many characters, and never more than the
// configuration holds (fastecho.cfg's 56 with room to spare).
constexpr std::size_t kNewPathMax = 54;

// The number of path components that are exactly "..".
int ParentSteps(std::string_view Path) {
  int Steps = 0;
  std::size_t Start = 0;
  for (std::size_t I = 0; I <= Path.size(); ++I) {
    if (I < Path.size() && Path[I] != '\\' && Path[I] != '/' && Path[I] != ':') continue;
    if (Path.substr(Start, I - Start) == "..") ++Steps;
    Start = I + 1;
  }
  return Steps;
}

void CutNewPath(tShortString& Path, std::size_t Longest) {
  const std::size_t Max = std::min(kNewPathMax, Longest);
  if (Path.size() > Max) Path.resize(Max);
}

}  // namespace

namespace {

// One area's base to move, as the plan found it.
struct tRenameStep {
  tAreaHandle Area = kNoArea;
  const tBaseKind* Kind = nullptr;
  tShortString Name, OldPath, NewPath;
  bool Refused = false;       // the move cannot be made; logged when its turn comes
  std::size_t Planned = 0;    // its place in the journal's planned moves
};

}  // namespace

tShortString RenameTarget(const tOptions& Options, const tAreaConfig& Config, tMacroTable& Macros, tAreaHandle Area,
                          tShortString* Written) {
  const tShortString Name = Config.AreaTag(Area);
  tShortString AreaPath = Name;
  for (char& C : AreaPath) {
    if (C == '.') C = '\\';
  }
  AreaPath = Trim(AreaPath, tCharSet("/"));
  // Tags come from what links send, so their values are data: they can
  // never form a macro name or a function call.
  Macros.Define("@GroupPath", StripBackSlash(Config.GroupPath(Config.AreaGroup(Area))), false, mvkData);
  // The pattern with neutral area values shows which ".." components the
  // sysop wrote; the area values must not add any.
  Macros.Define("@AreaName", "x", false, mvkData);
  Macros.Define("@AreaPath", "x", false, mvkData);
  *Written = Options.RenameAreas;
  Macros.ExpandString(*Written);
  Macros.Define("@AreaName", Name, false, mvkData);
  Macros.Define("@AreaPath", AreaPath, false, mvkData);
  tShortString NewPath = Options.RenameAreas;
  Macros.ExpandString(NewPath);
  CutNewPath(NewPath, Config.MaxBasePath());
  return NewPath;
}

void Rename(tJobContext& Job) {
  Job.Log("renameing areas...", 2);
  if (!Job.Options().RenameAreas.empty()) {
    // First the plan: every move is in the journal, on disk, before the first
    // one is made, so that a run killed in the middle can be put right.
    std::vector<tRenameStep> Steps;
    const std::size_t FirstPlanned = Job.Queue.PlannedCount();
    std::unordered_set<std::string> Claimed, Vacated;  // type + path keys of planned moves
    tMacroTable Macros(Job.Env);
    for (const tAreaHandle Area : Job.Config.Areas()) {
      Job.CheckStop();  // nothing is moved yet
      const tShortString Name = Job.Config.AreaTag(Area);
      if (Job.IsAreaExcluded(Name)) continue;
      // Pass-through areas have no base.
      if (Job.Config.IsPassThrough(Area)) continue;
      const tBaseKind* Kind = Job.Config.AreaKind(Area);

      tShortString Written;
      const tShortString NewPath = RenameTarget(Job.Options(), Job.Config, Macros, Area, &Written);

      const tShortString OldPath = Job.Config.AreaPath(Area);
      // The same files, also when the two texts differ (a drive mapped to
      // the same folder, another letter case).
      if (PathKey(NewPath) == PathKey(OldPath)) continue;
      // An area whose line torv may not edit keeps its base where it is.
      if (Job.EditRefused(Area)) continue;
      tRenameStep Step;
      Step.Area = Area;
      Step.Kind = Kind;
      Step.Name = Name;
      Step.OldPath = OldPath;
      Step.NewPath = NewPath;
      const bool LocalBase = Kind != nullptr;
      const char Type = LocalBase ? Kind->Letter : '?';
      const std::string NewKey = Type + PathKey(NewPath);
      // An area without a base kind (Hudson) has no base named by the path (a bare path
      // would be taken for a *.msg directory); without an old path the base
      // spec would name the current directory's files; a ".." the area values
      // added would leave the tree the pattern names; a path queued for
      // erasing or one another planned move takes, or one that holds a base no
      // planned move takes away, would mix two bases.
      Step.Refused = !LocalBase || OldPath.empty() || ParentSteps(NewPath) > ParentSteps(Written) || !JournalFieldOk(Name) ||
                     !JournalFieldOk(OldPath) || !JournalFieldOk(NewPath) || Job.Queue.EraseQueued(Type, NewPath) ||
                     Claimed.count(NewKey) != 0 ||
                     (Vacated.count(NewKey) == 0 && BaseHasFiles(Job.Env, AreaBaseSpec(Kind, NewPath)));
      if (!Step.Refused) {
        Claimed.insert(NewKey);
        Vacated.insert(Type + PathKey(OldPath));
        tJournalMove Move{Name, Type, OldPath, NewPath, false};
        // The tosser's files named after the base (dupe files, highwater marks) go with it.
        const std::vector<tShortString> OldSides = Job.Config.AreaSideFiles(Area, OldPath);
        const std::vector<tShortString> NewSides = Job.Config.AreaSideFiles(Area, NewPath);
        for (std::size_t I = 0; I < OldSides.size() && I < NewSides.size(); ++I) {
          if (PathKey(OldSides[I]) != PathKey(NewSides[I])) Move.Sides.push_back({OldSides[I], NewSides[I]});
        }
        Step.Planned = Job.Queue.PlanMove(Move);
      }
      Steps.push_back(Step);
    }
    if (Job.Queue.PlannedCount() > FirstPlanned && Job.Queue.WriteJournal()) {
      // Nothing is moved that a killed run could not put back.
      for (tRenameStep& Step : Steps) Step.Refused = true;
      Job.Queue.DropPlannedFrom(FirstPlanned);
    }

    // Then the moves, in the same order; a stop request is taken between two.
    for (const tRenameStep& Step : Steps) {
      Job.CheckStop();
      Job.Log(".renameing base from [" + Step.OldPath + "] to [" + Step.NewPath + "]...", 0);
      if (Step.Refused) {
        Job.Log("!cannot rename base of area [" + Step.Name + "]", 2);
        continue;
      }
      const tShortString OldSpec = AreaBaseSpec(Step.Kind, Step.OldPath);
      const tShortString NewSpec = AreaBaseSpec(Step.Kind, Step.NewPath);
      if (IsBaseLocked(Job.Env, OldSpec, kAccessWrite, kDenyAll)) {
        Job.Log("!base of area [" + Step.Name + "] locked", 2);
        Job.Queue.CancelPlannedMove(Step.Planned);
        continue;
      }
      tError Why;
      tMoveReport Report;
      const tMoveResult Moved = Job.Queue.MoveBase(Step.Planned, OldSpec, NewSpec, &Why, &Report);
      if (Moved != tMoveResult::kMoved) {
        Job.Log("!cannot rename base of area [" + Step.Name + "]", 2);
        // A file of the base (a last-read file too) that does not move, or a
        // folder that cannot be synced: the base stays whole at its old path,
        // and the move is left undone. (A base without its files is refused,
        // as one a dry run foretells.)
        if (!Report.File.empty() && Why.Code > 0) {
          Job.Log("![" + Report.File + "] of area [" + Step.Name + "]: " + ErrorText(Why) + "; the base stays at [" +
                  Step.OldPath + "]",
              2);
          Job.MarkIncomplete();
        }
        if (Moved == tMoveResult::kSplit) {
          Job.Log("!base of area [" + Step.Name + "] is left in two parts, at [" + Step.OldPath + "] and [" +
                  Step.NewPath + "]; the next run joins it at [" + Step.OldPath + "]",
              2);
          Job.Queue.KeepSplitMove(Step.Planned);
          Job.MarkIncomplete();
          continue;
        }
        // Files put back that a power cut could still return to the new path:
        // the journal keeps the move, whose repair finds them wherever they are.
        if (!Report.Settled) {
          Job.Queue.KeepSplitMove(Step.Planned);
          continue;
        }
        Job.Queue.CancelPlannedMove(Step.Planned);
        continue;
      }
      Job.Summary().Renamed.push_back({Step.Name, Step.OldPath, Step.NewPath});
      Job.Log(".base of area [" + Step.Name + "] renamed!", 1);
      Job.Config.ChangeBase(Step.Area, *Step.Kind, Step.NewPath);
      Job.Config.MarkChanged();
    }
  }
  Job.Log("done!", 2);
}

}  // namespace torv
