// What a run does before its first job about a run that was killed: removing
// the temporary files a killed store left, and putting base files back in line
// with fastecho.cfg as that run's journal says.
#include <string>
#include <vector>

#include "app/application.h"
#include "msgbase/base_files.h"
#include "msgbase/base_kinds.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

namespace {

// A journal larger than this is no journal of this tool (a line per base).
constexpr std::size_t kJournalMax = 64u << 20;

bool AllDigits(std::string_view S) {
  return !S.empty() && S.size() <= 10 && S.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id in a name ".<Base>.<pid>.<n>.tmp" (the replace's new file),
// 0 when Name is not such a name.
int ReplaceTempPid(std::string_view Name, std::string_view Base) {
  if (Name.size() < Base.size() + 2 || Name[0] != '.' || Name.substr(1, Base.size()) != Base) return 0;
  std::string_view Rest = Name.substr(1 + Base.size());
  if (Rest.size() < 6 || Rest[0] != '.' || Rest.substr(Rest.size() - 4) != ".tmp") return 0;
  Rest = Rest.substr(1, Rest.size() - 5);
  const std::size_t Dot = Rest.find('.');
  if (Dot == std::string_view::npos || !AllDigits(Rest.substr(0, Dot)) || !AllDigits(Rest.substr(Dot + 1))) return 0;
  const long long Pid = std::stoll(std::string(Rest.substr(0, Dot)));
  return Pid > 0 && Pid < (1ll << 31) ? static_cast<int>(Pid) : 0;
}

// A *.msg message written under its temporary name: "<N>.msg.<pid>.<n>.tmp",
// whose writer's process id *Pid receives, or the "<N>.msg.tmp" of earlier
// releases (*Pid 0).
bool IsMsgTemp(std::string_view Name, int* Pid) {
  *Pid = 0;
  const std::size_t Dot = Name.find('.');
  if (Dot == std::string_view::npos || !AllDigits(Name.substr(0, Dot))) return false;
  const std::string Up = UpStr(Name.substr(Dot)).str();
  if (Up == ".MSG.TMP") return true;
  if (Up.size() < 4 || Up.compare(0, 4, ".MSG") != 0) return false;
  // ".msg.<pid>.<n>.tmp" has the form of a replace's name for the base "msg".
  *Pid = ReplaceTempPid("." + std::string(Name.substr(Dot + 1)), Name.substr(Dot + 1, 3));
  return *Pid != 0;
}

// The type character of Area's base, 0 for none.
char TypeOfArea(const tAreaConfig& Config, tAreaHandle Area) {
  const tBaseKind* Kind = Config.AreaKind(Area);
  return Kind != nullptr ? Kind->Letter : 0;
}

// A path as the erase check compares paths: its host path (drive mapped or
// dropped, '\' as '/') cut into its folder names, each upper-cased as the
// tool matches names, empty ones and "." left out.
struct tPathParts {
  bool Absolute = false;
  bool GoesUp = false;  // a ".." among them: the parts do not say where it leads
  std::vector<std::string> Parts;
};

tPathParts SplitPath(std::string_view DosPath) {
  tPathParts P;
  const std::string Host = HostPath(DosPath);
  P.Absolute = !Host.empty() && Host[0] == '/';
  std::size_t At = 0;
  while (At <= Host.size()) {
    std::size_t Slash = Host.find('/', At);
    if (Slash == std::string::npos) Slash = Host.size();
    const std::string_view Part = std::string_view(Host).substr(At, Slash - At);
    if (Part == "..") P.GoesUp = true;
    if (!Part.empty() && Part != ".") P.Parts.push_back(UpStr(Part).str());
    At = Slash + 1;
  }
  return P;
}

bool SamePath(const tPathParts& A, const tPathParts& B) { return A.Absolute == B.Absolute && A.Parts == B.Parts; }

// Whether the base at Path lies in Folder or below it. The root never counts,
// so that a base there does not open the whole disk; the current folder only
// for a base directly in it.
bool LiesIn(const tPathParts& Path, const tPathParts& Folder) {
  if (Path.Parts.empty() || Path.Absolute != Folder.Absolute || Path.Parts.size() <= Folder.Parts.size()) return false;
  if (Folder.Parts.empty() && (Folder.Absolute || Path.Parts.size() > 1)) return false;
  for (std::size_t I = 0; I < Folder.Parts.size(); ++I) {
    if (Path.Parts[I] != Folder.Parts[I]) return false;
  }
  return true;
}

}  // namespace

void tApplication::RemoveLeftovers() {
  struct tPlace {
    tShortString Dir;                  // with a trailing separator, or empty
    std::vector<std::string> Bases;    // names whose replace temp files are ours
    bool MsgTemps = false;             // also the temporary names of *.msg messages
  };
  const auto Folder = [](std::string_view Path) { return JustPathName(Path); };
  const auto Name = [](std::string_view Path) {
    const std::string Host = HostPath(Path);
    const std::size_t Slash = Host.rfind('/');
    return Slash == std::string::npos ? Host : Host.substr(Slash + 1);
  };
  std::vector<tPlace> Places;
  Places.push_back({Folder(Options().FastEchoConfig), {Name(Options().FastEchoConfig)}, false});
  // The files the configuration includes: a store of several files puts its
  // new ones beside each.
  for (const tShortString& Other : Config->OtherFiles()) Places.push_back({Folder(Other), {Name(Other)}, false});
  // A flag that counts by its existence is made under a temporary name first.
  if (Config->BusyWhileFlagExists() && !Config->BusyFlagName().empty()) {
    Places.push_back({Folder(Config->BusyFlagName()), {Name(Config->BusyFlagName())}, false});
  }
  Places.push_back({Folder(Options().DataBaseName),
                    {Name(Options().DataBaseName), Name(JournalName()), Name(InPlaceCopyName()),
                     Name(RewriteRecordName()), Name(ConfigSetRecordName()), Name(AreaSeenName(Options()))},
                    false});
  // *.msg bases the jobs write into: the netmail folder and a *.msg scan base,
  // each swept only in a run with a job that opens it. A folder of 200,000
  // netmails takes a while to list, and most runs never look into it; a
  // leftover there waits for the next run that does, harmless meanwhile, as
  // its name is never taken for a message's.
  bool Scans = false;
  bool WritesNetmail = false;
  for (std::size_t I = 0; I < Arguments.size(); ++I) {
    const tShortString Up = UpStr(Arguments[I]);
    if (Up == "/SCAN") Scans = true;
    // The notices of /notifylinks and the AreaFix requests of /unlink and
    // /link go into the netmail folder; the last two take the next argument.
    // So do the requests of the area chores but /echolist; /kill, /killlist
    // and /killidle take the next argument too.
    if (Up == "/NOTIFYLINKS" || Up == "/UNLINKLONELY") WritesNetmail = true;
    if (Up == "/UNLINK" || Up == "/LINK" || Up == "/KILL" || Up == "/KILLLIST" || Up == "/KILLIDLE") {
      WritesNetmail = true;
      ++I;
    }
  }
  const tBaseKind* ScanKind = Options().ScanArea.empty() ? nullptr : KindOfType(Options().ScanArea[0]);
  const bool ScanIsMsgFolder = ScanKind != nullptr && ScanKind->Layout == tBaseLayout::kMsgFolder;
  if (WritesNetmail || (Scans && Options().ScanArea.empty()))
    Places.push_back({AddBackSlash(Config->NetmailPath()), {}, true});
  if (Scans && ScanIsMsgFolder &&
      !(WritesNetmail && SamePath(SplitPath(Options().ScanArea.view().substr(1)), SplitPath(Config->NetmailPath())))) {
    Places.push_back({AddBackSlash(Options().ScanArea.view().substr(1)), {}, true});
  }

  for (const tPlace& P : Places) {
    std::vector<tDirEntry> Entries;
    if (ListDirectory(Context.Env, P.Dir + "*.tmp", &Entries)) continue;
    for (const tDirEntry& E : Entries) {
      if (E.IsDirectory) continue;
      int Pid = 0;
      for (const std::string& Base : P.Bases) {
        if (Pid == 0) Pid = ReplaceTempPid(E.Name, Base);
      }
      const bool Ours = Pid != 0 || (P.MsgTemps && IsMsgTemp(E.Name, &Pid));
      // A name carrying this run's own id is an earlier process's whose id came
      // back (a container, a reboot); the age test below keeps this run's own.
      if (!Ours || (Pid != 0 && Pid != ProcessId(Context.Env) && ProcessExists(Context.Env, Pid))) continue;
      const tShortString Path = P.Dir + E.Name;
      // Only what a run before this one left, and that nobody holds open. The
      // name itself is judged: a symbolic link (never one of ours: temporary
      // files are made exclusively) is left, and nothing is opened through it.
      tHostStatus St;
      if (LinkStatusHostPath(Context.Env, ResolvePath(Context.Env, Path), &St) || !St.IsRegular) continue;
      if (St.ModifySec * 1000000000 + St.ModifyNsec >= State.StartTime) continue;
      if (IsFileLocked(Context.Env, Path, kAccessWrite, kDenyAll)) continue;
      if (Mode.DryRun) {
        Log("would remove [" + Path + "], left by an interrupted run", 1);
        RunLog.Summary().Repairs.push_back("remove [" + Path + "]");
        continue;
      }
      if (RemoveFile(Context.Env, Path)) continue;
      Log("removed [" + Path + "], left by an interrupted run", 1);
    }
  }
}

tShortString tApplication::EraseRefusal(const tRunJournal& J, const tJournalErase& E, bool Damaged,
                                        bool* Settled) const {
  *Settled = false;
  if (Damaged) return "the journal is damaged, so it erases nothing";
  if (J.Version != kJournalVersion) return "a journal of an earlier release does not say whose base it is";
  const tPathParts Path = SplitPath(E.Spec.view().substr(1));
  if (Path.GoesUp) return "its path goes up a folder (\"..\")";
  // The bases of the configuration, and the folders that hold them or that
  // its groups make new bases in.
  std::vector<tPathParts> Folders;
  for (const tAreaHandle Area : Config->Areas()) {
    if (Config->AreaKind(Area) == nullptr) continue;
    tPathParts Base = SplitPath(Config->AreaPath(Area));
    if (SamePath(Path, Base)) {
      *Settled = true;
      return "base [" + E.Spec + "] is in use again, not erased";
    }
    if (Base.GoesUp || Base.Parts.empty()) continue;
    Base.Parts.pop_back();
    Folders.push_back(Base);
  }
  // A stored move shows the folder its base came from, where the bases of
  // areas killed in the same run may still lie.
  for (const tJournalMove& M : J.Moves) {
    const tAreaHandle Area = Config->FindArea(M.Tag);
    if (M.Cancelled || Area == kNoArea || TypeOfArea(*Config, Area) != M.Type ||
        !SamePath(SplitPath(Config->AreaPath(Area)), SplitPath(M.NewPath))) {
      continue;
    }
    tPathParts From = SplitPath(M.OldPath);
    if (From.GoesUp || From.Parts.empty()) continue;
    From.Parts.pop_back();
    Folders.push_back(From);
  }
  for (const tShortString& Group : Config->Groups()) {
    if (Config->GroupKind(Group) == nullptr || Config->GroupPath(Group).empty()) continue;
    const tPathParts Folder = SplitPath(Config->GroupPath(Group));
    if (!Folder.GoesUp) Folders.push_back(Folder);
  }
  // The netmail base is no area's, and never a killed one's.
  const tBaseKind* ScanKind = Options().ScanArea.empty() ? nullptr : KindOfType(Options().ScanArea[0]);
  if (SamePath(Path, SplitPath(Config->NetmailPath())) ||
      (ScanKind != nullptr && SamePath(Path, SplitPath(Options().ScanArea.view().substr(1))))) {
    return "it is the netmail base";
  }
  const tAreaHandle Area = Config->FindArea(E.Tag);
  if (Area != kNoArea && !Config->IsPassThrough(Area)) {
    // Made again (by FastEcho, or /link) since: its old base is no longer the
    // journal's to erase.
    *Settled = true;
    return "area [" + E.Tag + "] is in [" + Options().FastEchoConfig + "] again, its old base [" + E.Spec +
           "] is not erased";
  }
  // A pass-through area keeps its tag; a killed one is listed in the database.
  if (Area == kNoArea && (!State.DataBaseRead || KilledAreas.Find(E.Tag) < 0)) {
    return "area [" + E.Tag + "] is not among the killed areas of [" + Options().DataBaseName + "]";
  }
  for (const tPathParts& Folder : Folders) {
    if (LiesIn(Path, Folder)) return "";
  }
  return "its path lies in no folder that holds bases of [" + Options().FastEchoConfig + "]";
}

void tApplication::RepairFromJournal() {
  const tShortString Name = JournalName();
  if (!PathExists(Context.Env, Name)) {
    Queue.TakeJournal();
    return;
  }
  Log((Mode.DryRun ? "would repair what an interrupted run left, as [" : "repairing what an interrupted run left, as [") +
          Name + "] says...",
      2);
  std::string Bytes;
  if (!IsPlainFile(Context.Env, Name) || ReadWholeFile(Context.Env, Name, kAccessRead + kDenyNone, kJournalMax, &Bytes)) {
    Log("!cannot read journal [" + Name + "]; it is left as it is", 2);
    RunLog.MarkIncomplete();
    return;
  }
  std::vector<int> BadLines;
  const tRunJournal J = DecodeJournal(Bytes, &BadLines);
  // Anything the repair does not take as written keeps the journal as it is,
  // for the sysop to look at; the runs end with 253 until it is removed.
  bool Leave = false;
  for (int Line : BadLines) {
    Log("!line " + IntToStr(Line) + " of journal [" + Name + "] is damaged and ignored", 2);
    Leave = true;
  }
  if (J.CutShort) {
    Log("!journal [" + Name + "] is cut short: its end line is missing", 2);
    Leave = true;
  }

  // Moves, the last first: a base that several moves carried goes back step by step.
  for (std::size_t I = J.Moves.size(); I-- > 0;) {
    const tJournalMove& M = J.Moves[I];
    if (M.Cancelled) continue;
    const tAreaHandle Area = Config->FindArea(M.Tag);
    const tShortString Path = Config->AreaPath(Area);
    const bool AtOld = PathKey(Path) == PathKey(M.OldPath);
    const bool AtNew = PathKey(Path) == PathKey(M.NewPath);
    // Only the two paths of the entry, and only for the area it names: an area
    // removed or given another path (by hand) meanwhile is not touched.
    if (Area == kNoArea || TypeOfArea(*Config, Area) != M.Type || (!AtOld && !AtNew)) {
      Log("!journal entry of area [" + M.Tag + "] left alone: the area is gone or has another base", 2);
      continue;
    }
    if (AtNew) {  // the move was stored: its side files follow, where they have not yet
      Queue.MoveSides(M, true);
      Queue.NoteStoredMove(M);
      continue;
    }
    if (Queue.MoveBaseBack(M.Tag, M.Type, M.NewPath, M.OldPath)) {
      Queue.KeepUnresolvedFirst(M);
    } else {
      Queue.MoveSides(M, false);
    }
  }

  // Erases of bases the stored fastecho.cfg no longer uses, each only where
  // the journal, the configuration and the database all say it was one.
  const bool Damaged = !BadLines.empty() || J.CutShort;
  Queue.TakeJournal();  // an erase that fails stays in the journal, rewritten or left as it is
  for (const tJournalErase& E : J.Erases) {
    bool Settled = false;
    const tShortString Why = EraseRefusal(J, E, Damaged, &Settled);
    if (Settled) {
      Log(Why, 1);
      continue;
    }
    if (!Why.empty()) {
      Log("!line " + IntToStr(E.Line) + " of journal [" + Name + "]: base [" + E.Spec + "] not erased: " + Why, 2);
      Leave = true;
      continue;
    }
    Queue.RepairErase(E);
  }
  if (Leave) {
    Log("!journal [" + Name + "] is left as it is: every run ends with 253 and /rename moves nothing until it is "
            "removed",
        2);
    RunLog.MarkIncomplete();
    Queue.LeaveJournal();
  } else {
    (void)Queue.WriteJournal();  // what is still unsettled, or nothing; it logs its own failure
  }
  Log("done!", 2);
}

}  // namespace torv
