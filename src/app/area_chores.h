// tAreaChores: what the area chores keep over a run — the kills counted
// against MaxKills, the first-sight store (read by the first job that needs
// it, stored with the other stores at the end of the run) and the plan the
// kill path hands its areas to while /scan plans its kills under MaxKills.
#pragma once

#include "app/area_seen.h"
#include "areas/area_config.h"
#include "util/short_string.h"

namespace torv {

class tEnv;
class tJobContext;
class tKillPlan;
class tRunLog;
struct tOptions;

// The first-sight file beside the area database: "<database>.seen".
tShortString AreaSeenName(const tOptions& Options);

class tAreaChores {
 public:
  // The first-sight store, read once a run when a job first needs it; false
  // (logged, the run incomplete) when the file is damaged: it is left as it
  // is, and the jobs that need it do nothing.
  bool LoadSeen(tJobContext& Job);
  tAreaSeen& Seen() { return SeenStore; }
  // Forgets the first sight of the areas Config no longer has: one made again
  // later starts afresh.
  void ForgetGoneAreas(const tAreaConfig& Config);
  // Whether the end of the run has a changed store to write.
  bool SeenToStore() const { return SeenLoaded && !SeenRefused && SeenStore.Changed(); }
  // Writes the store to Name; true on failure, which has been logged.
  [[nodiscard]] bool StoreSeen(tEnv& Env, const tShortString& Name, tRunLog& Log) const;

  // The areas the chores killed this run, counted against MaxKills.
  int Kills = 0;
  // While /scan plans under MaxKills: the plan KillArea adds to instead of killing.
  tKillPlan* Collecting = nullptr;

 private:
  tAreaSeen SeenStore;
  bool SeenLoaded = false;
  bool SeenRefused = false;
};

}  // namespace torv
