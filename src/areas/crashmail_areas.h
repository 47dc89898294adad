// The area model on crashmail's crashmail.prefs: AREA lines with their
// EXPORT lists, NODE blocks, AKAs, the NETMAIL area and the DEFAULT template
// areas that give new bases their type and folder. Edits rewrite only the
// lines they concern; every other byte of the file stays.
#pragma once

#include <memory>

#include "areas/area_config.h"

namespace torv {

// A new, empty model; Load reads a crashmail.prefs into it.
std::unique_ptr<tAreaConfig> NewCrashmailAreas();

// The kind of a base type word of an AREA line (MSG, JAM, SQUISH, either
// case); null for any other.
const tBaseKind* KindOfCrashmailType(std::string_view Type);
// How an AREA line names Kind's base type; "" for a kind crashmail keeps no
// area in.
std::string_view CrashmailTypeOf(const tBaseKind& Kind);

}  // namespace torv
