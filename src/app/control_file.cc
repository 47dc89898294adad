// Reading torv.ctl into the option fields of tApplication, creating the log,
// and reporting the lines that were not understood.
#include "app/application.h"

#include <vector>

#include "app/ctl_mistakes.h"
#include "app/ctl_parser.h"
#include "app/product.h"
#include "msgbase/message.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

namespace {

const tCharSet kBlanks(" \t");
const tCharSet kQuotes("\"");
const tCharSet kBar("|");
constexpr std::string_view kDefaultLogName = "toRV.log";

// "Yes" -> 1, "No" -> 0, anything else -> -1, ignoring case.
int YesNo(std::string_view V) {
  tShortString Up = UpStr(V);
  if (Up == "YES") return 1;
  if (Up == "NO") return 0;
  return -1;
}

tShortString Unquote(std::string_view V) { return Trim(Trim(V, kBlanks), kQuotes); }

}  // namespace

bool tApplication::ReadControlFile(const tShortString& Path) {
  tCtlParser P;
  P.AddStandardKeywords();
  if (P.ReadFile(Path)) {
    CheckStop();  // a stop request ends the reading of a long line
    return true;
  }

  FastEchoConfig = P.First(ckFastEchoConfig);
  for (int I = 0; I < P.ValueCount(ckFromName); ++I) FromNames.Insert(UpStr(P.Value(ckFromName, I)));
  for (int I = 0; I < P.ValueCount(ckFromAddr); ++I) FromAddrs.Insert(StripZeroPoint(P.Value(ckFromAddr, I)));
  for (int I = 0; I < P.ValueCount(ckToName); ++I) ToNames.Insert(UpStr(P.Value(ckToName, I)));
  for (int I = 0; I < P.ValueCount(ckToAddr); ++I) ToAddrs.Insert(StripZeroPoint(P.Value(ckToAddr, I)));
  for (int I = 0; I < P.ValueCount(ckSubject); ++I) Subjects.Insert(UpStr(P.Value(ckSubject, I)));
  for (int I = 0; I < P.ValueCount(ckMatchStr); ++I) {
    // Pattern and template always go in pairs, also when one of them is empty.
    tShortString V = P.Value(ckMatchStr, I);
    MatchPatterns.push_back(Unquote(ExtractWord(1, V, kBar)));
    MatchTemplates.push_back(Unquote(ExtractWord(2, V, kBar)));
  }
  for (int I = 0; I < P.ValueCount(ckStopScanAfter); ++I) StopScanAfter.Insert(UpStr(P.Value(ckStopScanAfter, I)));
  if (int B = YesNo(P.First(ckRemoveBase)); B >= 0) RemoveBase = B == 1;

  // Before any path is used, the log's included. A wrong line maps nothing
  // (it is reported below, and the run ends).
  ClearDriveMap();
  for (int I = 0; I < P.ValueCount(ckDriveMap); ++I) {
    const tDriveMapLine D = ParseDriveMap(P.Value(ckDriveMap, I));
    if (D.Mistake.empty()) (void)MapDrive(D.Letter, D.Folder.view());
  }

  tShortString LogFile = P.First(ckLogName);
  if (LogFile.empty()) LogFile = kDefaultLogName;
  tShortString Mode = UpStr(P.First(ckLog));
  const bool Logged = Mode == "DEBUG" || Mode == "NORMAL" || Mode == "CALM";
  if (Logged) LogName = LogFile;
  // A check writes to the console alone: it must not be refused, nor leave
  // anything, where the log cannot be written.
  if (Logged && !CheckOnly) {
    tLogMode M = Mode == "DEBUG" ? lmDebug : Mode == "NORMAL" ? lmNormal : lmCalm;
    Logger = std::make_unique<tLog>(LogFile, kShortName, M);
    if (DryRun) Logger->WriteFileOnly(kDryRunNote, 2);  // the console has shown it
  }

  ScanArea = P.First(ckScanArea);
  tShortString Ksm = UpStr(P.First(ckKillScannedMsg));
  KillScannedMsg = Ksm == "YES" ? ksmYes : Ksm == "VALID" ? ksmValid : ksmNo;
  if (int B = YesNo(P.First(ckEchoMailOnly)); B >= 0) EchoMailOnly = B == 1;
  IncludeGroups = UpStr(P.First(ckIncludeGroups));
  if (IncludeGroups.empty()) IncludeGroups = "*";
  ExcludeGroups = UpStr(P.First(ckExcludeGroups));
  for (int I = 0; I < P.ValueCount(ckExcludeArea); ++I) ExcludeAreas.Insert(UpStr(P.Value(ckExcludeArea, I)));
  RenameAreas = P.First(ckRenameAreas);
  // WriteLongNames is read but changes nothing.
  CreateFlag = P.First(ckCreateFlag);
  if (tShortString Db = P.First(ckTorvDataBase); !Db.empty()) DataBaseName = Db;
  if (tShortString Deny = P.First(ckDenyCreateTime); !Deny.empty()) DenyCreateTime = StrToInt(Deny);
  NotifyTemplate = P.First(ckNotifyTemplate);
  NotifyAreaTemplate = P.First(ckNotifyAreaTemplate);
  NotifyArea = P.First(ckNotifyArea);

  // A database named without a directory lies beside the executable.
  if (JustPathName(DataBaseName).empty()) DataBaseName = ExecutableDirectory() + DataBaseName;

  // A mistake ends the run before anything is taken or changed, so there is
  // no pause to stop it in: the lines say what to mend.
  const std::vector<tCtlMistake> Mistakes = FindCtlMistakes(P);
  ControlFileMistakes = static_cast<int>(Mistakes.size());
  if (!Mistakes.empty()) ConsoleWrite("\r\n");
  for (const tCtlMistake& M : Mistakes) {
    Log("wrong line [#" + IntToStr(M.Line.No) + "] in [" + Path + "]", 2);
    Log("  " + M.Line.Text, 2);
    Log("  " + M.What, 2);
  }
  return false;
}

}  // namespace torv
