// tOptions: every option of a run as torv.ctl sets it, read once and not
// changed after; and kKeywords, the one table of torv.ctl's keywords, from
// which the reader learns its keywords, the mistakes their kinds of value, and
// the manual test the line each one has in torv.ctl(5).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/log.h"
#include "app/string_lists.h"
#include "areas/chosen_areas.h"
#include "util/short_string.h"

namespace torv {

class tCtlParser;

enum tKillScannedMsg : std::uint8_t { ksmYes = 0, ksmNo = 1, ksmValid = 2 };

// Positions of the keywords in kKeywords and in the reader's table.
enum tCtlKeyword : int {
  ckFastEchoConfig,
  ckFidoConfig,
  ckCrashmailConfig,
  ckFromName,
  ckFromAddr,
  ckToName,
  ckToAddr,
  ckSubject,
  ckMatchStr,
  ckStopScanAfter,
  ckRemoveBase,
  ckLogName,
  ckLog,
  ckScanArea,
  ckKillScannedMsg,
  ckEchoMailOnly,
  ckIncludeGroups,
  ckExcludeGroups,
  ckExcludeArea,
  ckRenameAreas,
  ckWriteLongNames,
  ckCreateFlag,
  ckTorvDataBase,
  ckDenyCreateTime,
  ckNotifyTemplate,
  ckNotifyAreaTemplate,
  ckNotifyArea,
  ckDriveMap,
  ckLonelyDays,
  ckEchoList,
  ckEchoListMaxAge,
  ckMaxKills,
  ckKeywordCount
};

// What a keyword's value is.
enum tOptionKind : std::uint8_t {
  okPath,      // a path or base spec, kept as written
  okText,      // a text, upper-cased
  okAddress,   // an address, its zero point dropped
  okTag,       // an area tag, kept as written
  okPattern,   // a regular expression, upper-cased
  okMatch,     // a pattern|template pair
  okWords,     // one of Words (an enumeration; Yes / No among them)
  okNumber,    // a number of seconds
  okDriveMap,  // a drive letter and a Linux folder
  okCount,     // a whole number, 0 or more (days, areas)
  okEchoList,  // an uplink's address and the file of its list of areas
};

struct tKeywordInfo {
  std::string_view Keyword;
  tOptionKind Kind;
  bool All;  // every value counts, in file order; otherwise only the first
  // The value used when the keyword is absent, as the manual says it (empty
  // where no value written does the same as none: MaxKills, which /scan
  // heeds only when it is written).
  std::string_view Default;
  // For okWords: the words taken, upper-cased (empty entries unused), and how
  // a mistake says them.
  std::array<std::string_view, 3> Words;
  std::string_view Said;
  // The keyword's item line in torv.ctl(5).
  std::string_view ManualLine;
};

extern const tKeywordInfo kKeywords[ckKeywordCount];

// A good DriveMap line.
struct tDriveMapping {
  char Letter = 0;
  tShortString Folder;
  bool operator==(const tDriveMapping&) const = default;
};

// A good EchoList line: the uplink (a FromAddr) and the file listing the
// areas it carries.
struct tEchoListOption {
  tShortString Addr;
  tShortString File;
  bool operator==(const tEchoListOption&) const = default;
};

struct tOptions {
  // The tosser's configuration: its main file and its format (the first of
  // FastEchoConfig, FidoConfig and CrashmailConfig torv.ctl names).
  tShortString FastEchoConfig;
  tConfigFormat ConfigFormat = tConfigFormat::kFastEcho;
  tSortedStringList FromNames;
  tSortedStringList FromAddrs;
  tSortedStringList ToNames;
  tSortedStringList ToAddrs;
  tSortedStringList Subjects;
  // MatchStr: pattern I and template I belong together.
  tStringList MatchPatterns;
  tStringList MatchTemplates;
  tSortedStringList StopScanAfter;
  bool RemoveBase = false;
  // The log file torv.ctl asks for; empty when it asks for none.
  tShortString LogName;
  tLogMode LogMode = lmNormal;
  tShortString ScanArea;
  tKillScannedMsg KillScannedMsg = ksmNo;
  bool EchoMailOnly = true;
  tShortString IncludeGroups = "*";
  tShortString ExcludeGroups;
  tSortedStringList ExcludeAreas;
  tShortString RenameAreas;
  tShortString CreateFlag;
  tShortString DataBaseName = "TORV.dat";
  std::int32_t DenyCreateTime = 666;
  tShortString NotifyTemplate;
  tShortString NotifyAreaTemplate;
  tShortString NotifyArea;
  // The good DriveMap lines, in file order.
  std::vector<tDriveMapping> DriveMaps;
  // The area chores (/unlinklonely, /killidle, /echolist, /kill, /killlist).
  std::int32_t LonelyDays = 3;
  std::vector<tEchoListOption> EchoLists;  // in file order
  std::int32_t EchoListMaxAge = 30;        // days
  std::int32_t MaxKills = 20;              // 0: no limit
  bool MaxKillsSet = false;                // torv.ctl has a MaxKills line: /scan counts too
  bool operator==(const tOptions&) const = default;
};

// The keywords that name the tosser's configuration, with its format.
struct tConfigKeyword {
  tCtlKeyword Keyword;
  tConfigFormat Format;
};
inline constexpr tConfigKeyword kConfigKeywords[] = {
    {ckFastEchoConfig, tConfigFormat::kFastEcho},
    {ckFidoConfig, tConfigFormat::kFidoConfig},
    {ckCrashmailConfig, tConfigFormat::kCrashmail},
};

// The options of the file P has read. A database named without a folder lies
// in ExecutableDir (which ends with a separator, or is empty).
tOptions ReadOptions(const tCtlParser& P, const tShortString& ExecutableDir);

// An EchoList value, "ADDRESS FILE" (the file may be quoted): the address
// with its zero point dropped and the file; an empty file when there is none.
tEchoListOption ParseEchoList(std::string_view Value);

}  // namespace torv
