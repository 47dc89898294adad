// The keyword table of torv.ctl, and the options read from a parsed file.
#include "app/options.h"

#include "app/ctl_mistakes.h"
#include "app/ctl_parser.h"
#include "msgbase/message.h"
#include "util/paths.h"
#include "util/strings.h"

namespace torv {

namespace {

// Holds the table that describes each torv.ctl keyword and turns the values a tCtlParser has
// collected into one tOptions. ReadOptions starts from the member initializers of tOptions and
// overwrites them as it goes, with small helpers that upper-case, unquote or strip the values
// first. Values that do not fit are passed over here without a message. The order matters in one
// place: FromAddrs has to be filled before the EchoList lines, which are checked against it.
constexpr std::array<std::string_view, 3> kNoWords{};
constexpr std::array<std::string_view, 3> kYesNo{"YES", "NO", ""};
constexpr std::array<std::string_view, 3> kYesNoValid{"YES", "NO", "VALID"};
constexpr std::array<std::string_view, 3> kLogModes{"DEBUG", "NORMAL", "CALM"};

}  // namespace

// Rows stand in the order of tCtlKeyword, since code indexes the table with it, as in
// kKeywords[ckLogName]; a keyword added to one needs its place in the other. ReadOptions takes
// only the defaults of LogName and IncludeGroups from here. Others, such as 666 for
// DenyCreateTime, are repeated as initializers in tOptions, so a changed default has to be changed
// in both.
const tKeywordInfo kKeywords[ckKeywordCount] = {
    {"FastEchoConfig", okPath, false, "", kNoWords, "", ".It Ic FastEchoConfig Ar path"},
    {"FidoConfig", okPath, false, "", kNoWords, "", ".It Ic FidoConfig Ar path"},
    {"CrashmailConfig", okPath, false, "", kNoWords, "", ".It Ic CrashmailConfig Ar path"},
    {"FromName", okText, true, "", kNoWords, "", ".It Ic FromName Ar name"},
    {"FromAddr", okAddress, true, "", kNoWords, "", ".It Ic FromAddr Ar address"},
    {"ToName", okText, true, "", kNoWords, "", ".It Ic ToName Ar name"},
    {"ToAddr", okAddress, true, "", kNoWords, "", ".It Ic ToAddr Ar address"},
    {"Subject", okText, true, "", kNoWords, "", ".It Ic Subject Ar text"},
    {"MatchStr", okMatch, true, "", kNoWords, "", ".It Ic MatchStr Ar pattern Ns | Ns Ar template"},
    {"StopScanAfter", okText, true, "", kNoWords, "", ".It Ic StopScanAfter Ar text"},
    {"RemoveBase", okWords, false, "No", kYesNo, "Yes or No", ".It Ic RemoveBase Li Yes | Li \\&No"},
    {"LogName", okPath, false, "toRV.log", kNoWords, "", ".It Ic LogName Ar path"},
    {"Log", okWords, false, "", kLogModes, "Debug, Normal or Calm", ".It Ic Log Li Debug | Normal | Calm"},
    {"ScanArea", okPath, false, "", kNoWords, "", ".It Ic ScanArea Ar spec"},
    {"KillScannedMsg", okWords, false, "No", kYesNoValid, "Yes, No or Valid",
     ".It Ic KillScannedMsg Li Yes | Valid | \\&No"},
    {"EchoMailOnly", okWords, false, "Yes", kYesNo, "Yes or No", ".It Ic EchoMailOnly Li Yes | Li \\&No"},
    {"IncludeGroups", okText, false, "*", kNoWords, "", ".It Ic IncludeGroups Ar letters"},
    {"ExcludeGroups", okText, false, "", kNoWords, "", ".It Ic ExcludeGroups Ar letters"},
    {"ExcludeArea", okPattern, true, "", kNoWords, "", ".It Ic ExcludeArea Ar pattern"},
    {"RenameAreas", okPath, false, "", kNoWords, "", ".It Ic RenameAreas Ar pattern"},
    {"WriteLongNames", okWords, false, "", kYesNo, "Yes or No", ".It Ic WriteLongNames Li Yes | Li \\&No"},
    {"CreateFlag", okPath, false, "", kNoWords, "", ".It Ic CreateFlag Ar path"},
    {"TorvDataBase", okPath, false, "TORV.dat", kNoWords, "", ".It Ic TorvDataBase Ar path"},
    {"DenyCreateTime", okNumber, false, "666", kNoWords, "", ".It Ic DenyCreateTime Ar seconds"},
    {"NotifyTemplate", okPath, false, "", kNoWords, "", ".It Ic NotifyTemplate Ar path"},
    {"NotifyAreaTemplate", okPath, false, "", kNoWords, "", ".It Ic NotifyAreaTemplate Ar path"},
    {"NotifyArea", okTag, false, "", kNoWords, "", ".It Ic NotifyArea Ar tag"},
    {"DriveMap", okDriveMap, true, "", kNoWords, "", ".It Ic DriveMap Ar letter Ns Li \\&: Ar folder"},
    {"LonelyDays", okCount, false, "3", kNoWords, "", ".It Ic LonelyDays Ar days"},
    {"EchoList", okEchoList, true, "", kNoWords, "", ".It Ic EchoList Ar address file"},
    {"EchoListMaxAge", okCount, false, "30", kNoWords, "", ".It Ic EchoListMaxAge Ar days"},
    {"MaxKills", okCount, false, "", kNoWords, "", ".It Ic MaxKills Ar count"},
};

namespace {

const tCharSet kBlanks(" \t");
const tCharSet kQuotes("\"");
const tCharSet kBar("|");

// "Yes" -> 1, "No" -> 0, anything else -> -1, ignoring case.
int YesNo(std::string_view V) {
  tShortString Up = UpStr(V);
  if (Up == "YES") return 1;
  if (Up == "NO") return 0;
  // Callers test for B >= 0, so an absent or unknown word leaves the option at its initial value.
  return -1;
}

// Blanks go before quotes: the quotes must be outermost to be trimmed, and blanks inside them
// survive.
tShortString Unquote(std::string_view V) { return Trim(Trim(V, kBlanks), kQuotes); }

// The lists hold converted values, so whatever is looked up in one must have gone through the same
// conversion.
void InsertAll(const tCtlParser& P, tCtlKeyword K, tSortedStringList& Into, tShortString (*Convert)(std::string_view)) {
  for (int I = 0; I < P.ValueCount(K); ++I) Into.Insert(Convert(P.Value(K, I)));
}

tShortString Up(std::string_view V) { return UpStr(V); }
tShortString Address(std::string_view V) { return StripZeroPoint(V); }

}  // namespace

tOptions ReadOptions(const tCtlParser& P, const tShortString& ExecutableDir) {
  tOptions O;
  // The configuration named first; naming two is a mistake of the file.
  std::int32_t FirstLine = 0;
  for (const auto& [Keyword, Format] : kConfigKeywords) {
    const std::int32_t Line = P.ValueLine(Keyword, 0).No;
    if (P.ValueCount(Keyword) > 0 && (FirstLine == 0 || Line < FirstLine)) {
      FirstLine = Line;
      O.FastEchoConfig = P.First(Keyword);
      O.ConfigFormat = Format;
    }
  }
  InsertAll(P, ckFromName, O.FromNames, Up);
  InsertAll(P, ckFromAddr, O.FromAddrs, Address);
  InsertAll(P, ckToName, O.ToNames, Up);
  InsertAll(P, ckToAddr, O.ToAddrs, Address);
  InsertAll(P, ckSubject, O.Subjects, Up);
  for (int I = 0; I < P.ValueCount(ckMatchStr); ++I) {
    // Pattern and template always go in pairs, also when one of them is empty.
    tShortString V = P.Value(ckMatchStr, I);
    // The value "AB CD" | "x.tpl" splits at the bar, and Unquote then drops the blanks beside it
    // and the quotes, giving AB CD and x.tpl.
    O.MatchPatterns.push_back(Unquote(ExtractWord(1, V, kBar)));
    O.MatchTemplates.push_back(Unquote(ExtractWord(2, V, kBar)));
  }
  InsertAll(P, ckStopScanAfter, O.StopScanAfter, Up);
  if (int B = YesNo(P.First(ckRemoveBase)); B >= 0) O.RemoveBase = B == 1;

  // A wrong DriveMap line maps nothing (it is reported as a mistake, and the
  // run ends).
  for (int I = 0; I < P.ValueCount(ckDriveMap); ++I) {
    const tDriveMapLine D = ParseDriveMap(P.Value(ckDriveMap, I));
    if (D.Mistake.empty()) O.DriveMaps.push_back({D.Letter, D.Folder});
  }

  tShortString LogFile = P.First(ckLogName);
  if (LogFile.empty()) LogFile = kKeywords[ckLogName].Default;
  const tShortString Mode = UpStr(P.First(ckLog));
  // The Log keyword decides whether there is a log file at all: LogName without a valid Log leaves
  // O.LogName empty, while Log Normal without LogName gives toRV.log.
  if (Mode == "DEBUG" || Mode == "NORMAL" || Mode == "CALM") {
    O.LogName = LogFile;
    O.LogMode = Mode == "DEBUG" ? lmDebug : Mode == "NORMAL" ? lmNormal : lmCalm;
  }

  O.ScanArea = P.First(ckScanArea);
  const tShortString Ksm = UpStr(P.First(ckKillScannedMsg));
  // An absent or unknown word falls to ksmNo, so scanned messages are killed only on an explicit
  // Yes or Valid.
  O.KillScannedMsg = Ksm == "YES" ? ksmYes : Ksm == "VALID" ? ksmValid : ksmNo;
  if (int B = YesNo(P.First(ckEchoMailOnly)); B >= 0) O.EchoMailOnly = B == 1;
  O.IncludeGroups = UpStr(P.First(ckIncludeGroups));
  // The assignment above has already replaced the initial "*", so an absent keyword needs it put
  // back.
  if (O.IncludeGroups.empty()) O.IncludeGroups = kKeywords[ckIncludeGroups].Default;
  O.ExcludeGroups = UpStr(P.First(ckExcludeGroups));
  InsertAll(P, ckExcludeArea, O.ExcludeAreas, Up);
  O.RenameAreas = P.First(ckRenameAreas);
  // WriteLongNames is read but changes nothing.
  O.CreateFlag = P.First(ckCreateFlag);
  // The test keeps the initial TORV.dat when the keyword is absent. The directory is added near
  // the end, so the default gets it too: with ExecutableDir /opt/torv/ it becomes
  // /opt/torv/TORV.dat.
  if (tShortString Db = P.First(ckTorvDataBase); !Db.empty()) O.DataBaseName = Db;
  if (tShortString Deny = P.First(ckDenyCreateTime); !Deny.empty()) O.DenyCreateTime = StrToInt(Deny);
  O.NotifyTemplate = P.First(ckNotifyTemplate);
  O.NotifyAreaTemplate = P.First(ckNotifyAreaTemplate);
  O.NotifyArea = P.First(ckNotifyArea);

  // A wrong value of these is a mistake of the file, and the run ends.
  if (tShortString V = P.First(ckLonelyDays); !V.empty()) O.LonelyDays = StrToInt(V);
  if (tShortString V = P.First(ckEchoListMaxAge); !V.empty()) O.EchoListMaxAge = StrToInt(V);
  if (tShortString V = P.First(ckMaxKills); !V.empty()) {
    O.MaxKills = StrToInt(V);
    // Tells a written MaxKills 20 from the default 20, which the number alone cannot do.
    O.MaxKillsSet = true;
  }
  for (int I = 0; I < P.ValueCount(ckEchoList); ++I) {
    const tEchoListOption E = ParseEchoList(P.Value(ckEchoList, I));
    // Both sides have been through StripZeroPoint, so an uplink matches its FromAddr with or
    // without the zero point. A line with no file, or whose address is no FromAddr, is left out.
    if (!E.File.empty() && O.FromAddrs.Contains(E.Addr)) O.EchoLists.push_back(E);
  }

  // A database named without a directory lies beside the executable.
  if (JustPathName(O.DataBaseName).empty()) O.DataBaseName = ExecutableDir + O.DataBaseName;
  return O;
}

tEchoListOption ParseEchoList(std::string_view Value) {
  tEchoListOption E;
  E.Addr = StripZeroPoint(ExtractWord(1, Value, kBlanks));
  // The file is everything from the second word on, so its name may contain blanks. In 2:5020/20
  // "my list.txt" the second word is at position 11, counted from 1, hence substr(10), and Unquote
  // leaves my list.txt. With no second word File stays empty.
  if (const int At = WordPosition(2, Value, kBlanks); At > 0)
    E.File = Unquote(Value.substr(static_cast<std::size_t>(At - 1)));
  return E;
}

}  // namespace torv
