// The /check run of tApplication: reads what a run reads (torv.ctl,
// fastecho.cfg, the area database, the journal, the templates) and shows every
// path of the configuration with the host path behind it and whether the jobs
// can write there. It changes nothing: no busy flag, no log file, no store, no
// repair, no sweep. Its exit code is the one a run would end with.
#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/application.h"
#include "app/jobs.h"
#include "app/area_database_format.h"
#include "app/host_path_note.h"
#include "app/notice_steps.h"
#include "app/run_journal.h"
#include "msgbase/base_kinds.h"
#include "msgbase/message.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "template/macro_table.h"
#include "template/template.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/stream.h"
#include "util/strings.h"

namespace torv {

namespace {

// Areas named one by one in a summary of many; the rest are counted.
constexpr std::size_t kListed = 5;
// Larger than any journal this tool writes (a line per base).
constexpr std::size_t kJournalMax = 64u << 20;
// The order in which a run meets the failures, and so the code it ends with:
// the control file, fastecho.cfg, the database, a notification job's input,
// then what it could not write.
constexpr std::array<int, 5> kCodeOrder = {251, 254, 252, 255, kExitIncomplete};

// What a run meets at a folder it makes files in.
struct tPlace {
  // Independent of Missing: {false, true} is a place a run will make, {true, true} one it cannot
  // make.
  bool Problem = false;
  bool Missing = false;  // not there yet; a run makes it
  // A predicate without its subject, such as "is a writable folder", so that callers can put their
  // own words in front.
  tShortString Said;
};

// The folder part of a host path, without its trailing '/' ("/" for the root).
std::string HostFolderOf(const std::string& Host) {
  // "/srv/flag" gives "/srv", "/flag" gives "/", and "flag", which has no slash, gives ".".
  const std::size_t Slash = Host.find_last_of('/');
  if (Slash == std::string::npos) return ".";
  if (Slash == 0) return "/";
  return Host.substr(0, Slash);
}

// Needed before HostFolderOf, which would turn "/a/b/" into "/a/b" instead of "/a". The size test
// keeps the root as "/".
std::string WithoutTrailingSlash(std::string Host) {
  while (Host.size() > 1 && Host.back() == '/') Host.pop_back();
  return Host;
}

// The host folder Dir: there and writable, or made by a run (which creates
// the missing folders, so the nearest one that exists must take them).
tPlace FolderPlace(tEnv& Env, const std::string& Dir) {
  std::string Up = WithoutTrailingSlash(Dir);
  tHostStatus St;
  // StatHostPath returns true on failure, so this branch handles a path that exists.
  if (!StatHostPath(Env, Up, &St)) {
    if (!St.IsDirectory) return {true, false, "is not a folder"};
    if (!IsWritable(Env, Up)) return {true, false, "is a folder that cannot be written"};
    return {false, false, "is a writable folder"};
  }
  // Climbs one level a round until an ancestor exists, and that one decides. For /srv/a/b with
  // only /srv there, /srv/a fails and /srv is tested. HostFolderOf ends at "/" or ".", which stops
  // the loop.
  while (Up != "/" && Up != ".") {
    Up = HostFolderOf(Up);
    if (StatHostPath(Env, Up, &St)) continue;
    if (!St.IsDirectory) return {true, true, "does not exist and cannot be made: [" + tShortString(Up) + "] is no folder"};
    if (!IsWritable(Env, Up)) {
      return {true, true, "does not exist and cannot be made: [" + tShortString(Up) + "] cannot be written"};
    }
    return {false, true, "does not exist; a run makes it"};
  }
  // Reached when not even "/" or "." could be examined, so there is no ancestor to name.
  return {true, true, "does not exist"};
}

// A file a run creates or truncates (the busy flag, CreateFlag).
tPlace NewFilePlace(tEnv& Env, std::string_view Name) {
  const std::string Host = HostPathTried(Env, Name);
  tHostStatus St;
  if (!StatHostPath(Env, Host, &St)) {
    if (St.IsDirectory) return {true, false, "is a folder, not a file"};
    if (!IsWritable(Env, Host)) return {true, false, "exists and cannot be written"};
    return {false, false, "exists and can be written"};
  }
  tPlace Folder = FolderPlace(Env, HostFolderOf(Host));
  Folder.Said = "does not exist; its folder " + Folder.Said;
  // Here Missing speaks of the file, so it is set even when the folder exists. Flags relies on
  // this to leave out its lock test for a flag that is not there.
  Folder.Missing = true;
  return Folder;
}

// A file a run replaces whole (fastecho.cfg, the database): atomically through
// its folder, else in place.
tPlace RewritePlace(tEnv& Env, std::string_view Name) {
  const std::string Host = HostPathTried(Env, Name);
  // The folder is judged even for a file that exists, because an atomic replacement needs a
  // writable folder rather than a writable file.
  const tPlace Folder = FolderPlace(Env, HostFolderOf(Host));
  tHostStatus St;
  if (StatHostPath(Env, Host, &St)) {
    tPlace P = Folder;
    P.Said = "does not exist; its folder " + Folder.Said;
    P.Missing = true;
    return P;
  }
  if (St.IsDirectory) return {true, false, "is a folder, not a file"};
  // The file's own write permission is not asked for here; it counts only in the next test, when
  // the folder refuses and the file must be rewritten in place.
  if (!Folder.Problem) return {false, false, "can be replaced"};
  if (IsWritable(Env, Host)) return {false, false, "can be written in place only: its folder cannot be written"};
  return {true, false, "cannot be written, nor can its folder"};
}

// One is used for exactly 1, so zero reads as "0 areas".
tShortString Plural(std::size_t N, std::string_view One, std::string_view Many) {
  return IntToStr(static_cast<std::int64_t>(N)) + " " + (N == 1 ? One : Many);
}

// Holds the findings of one check. The member functions report through Say, Note or Problem and
// carry on after a bad finding; Problem alone records an exit code, from which Run picks one at
// the end.
class tCheckRun {
 public:
  explicit tCheckRun(tApplication& App) : App(App), Env(App.Jobs().Env) {}
  int Run();

 private:
  // "[C:\FE\FASTECHO.CFG] (host path /srv/fido/c/FE/FASTECHO.CFG)".
  tShortString Where(std::string_view Path) const {
    return "[" + tShortString(Path) + "] (host path " + tShortString(HostPathTried(Env, Path)) + ")";
  }
  void Say(const tShortString& Text) { App.Log(Text, 2); }
  // Code must be one of kCodeOrder. Run looks for nothing else, so another value would raise the
  // problem count and still let the check end with 0.
  void Problem(int Code, const tShortString& Text) {
    App.Log("!" + Text, 2);
    ++Problems;
    Codes.push_back(Code);
  }
  // Adds no code, so a check that finds only notes ends with exit code 0.
  void Note(const tShortString& Text) {
    App.Log("?" + Text, 2);
    ++Notes;
  }
  // Says What (a text such as "netmail folder") at Path and what P found.
  void Tell(const tShortString& What, std::string_view Path, const tPlace& P) {
    const tShortString Text = What + " " + Where(Path) + " " + P.Said;
    if (P.Problem) {
      Problem(kExitIncomplete, Text);
    } else {
      Say(Text);
    }
  }

  void ControlFile();
  bool FastEchoConfig();  // false when it does not load
  void DataBase();
  void Journal();
  void LogFile();
  void Template(const tShortString& Job, tShortString Path);
  void Netmail();
  void ScanArea();
  void NotifyArea();
  void Flags();
  void AreaBases();
  void RenameTargets();

  tApplication& App;
  tEnv& Env;  // the platform of the run
  int Problems = 0;
  int Notes = 0;
  // In the order found and perhaps with repeats; Run asks only whether a code is present.
  std::vector<int> Codes;
};

int tCheckRun::Run() {
  ControlFile();
  const bool Loaded = FastEchoConfig();
  DataBase();
  Journal();
  LogFile();
  Template("/notifylinks", App.Options().NotifyTemplate);
  Template("/notifyarea", App.Options().NotifyAreaTemplate);
  // Apart from ScanArea, these checks ask App.Areas() for areas or paths, which it can give only
  // after a successful load.
  if (Loaded) {
    Netmail();
    ScanArea();
    NotifyArea();
    Flags();
    AreaBases();
    RenameTargets();
  }
  int Code = 0;
  // The order of kCodeOrder decides, not the order of the findings. If a template gave 255 and the
  // database 252, the result is 252, since a run meets the database first. The test for 0 keeps
  // the first match.
  for (int C : kCodeOrder) {
    if (Code == 0 && std::find(Codes.begin(), Codes.end(), C) != Codes.end()) Code = C;
  }
  tShortString End = "check done: ";
  End += Problems == 0 ? tShortString("no problems") : Plural(static_cast<std::size_t>(Problems), "problem", "problems");
  if (Notes > 0) End += ", " + Plural(static_cast<std::size_t>(Notes), "note", "notes");
  End += Code == 0 ? tShortString("; a run would find what it needs")
                   : "; a run would end with exit code " + IntToStr(Code);
  Say(End);
  return Code;
}

void tCheckRun::ControlFile() {
  Say("control file " + Where(App.ControlFile()) + " read");
  // Mistakes do not end the check as they would end a run: the remaining checks go on with the
  // options that were read, so one check can show more than the first obstacle.
  if (App.ControlFileMistakes() > 0) {
    Problem(251, Plural(static_cast<std::size_t>(App.ControlFileMistakes()), "mistake", "mistakes") + " in [" +
                     App.ControlFile() + "], shown above; a run stops before its first job");
  } else {
    Say(Plural(App.Options().MatchPatterns.size(), "MatchStr pattern compiles", "MatchStr patterns compile") +
        ", each template using only groups its pattern has; " +
        Plural(App.Options().ExcludeAreas.size(), "ExcludeArea pattern compiles", "ExcludeArea patterns compile"));
  }
  // A letter without a mapping gives an empty folder and is passed over. A mapping to something
  // that is no folder is just a note.
  for (char L = 'A'; L <= 'Z'; ++L) {
    const std::string Folder = DriveFolder(L);
    if (Folder.empty()) continue;
    const tShortString Text = tShortString("DriveMap ") + L + ": maps to [" + Folder + "]";
    if (IsDirectory(Env, Folder)) {
      Say(Text);
    } else {
      Note(Text + ", which is no folder");
    }
  }
}

bool tCheckRun::FastEchoConfig() {
  const tShortString& Cfg = App.Options().FastEchoConfig;
  // Reported as 251, the code for control file mistakes, because the name of fastecho.cfg is a
  // setting of torv.ctl.
  if (Cfg.empty()) {
    Problem(251, NoConfigurationLine(App.ControlFile()));
    return false;
  }
  // A copy left by an interrupted rewrite in place is what a run loads, once
  // it has put the copy back.
  const tShortString Copy = App.InPlaceCopyName();
  // The file to load: fastecho.cfg itself, or its copy when the next run would restore from that
  // first.
  tShortString From = Cfg;
  if (IsPlainFile(Env, Copy)) {
    std::string Old, Now;
    // fastecho.cfg may be missing while its copy exists. Now then stays empty, and NowExists lets
    // LeftByInterruptedRewrite tell that from an empty file.
    const bool NowExists = IsPlainFile(Env, Cfg);
    if (ReadWholeFile(Env, Copy, kAccessRead + kDenyNone, std::string::npos, &Old) ||
        (NowExists && ReadWholeFile(Env, Cfg, kAccessRead + kDenyNone, std::string::npos, &Now))) {
      Problem(254, "cannot read " + Where(Copy) + " and [" + Cfg + "] to restore the one from the other");
      return false;
    }
    if (App.LeftByInterruptedRewrite(Now, NowExists, Old)) {
      Note("copy of fastecho.cfg " + Where(Copy) + " is left by an interrupted rewrite in place; the next run "
           "restores [" + Cfg + "] from it");
      // From here on the check judges the areas and links the next run will work with, not those
      // of the half-written file.
      From = Copy;
    } else {
      // Neither file can be chosen without losing something, so nothing is loaded; the line that
      // follows tells the sysop how to settle it either way.
      Problem(254, "copy of fastecho.cfg " + Where(Copy) + " is left by an interrupted rewrite in place, and [" + Cfg +
                       "] has changed since; a run touches neither and stops");
      Say("to keep [" + Cfg + "] as it is, remove [" + Copy + "]; to go back to the file before the rewrite, put [" +
          Copy + "] in its place");
    }
  } else if (IsPlainFile(Env, App.RewriteRecordName())) {
    Note("[" + App.RewriteRecordName() + "] is left by an interrupted run; the next run removes it");
  }
  // Load returns true on failure. The plain file test comes first, so a folder or a missing file
  // is refused without being opened.
  if (!IsPlainFile(Env, From) || App.Areas().Load(Env, From)) {
    Problem(254, "cannot load [" + Cfg + "]");
    Say(App.WhyNotLoaded(From));
    if (!IsDosPath(From)) Say(App.Areas().FormatName() + " " + Where(From));
    return false;
  }
  if (IsPlainFile(Env, App.ConfigSetRecordName())) {
    Note("[" + App.ConfigSetRecordName() + "] is left by a run killed while it stored several files; the next run "
         "finishes that store");
  }
  // Judges Cfg even when the copy was loaded, since Cfg is the file a run writes. A file that
  // loads but cannot be replaced is a problem, yet the function still returns true and the area
  // checks follow.
  const tPlace P = RewritePlace(Env, Cfg);
  Tell(App.Areas().FormatName(), Cfg, P);
  Say("[" + Cfg + "] loads: " + Plural(App.Areas().AreaCount(), "area", "areas") + ", " +
      Plural(App.Areas().NodeCount(), "link", "links"));
  return true;
}

void tCheckRun::DataBase() {
  const tShortString& Db = App.Options().DataBaseName;
  // A missing database is no fault in itself; it becomes a problem only when its folder could not
  // take a new one.
  if (!FileExists(Env, Db)) {
    const tPlace P = RewritePlace(Env, Db);
    Tell("database", Db, P);
    return;
  }
  const tShortString Invalid = "invalid database [" + Db + "]. you must remove it!";
  // Tested before reading, so that an oversized file gets this explanation and not the general
  // "cannot read" below. A file of exactly 256 MiB still passes.
  if (IsPlainFile(Env, Db) && FileSize(Env, Db) > kDatabaseMax) {
    Problem(252, Invalid);
    Say(Where(Db) + ": it is larger than " + IntToStr(kDatabaseMax >> 20) + " MiB, more than any database of torv holds");
    return;
  }
  std::string Bytes;
  if (!IsPlainFile(Env, Db) ||
      ReadWholeFile(Env, Db, kAccessRead + kDenyNone, static_cast<std::size_t>(kDatabaseMax), &Bytes)) {
    Problem(252, "cannot read database " + Where(Db));
    return;
  }
  // Local lists: the decoded contents serve the counts below and never enter the application's own
  // lists.
  tKilledAreaList Killed;
  tNotifyLists Notify;
  if (const tDatabaseRead Read = DecodeDatabase(Bytes, Killed, Notify); Read != tDatabaseRead::drOk) {
    Problem(252, Invalid);
    Say(Where(Db) + ": " +
        (Read == tDatabaseRead::drBadSignature ? "it does not start with \"toRV\", so it is no database of torv"
                                               : "it is cut short or damaged"));
    return;
  }
  // Sums the entries of the lists, one list per address. Lists of 3 and 2 entries read as "5
  // notices queued for 2 addresses".
  std::size_t Queued = 0;
  for (const tNotifyList& L : Notify.Items()) Queued += L.Count();
  Tell("database", Db, RewritePlace(Env, Db));
  Say("[" + Db + "] reads: " + Plural(Killed.Count(), "killed area", "killed areas") + ", " +
      Plural(Queued, "notice", "notices") + " queued for " + Plural(Notify.Count(), "address", "addresses"));
}

void tCheckRun::Journal() {
  const tShortString Name = App.JournalName();
  // No journal means no interrupted run to settle, so nothing is said. PathExists rather than a
  // plain file test lets a folder of that name reach the problem below.
  if (!PathExists(Env, Name)) return;
  std::string Bytes;
  if (!IsPlainFile(Env, Name) || ReadWholeFile(Env, Name, kAccessRead + kDenyNone, kJournalMax, &Bytes)) {
    Problem(kExitIncomplete, "cannot read journal " + Where(Name) + "; a run leaves it as it is");
    return;
  }
  std::vector<int> BadLines;
  // Damaged lines come back by number in BadLines, and the moves and erases that were decoded are
  // still counted.
  const tRunJournal J = DecodeJournal(Bytes, &BadLines);
  std::size_t Moves = 0;
  for (const tJournalMove& M : J.Moves) {
    // A cancelled move needs no settling, so three moves with one cancelled are told as "2 moves".
    if (!M.Cancelled) ++Moves;
  }
  Note("journal " + Where(Name) + " is pending: an interrupted run left " + Plural(Moves, "move", "moves") + " and " +
       Plural(J.Erases.size(), "erase", "erases") + ", which the next run settles");
  for (std::size_t I = 0; I < BadLines.size(); ++I) {
    // With eight damaged lines, five are named and the rest told as "3 more damaged lines". Only
    // the named ones add to the problem count.
    if (I == kListed) {
      Say("  ... and " + Plural(BadLines.size() - kListed, "more damaged line", "more damaged lines"));
      break;
    }
    Problem(kExitIncomplete, "line " + IntToStr(BadLines[I]) + " of journal [" + Name + "] is damaged");
  }
}

void tCheckRun::LogFile() {
  if (App.Options().LogName.empty()) {
    Say("log: none (torv.ctl asks for none)");
    return;
  }
  // A run goes on without its log, so what is found here is a note; a check
  // itself writes no log.
  const tPlace P = NewFilePlace(Env, App.Options().LogName);
  const tShortString Text = "log " + Where(App.Options().LogName) + " " + P.Said;
  if (P.Problem) {
    Note(Text + "; a run goes on without it");
  } else {
    Say(Text);
  }
}

// Path is taken by value because it is replaced when the template turns up beside the executable;
// the lines after that name the file really used.
void tCheckRun::Template(const tShortString& Job, tShortString Path) {
  if (Path.empty()) {
    // No problem and no exit code: a setup that never runs this job needs no template.
    Say("template of " + Job + ": none set; " + Job + " stops without one");
    return;
  }
  // Found as the job finds it: as written, else beside the executable.
  if (!FileExists(Env, Path)) {
    const tShortString Beside = ExecutableDirectory(Env) + Path;
    if (!FileExists(Env, Beside)) {
      Problem(255, "template of " + Job + " " + Where(Path) + " not found, nor " + Where(Beside));
      return;
    }
    Path = Beside;
  }
  tStream File;
  if (File.Init(Env, Path, kStreamOpen + kAccessRead + kDenyNone, 4096)) {
    Problem(255, "template of " + Job + " " + Where(Path) + " cannot be opened");
    return;
  }
  // Applied to a sample notice in memory: it reads the template and the
  // files it inserts, and writes nothing.
  tTemplate T(Env);
  DefineProductMacros(T);
  T.SetFolder(AddBackSlash(JustPathName(Path)));  // as the jobs do
  std::vector<tShortString> Inserted;
  // Apply notes here the names of the files the template inserts. The vector is local, so it must
  // outlive T's use of it.
  T.InsertedNames = &Inserted;
  tMessage Msg;
  // The notice is built in the form the job would send, echomail for /notifyarea and netmail
  // otherwise, with the first own address as both sender and receiver.
  StartNotice(Env, Msg, App.Areas(), Job == "/notifyarea" ? tOwnMessage::kEchomail : tOwnMessage::kNetmail,
              App.Areas().AkaAddr(0), App.Areas().AkaAddr(0), "Sysop");
  const tAreaEntry Sample{"SAMPLE.AREA", "a sample area", NowUnix(Env)};
  if (T.Apply(std::span(&Sample, 1), &File, &Msg)) {
    Problem(255, "template of " + Job + " " + Where(Path) + " cannot be read as a template");
    return;
  }
  // Tested apart from Apply's result: the template could be read, so an overlong notice counts as
  // kExitIncomplete and not as 255.
  if (T.Overflowed()) {
    Problem(kExitIncomplete, "template of " + Job + " " + Where(Path) + " makes a notice of one area longer than " +
                                 IntToStr(static_cast<std::int64_t>(kMaxMessageText >> 20)) + " MiB");
    return;
  }
  Say("template of " + Job + " " + Where(Path) + " reads");
  std::vector<tShortString> Seen;
  for (const tShortString& Name : Inserted) {
    // A file the template inserts several times is reported once, at its first place.
    if (std::find(Seen.begin(), Seen.end(), Name) != Seen.end()) continue;
    Seen.push_back(Name);
    const tShortString Found = T.InsertPath(Name);
    const tShortString Text = "  file it inserts " + Where(Found);
    if (IsPlainFile(Env, Found)) {
      Say(Text + " exists");
    } else {
      Note(Text + " is not found; the notice says \"[" + Name + "] is not found!\" in its place");
    }
  }
}

void tCheckRun::Netmail() {
  const tShortString Path = App.Areas().NetmailPath();
  if (Path.empty()) {
    Problem(kExitIncomplete, "[" + App.Options().FastEchoConfig + "] names no netmail folder");
    return;
  }
  // The netmail path names the folder itself, so it is judged directly, not through HostFolderOf.
  // A missing folder passes if a run can make it.
  Tell("netmail folder", Path, FolderPlace(Env, WithoutTrailingSlash(HostPathTried(Env, Path))));
}

void tCheckRun::ScanArea() {
  const tShortString& Spec = App.Options().ScanArea;
  if (Spec.empty()) return;  // /scan reads the netmail folder
  const tBaseKind* Kind = KindOfType(Spec[0]);
  // The second test refuses a bare type letter such as "F", which would leave an empty path.
  if (Kind == nullptr || Spec.size() < 2) {
    Problem(kExitIncomplete, "ScanArea [" + Spec + "] is no base (a type letter F, S, J or P, then a path)");
    return;
  }
  const tShortString Path = Spec.view().substr(1);
  const std::string Host = WithoutTrailingSlash(HostPathTried(Env, Path));
  // For a *.msg base the path is the folder that holds the messages; for the other layouts it
  // names files, so their parent folder counts.
  const tPlace P = FolderPlace(Env, Kind->Layout == tBaseLayout::kMsgFolder ? Host : HostFolderOf(Host));
  const tShortString Text = "ScanArea base [" + Spec + "] (host path " + tShortString(Host) + "): its folder " + P.Said;
  // /scan writes there only to delete what it scanned.
  if (P.Problem && App.Options().KillScannedMsg != ksmNo) {
    Problem(kExitIncomplete, Text);
  } else {
    Say(Text);
  }
}

void tCheckRun::NotifyArea() {
  if (App.Options().NotifyArea.empty()) return;
  const tAreaHandle Area = App.Areas().FindArea(App.Options().NotifyArea);
  // An unknown area gives 255, as a bad template does, for it is input of a notification job. A
  // folder that cannot be written gives kExitIncomplete through Tell.
  if (Area == kNoArea) {
    Problem(255, "NotifyArea [" + App.Options().NotifyArea + "] is no area of [" + App.Options().FastEchoConfig + "]");
    return;
  }
  const tBaseKind* Kind = App.Areas().AreaKind(Area);
  if (Kind == nullptr) {
    Problem(255, "NotifyArea [" + App.Options().NotifyArea + "] has no *.msg, Squish or JAM base (" +
                     App.Areas().StorageText(Area) + ")");
    return;
  }
  const tShortString Path = App.Areas().AreaPath(Area);
  const std::string Host = WithoutTrailingSlash(HostPathTried(Env, Path));
  const tPlace P = FolderPlace(Env, Kind->Layout == tBaseLayout::kMsgFolder ? Host : HostFolderOf(Host));
  // P describes the folder, while the line names the base, so its text is wrapped: "has a folder
  // that does not exist; a run makes it".
  Tell("NotifyArea [" + App.Options().NotifyArea + "] base", Path,
       {P.Problem, P.Missing, "has a folder that " + P.Said});
}

void tCheckRun::Flags() {
  const tShortString Flag = App.Areas().BusyFlagName();
  tPlace P = NewFilePlace(Env, Flag);
  // Only a flag that exists and can be written is tested for a holder. A held flag is no problem,
  // because a run waits for it.
  if (!P.Problem && !P.Missing) {
    // Opened to read only, and closed at once: nothing changes.
    P.Said += IsFileLocked(Env, Flag, kAccessRead, kDenyNone) ? "; another process holds it now, a run waits for it"
                                                         : "; no process holds it";
  }
  Tell("busy flag", Flag, P);
  if (!App.Options().CreateFlag.empty())
    Tell("CreateFlag", App.Options().CreateFlag, NewFilePlace(Env, App.Options().CreateFlag));
}

void tCheckRun::AreaBases() {
  // One look per folder: thousands of areas share few folders.
  std::unordered_map<std::string, tPlace> Folders;
  std::vector<std::pair<tAreaHandle, tPlace>> Missing, Blocked;
  std::size_t Local = 0;
  for (const tAreaHandle Area : App.Areas().Areas()) {
    // Areas without a local base have no folder to judge and are left out of the count.
    const tBaseKind* Kind = App.Areas().AreaKind(Area);
    if (Kind == nullptr) continue;
    ++Local;
    const tShortString Path = App.Areas().AreaPath(Area);
    const std::string Host = WithoutTrailingSlash(HostPathTried(Env, Path));
    const std::string Dir = Kind->Layout == tBaseLayout::kMsgFolder ? Host : HostFolderOf(Host);
    // The cache is keyed by host folder, so 2000 areas in one folder cost one look, and its size
    // later gives the number of folders told.
    auto It = Folders.find(Dir);
    if (It == Folders.end()) It = Folders.emplace(Dir, FolderPlace(Env, Dir)).first;
    // Problem is asked first, so a missing folder that cannot be made is listed as blocked and not
    // also among those "not there yet".
    if (It->second.Problem) {
      Blocked.push_back({Area, It->second});
    } else if (It->second.Missing) {
      Missing.push_back({Area, It->second});
    }
  }
  Say("area bases: " + Plural(Local, "area", "areas") + " with a local base, in " +
      Plural(Folders.size(), "folder", "folders") + "; the folder of " + IntToStr(static_cast<std::int64_t>(Missing.size())) +
      " is not there yet, of " + IntToStr(static_cast<std::int64_t>(Blocked.size())) + " cannot be written");
  const auto List = [&](const std::vector<std::pair<tAreaHandle, tPlace>>& Areas, bool Problems) {
    for (std::size_t I = 0; I < Areas.size() && I < kListed; ++I) {
      const tAreaHandle Area = Areas[I].first;
      const tShortString Text =
          "  area [" + App.Areas().AreaTag(Area) + "] " + Where(App.Areas().AreaPath(Area)) + ": folder " + Areas[I].second.Said;
      if (Problems) {
        // Logged directly and not through Problem: the areas were already counted as one problem
        // by the caller, and the examples must not raise the count.
        App.Log("!" + Text, 2);
      } else {
        Say(Text);
      }
    }
    // Twelve areas give five lines and then "7 areas more".
    if (Areas.size() > kListed) Say("  ... and " + Plural(Areas.size() - kListed, "area", "areas") + " more");
  };
  if (!Blocked.empty()) {
    Problem(kExitIncomplete, Plural(Blocked.size(), "area's base folder cannot", "areas' base folders cannot") +
                                 " be written: a kill, /rename or a notice there fails");
    List(Blocked, true);
  }
  if (!Missing.empty()) {
    // A missing folder that can be made is normal for a new area, so all of them together make one
    // note and no exit code.
    Note(Plural(Missing.size(), "area has", "areas have") + " no base folder yet (FastEcho makes it with the first message)");
    List(Missing, false);
  }
}

void tCheckRun::RenameTargets() {
  if (App.Options().RenameAreas.empty()) return;
  tMacroTable Macros(Env);
  std::unordered_map<std::string, tPlace> Folders;
  std::vector<std::pair<tAreaHandle, tShortString>> Blocked;
  // Parallel to Blocked: both are filled in the same step and read by the same index below.
  std::vector<tPlace> BlockedPlaces;
  std::size_t Moving = 0;
  for (const tAreaHandle Area : App.Areas().Areas()) {
    const tBaseKind* Kind = App.Areas().AreaKind(Area);
    // Leaves out what /rename may not touch. IsAreaExcluded can itself log a line about a pattern
    // too costly to match, once for each pattern.
    if (Kind == nullptr || App.Jobs().IsAreaExcluded(App.Areas().AreaTag(Area))) continue;
    tShortString Written;
    const tShortString NewPath = RenameTarget(App.Options(), App.Areas(), Macros, Area, &Written);
    // Host paths are compared in upper case, so a target that differs from the present path in
    // letter case alone counts as already in place.
    if (UpStr(HostPath(NewPath)) == UpStr(HostPath(App.Areas().AreaPath(Area)))) continue;
    ++Moving;
    const std::string Host = WithoutTrailingSlash(HostPathTried(Env, NewPath));
    const std::string Dir = Kind->Layout == tBaseLayout::kMsgFolder ? Host : HostFolderOf(Host);
    // Filled only for bases that would move, so the number of folders told below leaves out the
    // folders of bases that stay.
    auto It = Folders.find(Dir);
    if (It == Folders.end()) It = Folders.emplace(Dir, FolderPlace(Env, Dir)).first;
    if (It->second.Problem) {
      Blocked.push_back({Area, NewPath});
      BlockedPlaces.push_back(It->second);
    }
  }
  Say("RenameAreas [" + App.Options().RenameAreas + "]: /rename would move " + Plural(Moving, "base", "bases") +
      ", into " + Plural(Folders.size(), "folder", "folders"));
  if (Blocked.empty()) return;
  // One problem for all blocked bases together; the lines below are examples and go straight to
  // the log to keep the count right.
  Problem(kExitIncomplete, Plural(Blocked.size(), "base", "bases") + " cannot be moved where RenameAreas puts them");
  for (std::size_t I = 0; I < Blocked.size() && I < kListed; ++I) {
    App.Log("!  area [" + App.Areas().AreaTag(Blocked[I].first) + "] to " + Where(Blocked[I].second) + ": folder " +
                BlockedPlaces[I].Said,
            2);
  }
  if (Blocked.size() > kListed) Say("  ... and " + Plural(Blocked.size() - kListed, "area", "areas") + " more");
}

}  // namespace

void tApplication::Check() {
  const tShortString CtlPath = LocateControlFile();
  ControlPath = CtlPath;
  ConsoleWrite("loading config file...");
  // True means the file could not be read at all. Mistakes inside a readable file do not end up
  // here; they are counted, and tCheckRun reports them with 251.
  if (ReadControlFile(CtlPath)) {
    ConsoleWriteLine("cannot read config [" + CtlPath + "]");
    Abort(255);
  }
  // Left out when there were mistakes.
  if (State.ControlFileMistakes == 0) ConsoleWriteLine(" done!");
  Log("checking; nothing is written, and no log is kept", 2);
  // Created after the control file is read, because its checks take their names and paths from the
  // options.
  tCheckRun R(*this);
  const int Code = R.Run();
  // Not an abort: the check ran to its end and said why.
  if (Code != 0) throw tAbortRun{static_cast<std::uint8_t>(Code)};
}

}  // namespace torv
