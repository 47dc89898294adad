// A store of several configuration files as one change (a tosser's main file
// and the files it includes): every new file is written whole beside its old
// one, the config-set record is made durable, then the files are swapped in.
// A failure before the record leaves every file as it was; one after it is
// undone at once where that works, else the record lets the next run finish
// the store.
#pragma once

#include <string>
#include <vector>

#include "areas/area_config.h"
#include "platform/env.h"
#include "platform/error.h"
#include "util/short_string.h"

namespace torv {

struct tConfigSetResult {
  bool Failed = false;     // the new files are not (all) in place
  bool Unsettled = false;  // with Failed: the record stays, and the next run finishes the store
  tShortString File;       // the file a failure concerns
  tError Error;
};

// Stores Files (their paths DOS or host names) as one change, keeping the
// record at Record meanwhile.
tConfigSetResult StoreConfigSet(tEnv& Env, const std::vector<tStagedFile>& Files, const tShortString& Record);

// Finishes the store the record at Record tells of, if there is one: a
// temporary file that still holds its new contents is put in place, one that
// holds anything else is removed; then the record goes. "" when there was
// nothing to do or it is done; otherwise what is wrong (the record is kept).
tShortString FinishConfigSet(tEnv& Env, const tShortString& Record);

}  // namespace torv
