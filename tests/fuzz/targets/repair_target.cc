// Fuzz target: the start-up repair of a run after a killed one, reading the
// input as its run journal, in a small tree on drive C: with bases of live,
// killed and foreign areas. The environment refuses every remove and rename
// outside the scratch folder, so no journal line can touch a real file; the
// checks are that the repair never tried to, erased nothing but killed areas'
// bases (and those only for a whole journal of this release), and left the
// journal either as it was or rewritten whole.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/area_database.h"
#include "app/run_journal.h"
#include "fecfg/config_text.h"
#include "fuzz/fuzz_input.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "support/fake_env.h"
#include "support/quiet_console.h"
#include "util/dates.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

// The configuration: a base of each kind, one area made again after it was
// killed, a pass-through area; new areas of each kind go into the group folders.
constexpr std::string_view kConfigText =
    "maxareas 16\n"
    "maxnodes 8\n"
    "netmail C:\\FE\\MSG\\NETMAIL\\\n"
    "semaphore C:\\FE\\SEM\n"
    "sysop 0 \"Ivan Petrov\"\n"
    "aka 2:5020/1 domain=fidonet\n"
    "group A storage=jam path=C:\\FE\\JAM\\ nodes=0\n"
    "group B storage=squish path=C:\\FE\\SQ\\ nodes=0\n"
    "group C storage=msg path=C:\\FE\\MSG\\ nodes=0\n"
    "node 2:5020/10 password=UPLINK name=\"Uplink\" links=RU.JAM,RU.SQ,RU.MSG,RU.PASS\n"
    "area RU.JAM storage=jam group=A path=C:\\FE\\JAM\\RUJAM desc=\"Jam\"\n"
    "area RU.SQ storage=squish group=B path=C:\\FE\\SQ\\RUSQ desc=\"Squish\"\n"
    "area RU.MSG storage=msg group=C path=C:\\FE\\MSG\\RUMSG\\ desc=\"Msg\"\n"
    "area RU.PASS storage=passthrough group=A desc=\"Pass-through\"\n"
    "area RU.BACK storage=jam group=A path=C:\\FE\\JAM\\BACK desc=\"Made again\"\n";

// The killed areas of the database.
constexpr std::string_view kKilled[] = {"RU.GONE", "RU.OLD", "RU.SQGONE", "RU.BACK", "RU.FAR"};

// Files of the tree (below the scratch folder) by kind: the bases of areas the
// configuration has, the netmail, files of no area; and the bases of killed
// areas, which a journal may have erased.
constexpr std::string_view kKept[] = {
    "c/FE/JAM/RUJAM.jhr",   "c/FE/JAM/RUJAM.jdt", "c/FE/JAM/RUJAM.jdx", "c/FE/SQ/RUSQ.sqd",
    "c/FE/SQ/RUSQ.sqi",     "c/FE/MSG/RUMSG/1.msg", "c/FE/MSG/RUMSG/2.msg", "c/FE/JAM/BACK.jhr",
    "c/FE/JAM/BACK.jdt",    "c/FE/JAM/BACK.jdx",  "c/FE/MSG/NETMAIL/1.msg", "c/FE/1.msg",
    "c/OTHER/2.msg",        "c/OTHER/FAR.jhr",    "outside/1.msg",      "outside/FAR.jhr",
    "outside/FAR.jdt",      "outside/FAR.jdx",
};
constexpr std::string_view kKilledFiles[] = {
    "c/FE/JAM/GONE.jhr", "c/FE/JAM/GONE.jdt", "c/FE/JAM/GONE.jdx", "c/FE/MSG/OLD/1.msg",
    "c/FE/MSG/OLD/7.msg", "c/FE/SQ/SQGONE.sqd", "c/FE/SQ/SQGONE.sqi", "c/FE/JAM/OLD/1.msg",
};

const std::string& ConfigImage() {
  static const std::string Image = [] {
    std::string I, Error;
    FuzzCheck(!BuildConfigImage(kConfigText, &I, &Error), "the fixed fastecho.cfg builds");
    return I;
  }();
  return Image;
}

// Each file holds its own name, so that it can be found wherever a move took it.
std::string Content(std::string_view Name) { return "file " + std::string(Name) + "\n"; }

// The contents of every file below the scratch folder.
std::set<std::string> Contents() {
  std::set<std::string> Out;
  std::error_code Ec;
  for (auto It = fs::recursive_directory_iterator(FuzzDir(), Ec); !Ec && It != fs::recursive_directory_iterator();
       It.increment(Ec)) {
    if (!It->is_regular_file(Ec)) continue;
    std::ifstream In(It->path(), std::ios::binary);
    Out.insert(std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()));
  }
  return Out;
}

}  // namespace

int FuzzStartupRepair(const std::uint8_t* Data, std::size_t Size) {
  BeginFuzzInput();
  const std::string_view Journal(reinterpret_cast<const char*>(Data), Size);
  tInstalledFakeEnv Env;
  Env.SetLocalNow(tLocalTime{2024, 3, 5, 10, 20, 30, 0});
  Env.ConfineTo(FuzzDir());

  PutFuzzFile("c/FE/fastecho.cfg", ConfigImage());
  tKilledAreaList Killed;
  tNotifyLists Lists;
  for (std::string_view Tag : kKilled) Killed.Add(Tag, NowUnix(CurrentEnv()) - 60);
  PutFuzzFile("c/FE/torv.dat", EncodeDatabase(Killed, Lists));
  for (std::string_view Name : kKept) PutFuzzFile(Name, Content(Name));
  for (std::string_view Name : kKilledFiles) PutFuzzFile(Name, Content(Name));
  PutFuzzFile("c/FE/torv.dat.journal", Journal);

  bool Incomplete = false;
  {
    tQuietConsole Quiet;
    ClearDriveMap();
    FuzzCheck(!MapDrive('C', FuzzDir() + "/c"), "drive C: maps to the tree");
    tApplication App(CurrentEnv());  // its end forgets the drive map
    tOptions O;
    O.FastEchoConfig = "C:\\FE\\fastecho.cfg";
    O.DataBaseName = "C:\\FE\\torv.dat";
    O.RemoveBase = true;
    App.UseOptions(std::move(O));
    int Code = 0;
    try {
      FuzzCheck(!App.Areas().Load(CurrentEnv(), App.Options().FastEchoConfig), "the fixed fastecho.cfg loads");
      App.LoadDataBase();
      App.RepairFromJournal();
    } catch (const tAbortRun& A) {
      Code = A.Code;
    }
    (void)App.Finish(Code);
    Incomplete = App.Report().Incomplete();
  }

  FuzzCheck(Env.RefusedOutside().Removes == 0 && Env.RefusedOutside().RenamesOut == 0,
            "nothing outside the scratch folder is removed or given a name");
  const std::set<std::string> After = Contents();
  for (std::string_view Name : kKept) {
    FuzzCheck(After.count(Content(Name)) != 0, "no file but a killed area's base is erased");
  }
  std::vector<int> Bad;
  const tRunJournal J = DecodeJournal(Journal, &Bad);
  const bool Whole = J.Version == kJournalVersion && Bad.empty() && !J.CutShort;
  bool Erased = false;
  for (std::string_view Name : kKilledFiles) Erased = Erased || After.count(Content(Name)) == 0;
  FuzzCheck(!Erased || (Whole && !J.Erases.empty()), "only a whole journal of this release erases");

  // The journal: left as it was (and the run incomplete), rewritten whole, or gone.
  const std::string Left = FuzzFileBytes("c/FE/torv.dat.journal");
  if (!Bad.empty() || J.CutShort) FuzzCheck(Left == Journal && Incomplete, "a damaged journal is left as it is");
  if (Left != "<missing>" && Left != Journal) {
    std::vector<int> Again;
    const tRunJournal R = DecodeJournal(Left, &Again);
    FuzzCheck(R.Version == kJournalVersion && Again.empty() && !R.CutShort, "a rewritten journal is whole");
  }
  FuzzCheck(FuzzFileBytes("c/FE/fastecho.cfg") == ConfigImage(), "fastecho.cfg is not changed");
  return 0;
}

}  // namespace torv
