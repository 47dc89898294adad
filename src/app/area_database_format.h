// Layout of the area database file: a 4-byte signature, then two list records.
// A list record is Count, Limit, Delta (signed 32-bit each), Count object records
// (a 32-bit type number and the object's fields) and a Duplicates byte.
#pragma once

#include <cstdint>

namespace torv {

inline constexpr char kDatabaseSignature[4] = {'t', 'o', 'R', 'V'};
inline constexpr std::int32_t kTypeKilledArea = 5734;
inline constexpr std::int32_t kTypeNotifyList = 5735;
inline constexpr std::int32_t kTypeNotifyEntry = 5736;
// Type number 0 stands for an absent item: nothing follows it. It is read, never written.
inline constexpr std::int32_t kTypeAbsent = 0;
inline constexpr std::int32_t kListStartLimit = 16;
inline constexpr std::int32_t kListDelta = 16;
// The largest database file read (256 MiB): far beyond what any run of torv
// writes, and a larger file is refused before any of it is read.
inline constexpr std::int64_t kDatabaseMax = std::int64_t{256} << 20;
// The smallest object record (an absent item), used to reject counts no file could hold.
inline constexpr std::int64_t kMinObjectRecord = 4;

}  // namespace torv
