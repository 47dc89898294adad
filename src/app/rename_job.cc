// The /rename job of tApplication: moves the bases of the local areas to the
// paths the RenameAreas pattern gives and records the new paths.
#include "app/application.h"

#include <string_view>

#include "fecfg/base_files.h"
#include "fecfg/fastecho_format.h"
#include "platform/file.h"
#include "template/macro_table.h"
#include "util/paths.h"
#include "util/strings.h"

namespace {

// A new path keeps at most this many characters (the area record's path field
// holds 56 with room to spare).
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

void CutNewPath(tShortString& Path) {
  if (Path.size() > kNewPathMax) Path.resize(kNewPathMax);
}

}  // namespace

void tApplication::Rename() {
  Log("renameing areas...", 2);
  if (!RenameAreas.empty()) {
    tMacroTable Macros;
    int Area = -1;
    for (Config.NextArea(Area, true); !Config.AreaEnd(); Config.NextArea(Area, false)) {
      const tShortString Name = Config.AreaName(Area);
      if (IsAreaExcluded(Name)) continue;
      // Pass-through areas have no base.
      const int Storage = Config.AreaStorage(Area);
      if (Storage == fastecho::kStoragePassThrough) continue;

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
      tShortString Written = RenameAreas;
      Macros.ExpandString(Written);
      Macros.Define("@AreaName", Name, false, mvkData);
      Macros.Define("@AreaPath", AreaPath, false, mvkData);
      tShortString NewPath = RenameAreas;
      Macros.ExpandString(NewPath);
      CutNewPath(NewPath);

      const tShortString OldPath = Config.AreaPath(Area);
      if (UpStr(NewPath) == UpStr(OldPath)) continue;
      Log(".renameing base from [" + OldPath + "] to [" + NewPath + "]...", 0);
      // Hudson and unknown codes have no base named by the path (a bare path
      // would be taken for a *.msg directory); without an old path the base
      // spec would name the current directory's files; a ".." the area values
      // added would leave the tree the pattern names.
      if (Storage < 1 || Storage > 3 || OldPath.empty() || ParentSteps(NewPath) > ParentSteps(Written)) {
        Log("!cannot rename base of area [" + Name + "]", 2);
        continue;
      }
      const tShortString OldSpec = AreaBaseSpec(Storage, OldPath);
      const tShortString NewSpec = AreaBaseSpec(Storage, NewPath);
      if (IsBaseLocked(OldSpec, kAccessWrite, kDenyAll)) {
        Log("!base of area [" + Name + "] locked", 2);
        continue;
      }
      // RenameBase refuses a destination that already holds a base.
      if (RenameBase(OldSpec, NewSpec) != 0) {
        Log("!cannot rename base of area [" + Name + "]", 2);
        continue;
      }
      Log(".base of area [" + Name + "] renamed!", 1);
      Config.SetAreaPath(NewPath, Area);
      ConfigChanged = true;
    }
  }
  Log("done!", 2);
}
