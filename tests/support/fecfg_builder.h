// Test fixtures for fastecho.cfg: the writer of tools/fecfg_writer.h with gtest
// failure reporting, descriptions shared by the tests, and the expected image
// after areas are removed.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fecfg_writer.h"

namespace torv {

// "zone:net/node[.point]"; a bad text fails the test and gives 0:0/0.
tFeAddr FeAddr(std::string_view Text);
// The file image; a description the writer rejects fails the test and gives "".
std::string FeCfgImage(const tFeCfgDesc& Desc);
// Writes the file; failures fail the test.
void WriteFeCfgFile(const std::string& Path, const tFeCfgDesc& Desc);

// Little-endian fields of a file image, for fixtures that check or damage one.
unsigned ImageGet16(const std::string& Image, std::size_t At);
std::uint32_t ImageGet32(const std::string& Image, std::size_t At);
void ImagePut16(std::string& Image, std::size_t At, unsigned V);
void ImagePut32(std::string& Image, std::size_t At, std::uint32_t V);

// A small system: AKAs 2:5020/1@fidonet and 2:5020/1.1, groups A and B, three
// links and five areas of every storage kind, two of them passive.
tFeCfgDesc FeCfgSample();
// Every kind of extension block: each known type, an unknown type, a block of
// 65,536 bytes, an empty block, two neighbouring blocks of one type and a first
// block of type 0; bytes no field sets are noise, and trailing bytes follow.
tFeCfgDesc FeCfgEveryBlock();

// The image of a fastecho.cfg after the areas at the listed positions are
// removed as FastEcho's layout has it: records cut out, AreaCnt lowered and
// their conference bits cleared in every node bitmap; every other byte as it was.
std::string FeCfgWithoutAreas(std::string Image, const std::set<int>& Removed);

}  // namespace torv
