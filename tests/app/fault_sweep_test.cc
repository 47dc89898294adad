// A fault sweep through whole runs in the test process. A clean run of one job
// list (/notifylinks and /notifyarea sending the notices an earlier run queued,
// /scan killing areas with RemoveBase and KillScannedMsg, /rename of JAM,
// Squish and *.msg bases, an /unlink that erases a base and one that asks
// AreaFix) counts the writes, syncs and renames it makes; then, on a fresh copy
// of the tree each time, the Nth call of one kind fails once, for every N up to
// that count and every kind (a few dozen each, so all are swept, none sampled).
// After the faulted run the exit code is a documented one, the files on disk
// agree with the fastecho.cfg on disk, nothing the run was not asked to touch
// has changed and no notice is lost; a clean run then repairs what the journal
// says, and one more changes nothing. A second sweep does the same for the
// deletes in a Squish and in a JAM scan base.
//
// Each faulted run is then followed by a power cut on a file system that
// commits each folder on its own (tFakeEnv::PowerCut: every name change whose
// folders were not synced after it is undone), and the same holds; a folder
// sync that fails is swept as well.
//
// A failed sync leaves the bytes in place here, so what it hit counts as not
// durable: a notice in that file is not taken as sent, and a new file whose
// sync failed must never take the place of the one it was to replace. A base
// moves with its last-read and private files or not at all: none stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/area_database.h"
#include "fecfg/fastecho_config.h"
#include "msgbase/msg_base.h"
#include "platform/console.h"
#include "platform/env.h"
#include "support/base_invariants.h"
#include "support/big_tree.h"
#include "support/fake_env.h"
#include "support/quiet_console.h"
#include "support/job_tree.h"
#include "support/read_back.h"
#include "support/scratch_dir.h"

namespace torv {

namespace {

namespace fs = std::filesystem;

constexpr int kAreas = 12;
constexpr int kReplies = 2;     // each kills one area: 2 and 5, *.msg areas (8 and 11 stay)
constexpr int kNotifyArea = 0;  // a JAM area, not killed
constexpr int kPassOn = 4;      // two links: /unlink makes it pass-through and erases its base
constexpr int kAskUplink = 7;   // one link: /unlink writes an AreaFix request
constexpr char kDownlink[] = "2:5020/20";
constexpr char kOwnAddr[] = "2:5020/1@fidonet";  // the queue /notifyarea posts
const std::vector<std::string> kEarlierKills = {"RU.GONE1", "RU.GONE2"};

// Every file of the tree but the log, by path below the tree.
using tSnapshot = std::map<std::string, std::string>;

tSnapshot Snapshot(const std::string& Dir) {
  tSnapshot S;
  for (const auto& E : fs::recursive_directory_iterator(Dir)) {
    if (!E.is_regular_file()) continue;
    const std::string Rel = fs::relative(E.path(), Dir).string();
    if (Rel != "torv.log") S[Rel] = GetFile(E.path().string());
  }
  return S;
}

// Whether some file of the tree at Dir carries the mark of a failed sync.
bool TreeHoldsUnsynced(const std::string& Dir) {
  for (const auto& E : fs::recursive_directory_iterator(Dir)) {
    char Value[4];
    if (E.is_regular_file() && getxattr(E.path().c_str(), tFakeEnv::kUnsyncedMark, Value, sizeof Value) >= 0) {
      return true;
    }
  }
  return false;
}

bool StartsWith(const std::string& S, const std::string& Prefix) { return S.compare(0, Prefix.size(), Prefix) == 0; }
bool EndsWith(const std::string& S, const std::string& Suffix) {
  return S.size() >= Suffix.size() && S.compare(S.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}

// What the names of the files of a base of storage code Storage at the DOS
// path Path start with, below the tree.
std::string FilePrefix(const std::string& Path, int Storage) {
  std::string Host = HostOf(Path);
  if (Storage != 1) return Host + ".";
  if (Host.empty() || Host.back() != '/') Host += '/';
  return Host;
}

std::string OldPath(int I) { return "old\\a" + std::to_string(I) + (tBigTree::StorageOf(I) == 1 ? "\\" : ""); }
std::string NewPath(int I) { return "new\\" + tBigTree::Tag(I).replace(2, 1, "\\"); }

// The files of S whose names start with Prefix, by the rest of their names.
tSnapshot FilesAt(const tSnapshot& S, const std::string& Prefix) {
  tSnapshot Files;
  for (auto It = S.lower_bound(Prefix); It != S.end() && StartsWith(It->first, Prefix); ++It) {
    Files[It->first.substr(Prefix.size())] = It->second;
  }
  return Files;
}

// Whether Name (below the prefix of a base of storage code Storage) is a file
// the base needs: a message of a *.msg folder, the data or index of Squish, the
// header, text or index of JAM. The others are its last-read and private files.
bool IsRequiredFile(const std::string& Name, int Storage) {
  switch (Storage) {
    case 1: return EndsWith(Name, ".msg");
    case 2: return Name == "sqd" || Name == "sqi";
    default: return Name == "jhr" || Name == "jdt" || Name == "jdx";
  }
}

bool HoldsBase(const tSnapshot& Files, int Storage) {
  for (const auto& [Name, Bytes] : Files) {
    if (IsRequiredFile(Name, Storage)) return true;
  }
  return false;
}

// The line a notice lists an area with (see the templates below).
std::string NoticeLine(const std::string& Tag) { return "* " + Tag + "\r"; }

// What a run did: its exit code, its calls, the file its fault hit and, for a
// sync, whether that file carries the mark.
struct tRunDone {
  int Code = -1;
  int Undone = 0;  // the name changes the power cut after the run undid
  tFakeEnv::tCalls Calls;
  std::string FiredOn;
  bool UnsyncedMarked = false;
};

class FaultSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tree.Build(Template.Path(), kAreas, kReplies, 1);
    PutFile(Template / "torv.ctl", GetFile(Template / "torv.ctl") + "NotifyTemplate links.tpl\r\nNotifyArea " +
                                       tBigTree::Tag(kNotifyArea) + "\r\nNotifyAreaTemplate area.tpl\r\n");
    PutFile(Template / "links.tpl", "Hi @dfname\r\n@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
    PutFile(Template / "area.tpl", "@BeginArea\r\n* @AreaName\r\n@EndArea\r\n");
    tKilledAreaList Killed;
    tNotifyLists Lists;
    for (const char* Addr : {kDownlink, kOwnAddr}) {
      for (const std::string& Tag : kEarlierKills) Lists.Queue(Addr, Tag, "Desc of " + Tag, 983783220);
    }
    PutFile(Template / "torv.dat", EncodeDatabase(Killed, Lists));
    Original = Snapshot(Template.Path());
  }

  static std::vector<std::string> JobArgs() {
    return {"/notifylinks", "/notifyarea", "/scan", "/rename", "/unlink", tBigTree::Tag(kPassOn),
            "/unlink", tBigTree::Tag(kAskUplink)};
  }
  // One run in Dir; Kind (unless null) fails its Nth call.
  // With PowerCut, the tree is first checked as the run left it (Unsynced as
  // for ExpectConsistent), and then the power is cut.
  tRunDone Run(const std::string& Dir, const std::vector<std::string>& Args, const tFileFault* Kind = nullptr,
               int Nth = 0, bool PowerCut = false) {
    tInstalledFakeEnv Env;
    Env.SetLocalNow({2026, 12, 24, 3, 4, 5, 0});
    if (Kind != nullptr) (Env.*Kind->Fail)(Nth, "", EIO);
    tRunDone Done;
    {
      tQuietConsole Quiet;
      Done.Code = RunInProcess(Dir, Args);
    }
    Done.Calls = Env.Calls();
    Done.FiredOn = Env.FiredOn();
    Done.UnsyncedMarked = Env.UnsyncedMarked();
    if (PowerCut) {
      {
        SCOPED_TRACE("before the power cut");
        // A failed folder sync leaves unsure only the names made in that
        // folder since its last sync: those the power cut would take.
        const bool FolderFault = Kind != nullptr && Kind->Fail == &tFakeEnv::FailSync && !Done.FiredOn.empty() &&
                                 Done.FiredOn.back() == '/';
        if (FolderFault) Pending = &Env;
        ExpectConsistent(Dir, false, Kind != nullptr && Kind->Fail == &tFakeEnv::FailSync ? Done.FiredOn : "");
        Pending = nullptr;
      }
      Done.Undone = Env.PowerCut();
    }
    return Done;
  }
  std::string FreshCopy(const std::string& Name) {
    const std::string Dir = Work / Name;
    fs::remove_all(Dir);
    fs::copy(Template.Path(), Dir, fs::copy_options::recursive);
    return Dir;
  }

  // What every run must leave, checked on the tree at Dir. Repaired: after the
  // run that follows a faulted one, when nothing may be left half done.
  // Unsynced: the file whose sync failed, which a crash may still lose.
  void ExpectConsistent(const std::string& Dir, bool Repaired, const std::string& Unsynced = "") {
    const tSnapshot Now = Snapshot(Dir);  // before reading bases back, which may add their private files
    ExpectFilesAgreeWithConfig(Dir, Tree);
    tFastEchoConfig C;
    ASSERT_FALSE(C.Load(CurrentEnv(), Dir + "/cfg/fastecho.cfg"));
    for (const char* Untouched : {"torv.ctl", "links.tpl", "area.tpl"}) {
      const auto It = Now.find(Untouched);
      EXPECT_TRUE(It != Now.end() && It->second == Original.at(Untouched)) << Untouched;
    }
    // Every base is whole where fastecho.cfg says, as it was unless the run
    // posted to it, and nowhere else.
    for (int I = 0; I < kAreas; ++I) {
      const std::string Tag = tBigTree::Tag(I);
      const int Storage = tBigTree::StorageOf(I);
      const tSnapshot Was = FilesAt(Original, FilePrefix(OldPath(I), Storage));
      const tSnapshot AtOld = FilesAt(Now, FilePrefix(OldPath(I), Storage));
      const tSnapshot AtNew = FilesAt(Now, FilePrefix(NewPath(I), Storage));
      const int Area = C.FindArea(Tag);
      if (Area < 0 || C.AreaStorage(Area) != Storage) {
        const bool MayGo = (Area < 0 && IsKilledByReply(Tag)) || (I == kPassOn && C.AreaStorage(Area) == 7);
        EXPECT_TRUE(MayGo) << Tag << " is gone or changed its storage";
        if (Repaired) {
          EXPECT_FALSE(HoldsBase(AtOld, Storage) || HoldsBase(AtNew, Storage))
              << "the base of " << Tag << " was not erased";
        }
        continue;
      }
      const std::string Path = C.AreaPath(Area).str();
      const bool Moved = Path == NewPath(I);
      EXPECT_TRUE(Moved || Path == OldPath(I)) << Tag << " at " << Path;
      const tSnapshot& Here = Moved ? AtNew : AtOld;
      const tSnapshot& Other = Moved ? AtOld : AtNew;
      EXPECT_FALSE(HoldsBase(Other, Storage)) << "a base of " << Tag << " is also at its other path";
      for (const auto& [Name, Bytes] : Was) {
        const auto It = Here.find(Name);
        if (It == Here.end()) {
          ADD_FAILURE() << "file " << Name << " of " << Tag << " is missing at " << Path;
        } else if (I != kNotifyArea) {
          EXPECT_TRUE(It->second == Bytes) << "file " << Name << " of " << Tag << " changed";
        }
      }
    }
    // Netmail the run read is either as it was or deleted (the invariant says
    // which may be); what it wrote is new files.
    for (const auto& [Name, Bytes] : FilesAt(Original, "netmail/")) {
      const auto It = Now.find("netmail/" + Name);
      if (It != Now.end()) {
        EXPECT_TRUE(It->second == Bytes) << "netmail/" << Name << " changed";
      }
    }
    ExpectNoNoticeLost(Dir, C, Now, Unsynced);
    EXPECT_FALSE(fs::exists(Dir + "/sem/febusy.0"));
  }

  // Every kill fastecho.cfg stores is recorded in the database; every notice
  // of a recorded kill is still queued or durably written: a notice in the
  // netmail folder, an announcement in the notify area.
  void ExpectNoNoticeLost(const std::string& Dir, const tFastEchoConfig& C, const tSnapshot& Now,
                          const std::string& Unsynced) {
    const tNoticeMap Queued = ReadNotices(Dir + "/torv.dat");
    const auto IsQueued = [&](const char* Addr, const std::string& Tag) {
      const auto It = Queued.find(Addr);
      return It != Queued.end() && std::find(It->second.begin(), It->second.end(), Tag) != It->second.end();
    };
    const auto Durable = [&](const std::string& Path) {
      if (Pending != nullptr) return !Pending->NamePending((fs::absolute(Dir) / Path).lexically_normal().string());
      return Unsynced.empty() || (Path != Unsynced && !(Unsynced.back() == '/' && StartsWith(Path, Unsynced)));
    };
    const auto Notified = [&](const std::string& Tag) {
      for (const auto& [Path, Bytes] : FilesAt(Now, "netmail/")) {
        if (Original.count("netmail/" + Path) == 0 && Durable("netmail/" + Path) &&
            Bytes.find(NoticeLine(Tag)) != std::string::npos) {
          return true;
        }
      }
      return false;
    };
    const int Announce = C.FindArea(tBigTree::Tag(kNotifyArea));
    ASSERT_GE(Announce, 0);
    bool PostDurable = true;  // the notify area's base was synced wherever it was
    for (const std::string& Path : {OldPath(kNotifyArea), NewPath(kNotifyArea)}) {
      for (const char* Ext : {"jhr", "jdt", "jdx"}) {
        PostDurable = PostDurable && Durable(FilePrefix(Path, tBigTree::StorageOf(kNotifyArea)) + Ext);
      }
    }
    std::string Posted;
    for (const tMessage& M : ReadMessages("J" + Dir + "/" + HostOf(C.AreaPath(Announce).str()))) {
      Posted += M.Body.View();
    }
    const std::vector<std::string> Recorded = ReadKilledTags(Dir + "/torv.dat");
    std::vector<std::string> Check = kEarlierKills;
    for (const auto& [Subject, Tags] : Tree.Replies) {
      for (const std::string& Tag : Tags) {
        const bool IsRecorded = std::find(Recorded.begin(), Recorded.end(), Tag) != Recorded.end();
        EXPECT_TRUE(IsRecorded || C.FindArea(Tag) >= 0) << "the kill of " << Tag << " is not in the database";
        if (IsRecorded) Check.push_back(Tag);
      }
    }
    for (const std::string& Tag : Check) {
      if (DownlinkHad(Tag)) {
        EXPECT_TRUE(IsQueued(kDownlink, Tag) || Notified(Tag)) << "the notice of " << Tag << " is lost";
      }
      EXPECT_TRUE(IsQueued(kOwnAddr, Tag) || (PostDurable && Posted.find(NoticeLine(Tag)) != std::string::npos))
          << "the announcement of " << Tag << " is lost";
    }
  }

  // Whether the fastecho.cfg at Dir lists none of the areas the replies kill.
  bool AllKillsStored(const std::string& Dir) const {
    const std::vector<std::string> Names = ReadAreaNames(Dir + "/cfg/fastecho.cfg");
    for (const std::string& Name : Names) {
      if (IsKilledByReply(Name)) return false;
    }
    return true;
  }
  // Whether the downlink was linked to the area: the earlier kills, the even areas.
  bool DownlinkHad(const std::string& Tag) const {
    const std::vector<std::string>& Links = Tree.Cfg.Nodes[1].Links;
    return std::find(kEarlierKills.begin(), kEarlierKills.end(), Tag) != kEarlierKills.end() ||
           std::find(Links.begin(), Links.end(), Tag) != Links.end();
  }
  bool IsKilledByReply(const std::string& Tag) const {
    for (const auto& [Subject, Tags] : Tree.Replies) {
      if (std::find(Tags.begin(), Tags.end(), Tag) != Tags.end()) return true;
    }
    return false;
  }

  tScratchDir Template, Work;
  tBigTree Tree;
  tSnapshot Original;
  const tFakeEnv* Pending = nullptr;  // while set, what is durable is asked of it
};

TEST_F(FaultSweepTest, EveryWriteSyncAndRenameFailingOnceLeavesFilesInLineWithTheConfig) {
  // The clean run first: it must meet every kind of step.
  tRunDone Clean;
  {
    const std::string Dir = FreshCopy("clean");
    Clean = Run(Dir, JobArgs());
    ASSERT_EQ(Clean.Code, 0) << GetFile(Dir + "/torv.log");
    EXPECT_TRUE(AllKillsStored(Dir));
    tFastEchoConfig C;
    ASSERT_FALSE(C.Load(CurrentEnv(), Dir + "/cfg/fastecho.cfg"));
    EXPECT_EQ(C.AreaPath(C.FindArea(tBigTree::Tag(kNotifyArea))).str(), NewPath(kNotifyArea));
    EXPECT_EQ(C.AreaStorage(C.FindArea(tBigTree::Tag(kPassOn))), 7);
    const tSnapshot Now = Snapshot(Dir);
    const int Killed = 2;
    for (const auto& [Path, I] : {std::pair{NewPath(kPassOn), kPassOn}, std::pair{OldPath(Killed), Killed}}) {
      EXPECT_FALSE(HoldsBase(FilesAt(Now, FilePrefix(Path, tBigTree::StorageOf(I))), tBigTree::StorageOf(I))) << Path;
    }
    // The notice and the announcement of the earlier kills, the AreaFix request.
    std::string Netmail;
    for (const auto& [Name, Bytes] : FilesAt(Now, "netmail/")) Netmail += Bytes;
    EXPECT_NE(Netmail.find(NoticeLine("RU.GONE1")), std::string::npos);
    EXPECT_NE(Netmail.find("-" + tBigTree::Tag(kAskUplink) + "\r"), std::string::npos);
    std::string Posted;
    for (const tMessage& M : ReadMessages("J" + Dir + "/" + HostOf(NewPath(kNotifyArea)))) Posted += M.Body.View();
    EXPECT_NE(Posted.find(NoticeLine("RU.GONE1")), std::string::npos);
    const tNoticeMap Queued = {{kDownlink, {"RU.A002"}}, {kOwnAddr, {"RU.A002", "RU.A005"}}};
    EXPECT_EQ(ReadNotices(Dir + "/torv.dat"), Queued);
    ExpectConsistent(Dir, true);
    EXPECT_TRUE(Leftovers(Dir).empty());
  }
  ASSERT_GT(Clean.Calls.Writes, 0);
  ASSERT_GT(Clean.Calls.Syncs, 0);
  ASSERT_GT(Clean.Calls.Renames, 0);

  // The clean run and a power cut right after it.
  {
    const std::string Dir = FreshCopy("clean");
    const tRunDone Cut = Run(Dir, JobArgs(), nullptr, 0, true);
    SCOPED_TRACE("power cut after the clean run");
    EXPECT_EQ(Cut.Code, 0);
    EXPECT_GT(Cut.Undone, 0);  // the log's name, at least
    EXPECT_TRUE(AllKillsStored(Dir));
    ExpectConsistent(Dir, false);
    EXPECT_EQ(Run(Dir, {"/unlink"}).Code, 0);
    ExpectConsistent(Dir, true);
  }

  std::vector<tFileFault> Kinds(std::begin(kFileFaults), std::end(kFileFaults));
  Kinds.push_back({"folder sync", &tFakeEnv::FailFolderSync, &tFakeEnv::tCalls::FolderSyncs});
  bool LogShown = false;
  for (const tFileFault& Kind : Kinds) {
    ASSERT_GT(Clean.Calls.*Kind.Count, 0) << Kind.Name;
    for (int N = 1; N <= Clean.Calls.*Kind.Count; ++N) {
      const std::string Dir = FreshCopy("case");
      const tRunDone Faulted = Run(Dir, JobArgs(), &Kind, N, true);
      SCOPED_TRACE(std::string(Kind.Name) + " #" + std::to_string(N) + " fails, on [" + Faulted.FiredOn +
                   "], exit code " + std::to_string(Faulted.Code) + ", then the power is cut");
      EXPECT_FALSE(Faulted.FiredOn.empty()) << "the fault never fired";
      const int Code = Faulted.Code;
      EXPECT_TRUE(Code == 0 || Code == 253 || Code == 254 || Code == 255);
      // A run that does not store leaves fastecho.cfg as it was; one that ends
      // well has stored every kill.
      if (Code == 254 || Code == 255) {
        EXPECT_TRUE(GetFile(Dir + "/cfg/fastecho.cfg") == Original.at("cfg/fastecho.cfg"));
      } else {
        EXPECT_TRUE(AllKillsStored(Dir));
      }
      // The power cut took every name a failed folder sync left unsure; a file
      // whose own sync failed may still hold less than was written.
      const std::string Unsynced =
          Kind.Fail == &tFakeEnv::FailSync && !EndsWith(Faulted.FiredOn, "/") ? Faulted.FiredOn : "";
      // A new file whose sync failed never takes the place of the one it was
      // to replace (where the file system takes the mark).
      if (Faulted.UnsyncedMarked && EndsWith(Unsynced, ".tmp")) {
        EXPECT_FALSE(TreeHoldsUnsynced(Dir)) << "the unsynced file was kept";
      }
      ExpectConsistent(Dir, false, Unsynced);
      EXPECT_EQ(Leftovers(Dir), std::vector<std::string>{});

      EXPECT_EQ(Run(Dir, {"/unlink"}).Code, 0);
      ExpectConsistent(Dir, true, Unsynced);
      EXPECT_EQ(Leftovers(Dir), std::vector<std::string>{});
      const tSnapshot Repaired = Snapshot(Dir);
      EXPECT_EQ(Run(Dir, {"/unlink"}).Code, 0);
      EXPECT_TRUE(Snapshot(Dir) == Repaired) << "the run after the repair changed the tree";
      if (HasFailure() && !LogShown) {
        LogShown = true;
        std::cout << "log of the first failing case (" << Kind.Name << " #" << N << "):\n"
                  << GetFile(Dir + "/torv.log");
      }
    }
  }
}

// A sweep of the deletes KillScannedMsg Yes makes in a Squish and in a JAM scan
// base (the Squish base with a free chain, the JAM base with a reply chain):
// on a fresh copy each time, each write, sync and rename of a clean run fails
// once in turn. After every fault the base is valid (the header counts what
// the index holds, the chains run through it), a run whose fault hit the base
// ends with 253 and logs it, and a clean run then deletes what is left.
class ScanBaseFaultSweepTest : public tJobTreeTest {
 protected:
  static tTestNetmail Reply(const std::string& Body, const std::string& Subject) {
    return {"AreaFix", "2:5020/10", "Ivan Petrov", "2:5020/1", Subject, Body, 0, ""};
  }
  static void ExpectSound(char Kind, const std::string& Host) {
    if (Kind == 'S') {
      ExpectSquishSound(Host);
    } else {
      ExpectJamSound(Host);
    }
  }
  static std::vector<std::string> Subjects(const std::string& Spec) {
    std::vector<std::string> Out;
    for (const tMessage& M : ReadMessages(Spec)) Out.push_back(M.Subject.str());
    return Out;
  }
};

TEST_F(ScanBaseFaultSweepTest, EveryFailedStepOfTheDeletesLeavesTheScanBaseValid) {
  tScratchDir Work;
  for (const char Kind : {'S', 'J'}) {
    SCOPED_TRACE(std::string(1, Kind));
    SetUp();
    fs::remove_all(File("scan"));
    const std::string Scan = std::string(1, Kind) + "scan\\base";  // as torv.ctl names it
    Prepare("FromAddr 2:5020/10\r\nKillScannedMsg Yes\r\nScanArea " + Scan +
            "\r\nMatchStr \"Area ([^ ]+) is not|\\0\"\r\n");
    const std::string Spec = Kind + File("scan/base");
    const std::vector<std::string> All = {"one", "two", "three", "four", "five", "six"};
    for (const std::string& Subject : All) {
      const std::string Body = Subject == "one"    ? "Area RU.JAM is not available\r"
                               : Subject == "four" ? "Area RU.SQ is not available\r"
                                                   : "Hello\r";
      PutNetmail(Spec, Reply(Body, Subject));
    }
    std::vector<std::string> Kept = All;
    {
      std::unique_ptr<tMsgBase> B = OpenBase(CurrentEnv(), Spec, kAccessReadWrite + kDenyNone);
      ASSERT_TRUE(B);
      if (Kind == 'S') {
        ASSERT_FALSE(B->Delete(2));  // a free chain for the deletes to join
        Kept.erase(Kept.begin() + 1);
      } else {
        B->LinkReply(1, 3);  // reply chains for the deletes to take apart
        B->LinkReply(1, 4);
        B->LinkReply(5, 6);
      }
    }
    auto Fresh = [&](const std::string& Name) {
      const std::string Case = Work / Name;
      fs::remove_all(Case);
      fs::copy(Dir.Path(), Case, fs::copy_options::recursive);
      return Case;
    };
    auto RunCase = [&](const std::string& Case, const tFileFault* Fault, int Nth, tRunDone& Done) {
      tInstalledFakeEnv Env;
      Env.SetLocalNow({2026, 12, 24, 3, 4, 5, 0});
      if (Fault != nullptr) (Env.*Fault->Fail)(Nth, "", EIO);
      {
        tQuietConsole Quiet;
        Done.Code = RunInProcess(Case, {"/scan"});
      }
      Done.Calls = Env.Calls();
      Done.FiredOn = Env.FiredOn();
    };
    tRunDone Clean;
    {
      const std::string Case = Fresh("clean");
      RunCase(Case, nullptr, 0, Clean);
      ASSERT_EQ(Clean.Code, 0) << GetFile(Case + "/torv.log");
      EXPECT_TRUE(Subjects(Kind + Case + "/scan/base").empty());
      ExpectSound(Kind, Case + "/scan/base");
    }
    for (const tFileFault& Fault : kFileFaults) {
      for (int N = 1; N <= Clean.Calls.*Fault.Count; ++N) {
        const std::string Case = Fresh("case");
        const std::string Base = Case + "/scan/base";
        tRunDone Done;
        RunCase(Case, &Fault, N, Done);
        SCOPED_TRACE(std::string(Fault.Name) + " #" + std::to_string(N) + " fails, on [" + Done.FiredOn +
                     "], exit code " + std::to_string(Done.Code));
        const std::string Log = GetFile(Case + "/torv.log");
        EXPECT_TRUE(Done.Code == 0 || Done.Code == 253 || Done.Code == 254 || Done.Code == 255);
        ASSERT_NO_FATAL_FAILURE(ExpectSound(Kind, Base));
        const std::vector<std::string> Left = Subjects(Kind + Base);
        if (Done.FiredOn.find("scan/base") != std::string::npos) {
          EXPECT_EQ(Done.Code, 253) << Log;
          EXPECT_TRUE(Log.find("! 24 Dec 03:04:05 TORV cannot ") != std::string::npos &&
                      Log.find("[" + Scan + "]") != std::string::npos)
              << Log;
          if (Fault.Fail == &tFakeEnv::FailWrite) {
            // The delete that failed was taken back: its message is still there.
            EXPECT_FALSE(Left.empty());
            EXPECT_NE(Log.find("cannot delete msg #"), std::string::npos) << Log;
            EXPECT_NE(Log.find(": writing ."), std::string::npos) << Log;
          }
        }
        if (Done.Code == 254 || Done.Code == 255) {
          EXPECT_EQ(Left, Kept) << "a run that did not store deleted messages";
        }
        // Whatever is left, a clean run deletes, and the base stays valid.
        tRunDone Again;
        RunCase(Case, nullptr, 0, Again);
        EXPECT_EQ(Again.Code, 0) << GetFile(Case + "/torv.log");
        EXPECT_TRUE(Subjects(Kind + Base).empty());
        ExpectSound(Kind, Base);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace

}  // namespace torv
