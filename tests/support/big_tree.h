// A whole FidoNet system for the crash-safety tests: many local areas of every
// kind, AreaFix replies that kill some of them, other netmail; and the check
// that the files on disk agree with the fastecho.cfg on disk.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/fecfg_builder.h"

namespace torv {

// A system of Areas local areas of every kind under old\, each base holding
// one message whose subject is the area's tag; an uplink linked to every area
// and a downlink to the even ones; in the netmail folder, AreaFix replies of
// the uplink (each names KillsPerReply areas, all with index 2 mod 3) and
// letters that are no replies. fastecho.cfg lives in cfg\ so that its folder
// can be made read-only or full on its own. torv.ctl kills what the replies
// name with RemoveBase Yes and KillScannedMsg Valid, and renames to
// new\@AreaPath.
struct tBigTree {
  int Areas = 0;
  std::map<std::string, std::vector<std::string>> Replies;  // subject -> tags it kills
  std::vector<std::string> Letters;                         // subjects of the other netmail
  tFeCfgDesc Cfg;

  void Build(const std::string& Dir, int AreaCount, int ReplyCount, int KillsPerReply = 4);

  // The tag of area I, and its storage code: JAM, Squish and *.msg in turn.
  static std::string Tag(int I);
  static int StorageOf(int I) { return 3 - I % 3; }

  // The areas /unlink makes pass-through: even, so with two links, and not killed.
  static std::vector<std::string> UnlinkArgs() { return {"/unlink", Tag(10), "/unlink", Tag(16)}; }
  static std::vector<std::string> NightlyArgs();
};

// A DOS path of fastecho.cfg as a path below the tree.
std::string HostOf(std::string Dos);

// The invariant, checked on the tree at Dir: every area the fastecho.cfg on
// disk lists with a local base has its own base at its path, every AreaFix
// reply whose kills that file does not record is still in the netmail folder,
// and so is every letter.
void ExpectFilesAgreeWithConfig(const std::string& Dir, const tBigTree& T);

// Files a killed store or rename may leave, which the next run must not keep.
std::vector<std::string> Leftovers(const std::string& Dir);

}  // namespace torv
