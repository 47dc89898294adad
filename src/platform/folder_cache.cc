// The folder cache. A folder is known by its device and inode; its names are
// trusted while its modification and change times are those seen when they
// were listed (or when the tool itself last changed the folder), and that stamp
// could not hide a later change of the same clock tick. Folders are looked at
// and listed through the environment given (platform/env.h).
#include "platform/folder_cache.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/env.h"
#include "platform/folded_name_set.h"
#include "platform/fs.h"

namespace torv {

// When a stamp can be trusted:
//
// File systems take their time stamps from a clock that advances in ticks
// (4 ms here; whole seconds, or two, on some), so a change made in the same
// tick as the stamp we saw could leave it as it was. A stamp is therefore
// trusted only once the coarse clock has moved a safe margin past it (20 ms;
// 2 s for stamps without nanoseconds); until then every miss lists the folder
// again. Kernels with fine-grained time stamps (Linux 6.13 and later on the
// usual file systems) give a change made after someone looked at the folder a
// stamp of its own, which then lies ahead of the coarse clock: a device seen
// doing that is trusted at once from then on.
//
// The tool's own change is bracketed by two stats of the folder (before: the
// names are current; after: the stamp that includes the change). A change
// another program makes in the microseconds between the two is taken for ours
// and stays unseen until the folder changes again.

namespace {

struct tStamp {
  std::int64_t ModifySec = 0, ModifyNsec = 0;
  std::int64_t ChangeSec = 0, ChangeNsec = 0;
};

bool SameStamp(const tStamp& A, const tHostStatus& St) {
  return A.ModifySec == St.ModifySec && A.ModifyNsec == St.ModifyNsec && A.ChangeSec == St.ChangeSec &&
         A.ChangeNsec == St.ChangeNsec;
}

std::int64_t Nanoseconds(std::int64_t Sec, std::int64_t Nsec) { return Sec * 1000000000 + Nsec; }

struct tFolder {
  tStamp Stamp;
  bool Settled = false;  // no change of the stamp's own tick can hide behind it
  tFoldedNameSet Names;
};

struct tFolderKey {
  std::uint64_t Dev;
  std::uint64_t Ino;
  bool operator==(const tFolderKey&) const = default;
};

struct tFolderKeyHash {
  std::size_t operator()(const tFolderKey& K) const {
    return std::hash<std::uint64_t>()(K.Ino * 1000003u ^ K.Dev);
  }
};

struct tCache {
  std::unordered_map<tFolderKey, tFolder, tFolderKeyHash> Folders;
  std::unordered_set<std::string> ListedPaths;  // the spellings folders were listed under
  std::unordered_set<std::uint64_t> FineGrainedDevices;
};
// Made at the first listing and freed by ReleaseFolderCache; a plain pointer,
// so that nothing is registered to run at exit once the run has started.
tCache* Cache = nullptr;
std::size_t Listings = 0;

tCache& TheCache() {
  if (!Cache) Cache = std::make_unique<tCache>().release();
  return *Cache;
}

// Whether a stamp just read for the folder St can be trusted (see above).
bool IsSettled(tEnv& Env, const tHostStatus& St) {
  if (TheCache().FineGrainedDevices.count(St.Device) != 0) return true;
  const std::int64_t Stamp = std::max(Nanoseconds(St.ModifySec, St.ModifyNsec), Nanoseconds(St.ChangeSec, St.ChangeNsec));
  const std::int64_t Coarse = Env.WallClockNs(true);
  if (Stamp > Coarse) {
    TheCache().FineGrainedDevices.insert(St.Device);
    return true;
  }
  // Whole-second stamps may come from a two-second clock (FAT).
  const bool WholeSeconds = St.ModifyNsec == 0 && St.ChangeNsec == 0;
  const std::int64_t Margin = WholeSeconds ? 2000000000 : 20000000;
  return Coarse - Stamp >= Margin;
}

void Remember(tEnv& Env, tFolder& F, const tHostStatus& St) {
  F.Stamp.ModifySec = St.ModifySec;
  F.Stamp.ModifyNsec = St.ModifyNsec;
  F.Stamp.ChangeSec = St.ChangeSec;
  F.Stamp.ChangeNsec = St.ChangeNsec;
  F.Settled = IsSettled(Env, St);
}

// Lists the folder into F; St is its stat, taken before the listing, so a
// change during the listing shows as a changed stamp later.
bool List(tEnv& Env, const std::string& Dir, const tHostStatus& St, tFolder& F) {
  ++Listings;
  F.Names.Clear();
  if (Env.ListFolderNames(Dir.empty() ? "." : Dir, [&F](std::string_view Name) { F.Names.Add(Name); })) {
    return true;
  }
  Remember(Env, F, St);
  return false;
}

// The folder of HostPath and its last component (trailing slashes dropped).
void SplitHostPath(const std::string& HostPath, std::string* Dir, std::string* Name) {
  std::size_t End = HostPath.size();
  while (End > 1 && HostPath[End - 1] == '/') --End;
  const std::size_t Slash = End == 0 ? std::string::npos : HostPath.rfind('/', End - 1);
  if (Slash == std::string::npos) {
    Dir->clear();
    *Name = HostPath.substr(0, End);
  } else {
    *Dir = HostPath.substr(0, Slash + 1);
    *Name = HostPath.substr(Slash + 1, End - Slash - 1);
  }
}

}  // namespace

bool FolderIsCached(const std::string& Dir) {
  return Cache && !Cache->Folders.empty() && Cache->ListedPaths.count(Dir) != 0;
}

bool AnswerFromFolderCache(const tHostStatus& St, std::string_view Name, std::string* Entry) {
  if (!Cache) return false;
  auto It = Cache->Folders.find(tFolderKey{St.Device, St.Inode});
  if (It == Cache->Folders.end() || !It->second.Settled || !SameStamp(It->second.Stamp, St)) return false;
  *Entry = std::string(It->second.Names.Find(Name));
  return true;
}

std::string FindFoldedName(tEnv& Env, const std::string& Dir, std::string_view Name, const tHostStatus* DirStat) {
  tHostStatus St;
  if (DirStat) {
    St = *DirStat;
  } else if (StatHostPath(Env, Dir, &St) || !St.IsDirectory) {
    return std::string();
  }
  tCache& C = TheCache();
  tFolder& F = C.Folders[tFolderKey{St.Device, St.Inode}];
  if (!F.Settled || !SameStamp(F.Stamp, St)) {
    C.ListedPaths.insert(Dir);
    if (List(Env, Dir, St, F)) {
      C.Folders.erase(tFolderKey{St.Device, St.Inode});
      return std::string();
    }
  }
  return std::string(F.Names.FindSmallest(Name));
}

tFolderEdit BeginFolderEdit(tEnv& Env, const std::string& HostPath) {
  tFolderEdit E;
  if (!Cache || Cache->Folders.empty()) return E;
  SplitHostPath(HostPath, &E.Dir, &E.Name);
  tHostStatus St;
  if (E.Name.empty() || StatHostPath(Env, E.Dir, &St)) return E;
  auto It = Cache->Folders.find(tFolderKey{St.Device, St.Inode});
  if (It == Cache->Folders.end()) return E;
  E.Dev = St.Device;
  E.Ino = St.Inode;
  E.Tracked = It->second.Settled && SameStamp(It->second.Stamp, St);
  if (!E.Tracked) Cache->Folders.erase(It);  // listed again at its next miss
  return E;
}

tFolderEdit BeginFolderEdit(tEnv& Env, const std::string& HostPath, const tFolderEdit& SameCallAs) {
  tFolderEdit E;
  std::string Dir;
  SplitHostPath(HostPath, &Dir, &E.Name);
  if (Dir != SameCallAs.Dir || E.Name.empty()) return BeginFolderEdit(Env, HostPath);
  E.Dir = std::move(Dir);
  E.Tracked = SameCallAs.Tracked;
  E.Dev = SameCallAs.Dev;
  E.Ino = SameCallAs.Ino;
  return E;
}

void EndFolderMove(tEnv& Env, const tFolderEdit& From, const tFolderEdit& To, bool Done) {
  if (!From.Tracked || !To.Tracked || From.Dev != To.Dev || From.Ino != To.Ino || !Done) {
    EndFolderEdit(Env, From, tFolderEditKind::fekRemoved, Done);
    EndFolderEdit(Env, To, tFolderEditKind::fekAdded, Done);
    return;
  }
  // One folder: both names change, then one new stamp.
  if (!Cache) return;
  auto It = Cache->Folders.find(tFolderKey{From.Dev, From.Ino});
  if (It == Cache->Folders.end()) return;
  It->second.Names.Remove(From.Name);
  EndFolderEdit(Env, To, tFolderEditKind::fekAdded, true);
}

void EndFolderEdit(tEnv& Env, const tFolderEdit& E, tFolderEditKind Kind, bool Done) {
  if (!E.Tracked || !Done || !Cache) return;  // a failed call changed nothing of ours
  auto It = Cache->Folders.find(tFolderKey{E.Dev, E.Ino});
  if (It == Cache->Folders.end()) return;
  tFolder& F = It->second;
  if (Kind == tFolderEditKind::fekAdded) {
    F.Names.Add(E.Name);
  } else {
    F.Names.Remove(E.Name);
  }
  // The stamp now includes our change. A folder replaced meanwhile under the
  // same path is another folder: this one is dropped.
  tHostStatus St;
  if (StatHostPath(Env, E.Dir, &St) || St.Device != E.Dev || St.Inode != E.Ino) {
    Cache->Folders.erase(It);
    return;
  }
  Remember(Env, F, St);
}

void ReleaseFolderCache() {
  std::unique_ptr<tCache> Old(Cache);
  Cache = nullptr;
}

std::size_t FolderListingsForTesting() { return Listings; }

}  // namespace torv
