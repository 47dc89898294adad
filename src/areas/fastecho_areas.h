// The area model on FastEcho's fastecho.cfg: tAreaConfig over tFastEchoConfig.
// It alone knows FastEcho's storage codes and which base kind each stands for.
#pragma once

#include <memory>

#include "areas/area_config.h"
#include "msgbase/base_kinds.h"

namespace torv {

// A new, empty model; Load reads fastecho.cfg into it.
std::unique_ptr<tAreaConfig> NewFastEchoAreas();

// The kind FastEcho keeps an area of storage code Code in: *.msg for 1, Squish
// for 2, JAM for 3; null for Hudson (0), pass-through (7) and codes it does
// not know, whose areas have no base named by their path.
const tBaseKind* KindOfFastEchoStorage(int Code);
// The storage code of an area kept in Kind; -1 for a kind FastEcho keeps no
// area in (a packet).
int FastEchoStorageOf(const tBaseKind& Kind);

}  // namespace torv
