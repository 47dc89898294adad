// StoreConfigSet and FinishConfigSet: several files replaced as one change.
#include "app/config_set_store.h"

#include <cerrno>

#include "app/config_set_record.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "util/atomic_file.h"
#include "util/error.h"
#include "util/files.h"

namespace torv {

namespace {

// The most a configuration file may hold when the record's temporary files
// are read back.
constexpr std::size_t kMaxConfigFile = 64u << 20;

void DiscardAll(tEnv& Env, const std::vector<tPreparedReplacement>& Prepared) {
  for (const tPreparedReplacement& R : Prepared) DiscardReplaced(Env, R);
}

// Removes the record; true when it stays (its folder not synced counts).
bool DropRecord(tEnv& Env, const tShortString& Record) {
  if (RemoveFile(Env, Record)) return true;
  const std::string Host = HostPath(Record);
  const std::size_t Slash = Host.rfind('/');
  return SyncDirectory(Env, Slash == std::string::npos ? std::string() : Host.substr(0, Slash + 1));
}

}  // namespace

tConfigSetResult StoreConfigSet(tEnv& Env, const std::vector<tStagedFile>& Files, const tShortString& Record) {
  tConfigSetResult Result;
  std::vector<tPreparedReplacement> Prepared;
  std::vector<tConfigSetFile> Entries;
  for (const tStagedFile& F : Files) {
    tPreparedReplacement R;
    if (PrepareReplacement(Env, F.Path, F.Bytes, &R, &Result.Error)) {
      DiscardAll(Env, Prepared);
      Result.Failed = true;
      Result.File = F.Path;
      return Result;
    }
    Prepared.push_back(R);
    Entries.push_back({R.Path, R.Temp, F.Bytes.size(), ConfigSetHash(F.Bytes)});
  }
  const std::string Text = EncodeConfigSet(Entries);
  tReplaceOptions NoInPlace;
  NoInPlace.AllowInPlace = false;
  if (Text.empty() || ReplaceFileContents(Env, Record, Text, nullptr, NoInPlace, &Result.Error)) {
    if (Text.empty()) Result.Error = tError{tError::kRefused, "name the files in the record"};
    DiscardAll(Env, Prepared);
    Result.Failed = true;
    Result.File = Record;
    return Result;
  }
  for (std::size_t I = 0; I < Prepared.size(); ++I) {
    if (!SwapInReplacement(Env, Prepared[I], &Result.Error)) continue;
    // Undone from the last one swapped in back to the first.
    Result.Failed = true;
    Result.File = Files[I].Path;
    bool Undone = true;
    for (std::size_t J = I; J-- > 0;) {
      if (SwapBackReplacement(Env, Prepared[J])) Undone = false;
    }
    if (Undone && !DropRecord(Env, Record)) {
      DiscardAll(Env, Prepared);
    } else {
      Result.Unsettled = true;
    }
    return Result;
  }
  // Every file is in place: the record goes before the old files do, so a
  // run killed in between finds nothing to finish.
  if (DropRecord(Env, Record)) {
    // The next run finds the old files under the temporary names and removes them.
    return Result;
  }
  DiscardAll(Env, Prepared);
  return Result;
}

tShortString FinishConfigSet(tEnv& Env, const tShortString& Record) {
  if (!PathExists(Env, Record)) return {};
  std::string Text;
  std::vector<tConfigSetFile> Entries;
  if (!IsPlainFile(Env, Record) || ReadWholeFile(Env, Record, kAccessRead + kDenyNone, 1u << 20, &Text) ||
      !DecodeConfigSet(Text, &Entries)) {
    return "[" + Record + "] is damaged or no record of torv's";
  }
  for (const tConfigSetFile& E : Entries) {
    tHostStatus Temp;
    if (LinkStatusHostPath(Env, E.Temp, &Temp)) continue;  // put in place and its old file removed
    if (!Temp.IsRegular) return "[" + tShortString(E.Temp) + "] of [" + Record + "] is not a plain file";
    std::string Bytes;
    const bool New = Temp.Size == static_cast<std::int64_t>(E.Size) &&
                     !ReadWholeFile(Env, E.Temp, kAccessRead + kDenyNone, kMaxConfigFile, &Bytes) &&
                     Bytes.size() == E.Size && ConfigSetHash(Bytes) == E.Hash;
    if (New) {
      if (const int Code = RenamePath(Env, E.Temp, E.Target); Code != 0) {
        return "cannot put [" + tShortString(E.Temp) + "] in place of [" + tShortString(E.Target) +
               "]: " + tShortString(ErrorText(tError{Code, "rename"}));
      }
    } else if (RemoveFile(Env, E.Temp)) {
      return "cannot remove [" + tShortString(E.Temp) + "], the old contents of [" + tShortString(E.Target) + "]";
    }
  }
  for (const tConfigSetFile& E : Entries) {
    const std::size_t Slash = E.Target.rfind('/');
    if (SyncDirectory(Env, Slash == std::string::npos ? std::string() : E.Target.substr(0, Slash + 1))) {
      return "cannot sync the folder of [" + tShortString(E.Target) + "]";
    }
  }
  if (DropRecord(Env, Record)) return "cannot remove [" + Record + "]";
  return {};
}

}  // namespace torv
