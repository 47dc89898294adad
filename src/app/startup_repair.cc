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

// The type character of the base an area of storage code Storage has, 0 for none.
char TypeOfStorage(int Storage) {
  const tBaseKind* Kind = KindOfStorage(Storage);
  return Kind != nullptr ? Kind->Letter : 0;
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
  Places.push_back({Folder(FastEchoConfig), {Name(FastEchoConfig)}, false});
  Places.push_back({Folder(DataBaseName),
                    {Name(DataBaseName), Name(JournalName()), Name(InPlaceCopyName()), Name(RewriteRecordName())},
                    false});
  // *.msg bases the jobs write into: the netmail folder and a *.msg scan base.
  Places.push_back({AddBackSlash(Config.NetmailPath()), {}, true});
  const tBaseKind* ScanKind = ScanArea.empty() ? nullptr : KindOfType(ScanArea[0]);
  if (ScanKind != nullptr && ScanKind->Layout == tBaseLayout::kMsgFolder) {
    Places.push_back({AddBackSlash(ScanArea.view().substr(1)), {}, true});
  }

  for (const tPlace& P : Places) {
    std::vector<tDirEntry> Entries;
    if (ListDirectory(P.Dir + "*.tmp", &Entries)) continue;
    for (const tDirEntry& E : Entries) {
      if (E.IsDirectory) continue;
      int Pid = 0;
      for (const std::string& Base : P.Bases) {
        if (Pid == 0) Pid = ReplaceTempPid(E.Name, Base);
      }
      const bool Ours = Pid != 0 || (P.MsgTemps && IsMsgTemp(E.Name, &Pid));
      // A name carrying this run's own id is an earlier process's whose id came
      // back (a container, a reboot); the age test below keeps this run's own.
      if (!Ours || (Pid != 0 && Pid != ProcessId() && ProcessExists(Pid))) continue;
      const tShortString Path = P.Dir + E.Name;
      // Only what a run before this one left, and that nobody holds open. The
      // name itself is judged: a symbolic link (never one of ours: temporary
      // files are made exclusively) is left, and nothing is opened through it.
      tHostStatus St;
      if (LinkStatusHostPath(ResolvePath(Path), &St) || !St.IsRegular) continue;
      if (St.ModifySec * 1000000000 + St.ModifyNsec >= StartTime) continue;
      if (IsFileLocked(Path, kAccessWrite, kDenyAll)) continue;
      if (DryRun) {
        Log("would remove [" + Path + "], left by an interrupted run", 1);
        Summary.Repairs.push_back("remove [" + Path + "]");
        continue;
      }
      if (RemoveFile(Path)) continue;
      Log("removed [" + Path + "], left by an interrupted run", 1);
    }
  }
}

void tApplication::RepairFromJournal() {
  const tShortString Name = JournalName();
  if (!PathExists(Name)) {
    JournalRead = true;
    return;
  }
  Log((DryRun ? "would repair what an interrupted run left, as [" : "repairing what an interrupted run left, as [") +
          Name + "] says...",
      2);
  std::string Bytes;
  if (!IsPlainFile(Name) || ReadWholeFile(Name, kAccessRead + kDenyNone, kJournalMax, &Bytes)) {
    Log("!cannot read journal [" + Name + "]; it is left as it is", 2);
    Incomplete = true;
    return;
  }
  std::vector<int> BadLines;
  const tRunJournal J = DecodeJournal(Bytes, &BadLines);
  JournalRead = true;
  for (int Line : BadLines) {
    Log("!line " + IntToStr(Line) + " of journal [" + Name + "] is damaged and ignored", 2);
    Incomplete = true;
  }

  // Moves, the last first: a base that several moves carried goes back step by step.
  for (std::size_t I = J.Moves.size(); I-- > 0;) {
    const tJournalMove& M = J.Moves[I];
    if (M.Cancelled) continue;
    const int Area = Config.FindArea(M.Tag);
    const tShortString Path = Config.AreaPath(Area);
    const bool AtOld = PathKey(Path) == PathKey(M.OldPath);
    const bool AtNew = PathKey(Path) == PathKey(M.NewPath);
    // Only the two paths of the entry, and only for the area it names: an area
    // removed or given another path (by hand) meanwhile is not touched.
    if (Area < 0 || TypeOfStorage(Config.AreaStorage(Area)) != M.Type || (!AtOld && !AtNew)) {
      Log("!journal entry of area [" + M.Tag + "] left alone: the area is gone or has another base", 2);
      continue;
    }
    if (AtNew) continue;  // the move was stored
    if (MoveBaseBack(M.Tag, M.Type, M.NewPath, M.OldPath)) Unresolved.insert(Unresolved.begin(), M);
  }

  // Erases of areas the stored fastecho.cfg no longer lists.
  const std::unordered_set<std::string> InUse = LocalBasePaths();
  for (const tShortString& Spec : J.Erases) {
    if (InUse.count(PathKey(Spec.view().substr(1))) != 0) {
      Log("base [" + Spec + "] is in use again, not erased", 1);
      continue;
    }
    if (DryRun) {
      Log("!would erase base [" + Spec + "] of a killed area", 2);
      Summary.Repairs.push_back("erase base [" + Spec + "] of a killed area");
      continue;
    }
    Log("!erasing base [" + Spec + "] of a killed area", 2);
    EraseBaseFiles(Spec);  // one that fails again stays in the journal
  }
  (void)WriteJournal();  // what is still unsettled, or nothing; it logs its own failure
  Log("done!", 2);
}

}  // namespace torv
