// The area model on husky's fidoconfig: tAreaConfig over the main file and
// the files it includes, as hpt reads them. Edits rewrite only the lines of
// the areas they change, in the file that holds each.
#pragma once

#include <memory>

#include "areas/area_config.h"

namespace torv {

// A new, empty model; Load reads the main fidoconfig file into it.
std::unique_ptr<tAreaConfig> NewFidoConfigAreas();

}  // namespace torv
