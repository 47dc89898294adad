// tAreaConfig: the echo areas of a tosser's configuration as the jobs see
// them, whatever file holds them: areas and their links, the nodes, the
// groups' defaults for new bases, the system's own addresses and paths, the
// edits the jobs make, and the commit that writes the changed file(s) back.
//
// Areas and nodes are named by handles. A handle stays valid, naming the same
// area, until that area is removed; removing an area changes no other handle.
// A getter given a handle that names nothing gives "", false, null or -1; an
// edit given one changes nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/base_kinds.h"
#include "util/short_string.h"

namespace torv {

class tEnv;  // platform/env.h

using tAreaHandle = int;
using tNodeHandle = int;
inline constexpr tAreaHandle kNoArea = -1;
inline constexpr tNodeHandle kNoNode = -1;

// One file a commit writes: its path and its whole new contents.
struct tStagedFile {
  tShortString Path;
  std::string Bytes;
};

class tAreaConfig {
 public:
  virtual ~tAreaConfig() = default;

  // Reads the configuration from File (the main file; a format may read
  // others it names); true on failure, with ErrorText saying why.
  [[nodiscard]] virtual bool Load(tEnv& Env, std::string_view File) = 0;
  // Why the last Load failed (empty after a success).
  virtual tShortString ErrorText() const = 0;

  // ---- areas ----
  // Every area, in the order of the configuration.
  virtual std::vector<tAreaHandle> Areas() const = 0;
  virtual std::size_t AreaCount() const = 0;
  // The first area whose tag equals Tag ignoring case, else kNoArea.
  virtual tAreaHandle FindArea(std::string_view Tag) const = 0;
  virtual tShortString AreaTag(tAreaHandle Area) const = 0;
  virtual tShortString AreaDesc(tAreaHandle Area) const = 0;
  // The name of the area's group ("" for none). FastEcho's groups are
  // letters; other formats name groups by words.
  virtual tShortString AreaGroup(tAreaHandle Area) const = 0;
  // The kind of the area's own base, null when it has none named by its path
  // (pass-through, or a storage the tool does not handle, such as Hudson).
  virtual const tBaseKind* AreaKind(tAreaHandle Area) const = 0;
  virtual tShortString AreaPath(tAreaHandle Area) const = 0;
  virtual bool IsEchomail(tAreaHandle Area) const = 0;
  virtual bool IsPassThrough(tAreaHandle Area) const = 0;
  virtual bool IsPassive(tAreaHandle Area) const = 0;
  // For an area without a kind: what it is, as in "is a Hudson area".
  virtual tShortString NoKindText(tAreaHandle Area) const = 0;
  // How the configuration itself names the area's storage, as in "(storage code 0)".
  virtual tShortString StorageText(tAreaHandle Area) const = 0;
  // The nodes linked to the area, in the order of the node list.
  virtual std::vector<tNodeHandle> Links(tAreaHandle Area) const = 0;

  // ---- nodes ----
  virtual std::size_t NodeCount() const = 0;
  // The first node whose address is Addr (a point of 0, or a domain after an
  // at sign, as none), else kNoNode.
  virtual tNodeHandle FindNode(std::string_view Addr) const = 0;
  // zone:net/node, then .point when the point is not 0.
  virtual tShortString NodeAddr(tNodeHandle Node) const = 0;
  virtual tShortString NodeName(tNodeHandle Node) const = 0;
  virtual tShortString NodeAfixPassword(tNodeHandle Node) const = 0;
  // The AKA number the system uses towards the node (-1 for none).
  virtual int NodeAka(tNodeHandle Node) const = 0;

  // ---- groups and the system ----
  // Every group the format has, whether or not it has defaults.
  virtual std::vector<tShortString> Groups() const = 0;
  // The base kind and path a new base of the group gets (null or "" for none).
  virtual const tBaseKind* GroupKind(const tShortString& Group) const = 0;
  virtual tShortString GroupPath(const tShortString& Group) const = 0;
  // The system's own address number Aka, "" when there is none.
  virtual tShortString AkaAddr(int Aka) const = 0;
  // The first sysop name.
  virtual tShortString SysopName() const = 0;
  // The folder of the netmail base (a *.msg base).
  virtual tShortString NetmailPath() const = 0;
  // The file the tosser's busy flag is.
  virtual tShortString BusyFlagName() const = 0;
  // Whether the tosser counts itself busy while the flag file exists at all
  // (hpt's lock file, crashmail's .busy), rather than while a program holds
  // it open, as FastEcho does.
  virtual bool BusyWhileFlagExists() const { return false; }
  // The longest base path an area can hold.
  virtual std::size_t MaxBasePath() const = 0;
  // The files the configuration was read from besides the main file (those
  // it includes), where a store may put new files.
  virtual std::vector<tShortString> OtherFiles() const { return {}; }
  // How the log names the configuration, as in "fastecho.cfg".
  virtual tShortString FormatName() const = 0;
  // Whether the format has passive areas at all.
  virtual bool HasPassiveAreas() const { return true; }
  // The files beside an area's base that belong to it (a tosser's dupe
  // files), as they are named while the base lies at BasePath; a /rename
  // moves them with the base.
  virtual std::vector<tShortString> AreaSideFiles(tAreaHandle Area, std::string_view BasePath) const {
    (void)Area;
    (void)BasePath;
    return {};
  }

  // ---- edits ----
  // "" when the jobs may edit the area; otherwise why not, naming the file
  // and line that hold it (a line built from a variable, say), as in
  // "[/etc/fido/areas] line 12 uses [AREADIR]: edit it by hand". The jobs
  // leave such an area as it is and the run is incomplete.
  virtual tShortString EditRefusal(tAreaHandle Area) const {
    (void)Area;
    return {};
  }
  // Removes the area and its links.
  virtual void RemoveArea(tAreaHandle Area) = 0;
  // Gives the area a base of Kind at Path (a path longer than MaxBasePath is
  // cut to it).
  virtual void ChangeBase(tAreaHandle Area, const tBaseKind& Kind, std::string_view Path) = 0;
  // Makes the area pass-through: no local base; the path stays.
  virtual void SetPassThrough(tAreaHandle Area) = 0;
  // Unlinks Node from the area.
  virtual void RemoveLink(tAreaHandle Area, tNodeHandle Node) = 0;
  // The configuration was changed and is to be stored at the end of the run.
  void MarkChanged() { ChangedFlag = true; }
  void ClearChanged() { ChangedFlag = false; }
  bool Changed() const { return ChangedFlag; }

  // ---- the commit ----
  // The files a store writes, MainFile (the file Load read, or where it is
  // kept) first, with the contents the model now gives them. The caller
  // writes them, and only then does the work it deferred until the store.
  virtual std::vector<tStagedFile> Stage(const tShortString& MainFile) const = 0;

 private:
  bool ChangedFlag = false;
};

}  // namespace torv
